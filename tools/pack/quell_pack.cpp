// quell-pack: builds a packed archive from folders and files, lists one, or
// extracts one into a folder.
//
//   quell-pack build [--plain | --compress] ARCHIVE INPUT...
//       a folder INPUT adds every file below it, named relative to it; a file
//       INPUT is added under its path as given ("/" written as "\")
//   quell-pack list ARCHIVE
//       one line per entry: unpacked size, stored size, z or -, name
//   quell-pack extract ARCHIVE FOLDER
//       writes every entry below FOLDER; names that would leave it are refused
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "platform/posix/fs.h"
#include "tools/pack/packwriter.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: quell-pack build [--plain | --compress] ARCHIVE INPUT...\n"
               "       quell-pack list ARCHIVE\n"
               "       quell-pack extract ARCHIVE FOLDER\n");
  return 2;
}

std::string backslashed(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  while (out.rfind(".\\", 0) == 0) out.erase(0, 2);
  return out;
}

int build(int argc, char** argv) {
  packwriter::Store how = packwriter::Store::automatic;
  int i = 0;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0)
      how = packwriter::Store::plain;
    else if (std::strcmp(argv[i], "--compress") == 0)
      how = packwriter::Store::compressed;
    else
      return usage();
  }
  if (argc - i < 2) return usage();
  const char* archive = argv[i++];
  packwriter::Archive pack;
  for (; i < argc; ++i) {
    plat::FileKind kind = plat::statPath(argv[i]).kind;
    int32_t rc = kind == plat::FileKind::directory ? pack.addFolder(argv[i], how)
                 : kind == plat::FileKind::regular ? pack.addFile(argv[i], backslashed(argv[i]), how)
                                                    : SYS_ERR_NOTFOUND;
    if (rc != 0) {
      std::fprintf(stderr, "quell-pack: cannot add %s (error %d)\n", argv[i], rc);
      return 1;
    }
  }
  if (int32_t rc = pack.write(archive); rc != 0) {
    std::fprintf(stderr, "quell-pack: cannot write %s (error %d)\n", archive, rc);
    return 1;
  }
  return 0;
}

const SYS_Pack_t* mount(const char* archive) {
  if (SYS_FilePackOpen(archive) != 0 || !base::packByPath(archive)) {
    std::fprintf(stderr, "quell-pack: %s is not a packed archive (error %d)\n", archive, errPeekLastError());
    return nullptr;
  }
  return base::packByPath(archive);
}

// An entry name stays below the folder it is extracted into: no absolute
// path, no drive, no ".." part.
bool safeName(std::string_view name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    start = end + 1;
  }
  return true;
}

int list(const char* archive) {
  const SYS_Pack_t* pack = mount(archive);
  if (!pack) return 1;
  for (int32_t i = 0; i < pack->count; ++i) {
    const SYS_PackEntry_t& e = pack->entries[i];
    std::printf("%10u %10u %c %s\n", e.size, e.storedSize, (e.flags & 1) ? 'z' : '-', e.name);
  }
  return 0;
}

int extract(const char* archive, const char* folder) {
  const SYS_Pack_t* pack = mount(archive);
  if (!pack) return 1;
  std::string root = backslashed(folder);
  SYS_MkDir(root.c_str());
  int failures = 0;
  for (int32_t i = 0; i < pack->count; ++i) {
    const SYS_PackEntry_t& e = pack->entries[i];
    if (!safeName(e.name)) {
      std::fprintf(stderr, "quell-pack: refusing entry name %s\n", e.name);
      ++failures;
      continue;
    }
    std::string out = root + "\\" + backslashed(e.name);
    std::string parent = out.substr(0, out.rfind('\\'));
    SYS_MkDir(parent.c_str());
    std::vector<uint8_t> bytes;
    int32_t rc = base::packEntryBytes(pack, i, bytes);
    if (rc == 0) rc = packwriter::writeFile(out, bytes);
    if (rc != 0) {
      std::fprintf(stderr, "quell-pack: cannot extract %s (error %d)\n", e.name, rc);
      ++failures;
    }
  }
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the program path goes to the option store: the tool's own words
  // are not framework options.
  SYS_BaseInit(0, 1, argv, nullptr);
  if (argc < 3) return usage();
  std::string_view cmd = argv[1];
  if (cmd == "build") return build(argc - 2, argv + 2);
  if (cmd == "list" && argc == 3) return list(argv[2]);
  if (cmd == "extract" && argc == 4) return extract(argv[2], argv[3]);
  return usage();
}
