// The packed-archive writer over the base library's compressed blocks.
#include "tools/pack/packwriter.h"

#include <cstring>

#include "base/base.h"

namespace packwriter {
namespace {

// Gathers named byte entries in memory and lays them out as one archive. The add calls only fill
// entries_; build does the layout, in the order of adding, and write runs build before it opens
// the target, so a failed build leaves that path untouched. The catalog's offset is known only
// after the last entry, so build reserves four bytes for it and fills them in later. Numbers go
// out low byte first whatever the host's order, and a nonzero code is passed straight up to the
// caller.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites in place and never grows out, so at + 4 must not exceed its size.
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One compressed block of the bytes, appended to out. 0 or an error code.
int32_t appendBlock(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  void* block = nullptr;
  uint32_t size = 0;
  if (SYS_ZCompress(bytes.data(), uint32_t(bytes.size()), &block, &size) != 0) return errGetLastError();
  const auto* p = static_cast<const uint8_t*>(block);
  out.insert(out.end(), p, p + size);
  // insert has copied the bytes, so the compressor's block can be released here.
  SYS_MEM_FREE(block);
  return 0;
}

// 2147483647, the largest int32_t: it also keeps the size cast in writeFile from turning negative.
constexpr uint64_t kMaxArchive = 0x7FFFFFFFu;

}  // namespace

void Archive::add(std::string name, std::span<const uint8_t> data, Store how) {
  entries_.push_back({std::move(name), std::vector<uint8_t>(data.begin(), data.end()), how});
}

void Archive::add(std::string name, std::string_view text, Store how) {
  add(std::move(name), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), how);
}

int32_t Archive::addFile(const std::string& path, std::string name, Store how) {
  std::vector<uint8_t> bytes;
  if (int32_t rc = readFile(path, bytes); rc != 0) return rc;
  entries_.push_back({std::move(name), std::move(bytes), how});
  return 0;
}

int32_t Archive::addFolder(const std::string& folder, Store how) {
  std::string base = folder;
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  // The first file that fails ends the walk; entries added before it stay in the archive.
  for (const std::string& name : base::folderFiles(base))
    if (int32_t rc = addFile(base + "\\" + name, name, how); rc != 0) return rc;
  return 0;
}

int32_t Archive::build(std::vector<uint8_t>& out) const {
  out.clear();
  if (entries_.empty()) return SYS_ERR_ARG;
  out.reserve(1024);
  out.insert(out.end(), {'Q', 'L', 'P', 'K'});
  put32(out, uint32_t(entries_.size()));
  // Placeholder at byte 8, after the magic and the count; set32 fills it in below.
  put32(out, 0);
  std::vector<uint8_t> catalog;
  for (const Entry& e : entries_) {
    if (e.name.size() > 0xFFFF) return SYS_ERR_ARG;
    size_t offset = out.size();
    bool compressed = false;
    if (e.how == Store::precompressed) {
      if (e.data.size() < SYS_ZBLOCK_HEADER) return SYS_ERR_ARG;
      out.insert(out.end(), e.data.begin(), e.data.end());
      compressed = true;
    } else if (e.how != Store::plain && !e.data.empty()) {
      std::vector<uint8_t> block;
      if (int32_t rc = appendBlock(block, e.data); rc != 0) return rc;
      // automatic needs a strictly smaller block: 100 bytes that compress to 100 are stored plain.
      if (e.how == Store::compressed || block.size() < e.data.size()) {
        out.insert(out.end(), block.begin(), block.end());
        compressed = true;
      }
    }
    if (!compressed) out.insert(out.end(), e.data.begin(), e.data.end());
    // Checked before the casts below, so the size and offset fit their 32 bits.
    if (out.size() > kMaxArchive) return SYS_ERR_ARG;
    // A record is 11 bytes plus the name, which has no terminator: "a.txt" takes 16.
    put32(catalog, uint32_t(out.size() - offset));
    put32(catalog, uint32_t(offset));
    catalog.push_back(compressed ? 1 : 0);
    catalog.push_back(uint8_t(e.name.size()));
    catalog.push_back(uint8_t(e.name.size() >> 8));
    catalog.insert(catalog.end(), e.name.begin(), e.name.end());
  }
  set32(out, 8, uint32_t(out.size()));
  if (int32_t rc = appendBlock(out, catalog); rc != 0) return rc;
  // The catalog block can itself pass the limit, so the total is checked again.
  return out.size() > kMaxArchive ? SYS_ERR_ARG : 0;
}

int32_t Archive::write(const std::string& path) const {
  std::vector<uint8_t> bytes;
  if (int32_t rc = build(bytes); rc != 0) return rc;
  return writeFile(path, bytes);
}

int32_t writeFile(const std::string& path, std::span<const uint8_t> bytes) {
  SYS_File_p f = SYS_FileOpen(path.c_str(), SYS_FILE_WRITE);
  if (!f) return SYS_ERR_CREATE;
  int32_t rc = bytes.empty() ? 0 : SYS_FileWrite(f, bytes.data(), int32_t(bytes.size()));
  SYS_FileClose(f);
  return rc == 0 ? 0 : SYS_ERR_CREATE;
}

int32_t readFile(const std::string& path, std::vector<uint8_t>& out) {
  int32_t size = SYS_FileSize(path.c_str());
  if (size < 0) return SYS_ERR_NOTFOUND;
  SYS_File_p f = SYS_FileOpen(path.c_str(), 0);
  if (!f) return SYS_ERR_OPEN;
  out.resize(size_t(size));
  // An empty file skips the read; a short read counts as a failure.
  int32_t got = size ? SYS_FileRead(f, out.data(), size) : 0;
  SYS_FileClose(f);
  return got == size ? 0 : SYS_ERR_OPEN;
}

}  // namespace packwriter
