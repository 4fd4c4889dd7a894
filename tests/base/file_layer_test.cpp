// The file layer over its three handlers: search order and shadowing, the
// codes the error callback sees, line reading and end-of-file per handler,
// packed-entry positions, special folders, listing and folder creation.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <vector>

#include "base/file_handlers.h"
#include "file_fixture.h"

namespace {

using filetest::readAll;

// One (code, path) pair for each error callback, in call order. SetUp empties it, and a test that
// counts reports empties it again just before the call it checks.
std::vector<std::pair<int32_t, std::string>> seen;
// A null path is stored as empty text, because building a std::string from a null pointer is
// undefined.
int32_t recordError(int32_t code, const char* path) {
  seen.emplace_back(code, path ? path : "");
  return 0;
}

// Counts the entries of /proc/self/fd. The figure includes "." and ".." and the descriptor opendir
// itself holds, so only the difference between two calls means something. It is 0 if the folder
// cannot be read.
int openFds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

class FileLayer : public filetest::ScratchDir {
 protected:
  // The recording callback goes in last, so nothing the base's own set-up reports lands in seen.
  void SetUp() override {
    ScratchDir::SetUp();
    seen.clear();
    previous_ = errSetCallback(recordError);
  }
  // Undoes SetUp in reverse: the earlier callback is back before the base cleans up.
  void TearDown() override {
    errSetCallback(previous_);
    ScratchDir::TearDown();
  }
  // The ASSERT leaves only this helper, not the test that called it, so a failed write shows up
  // again at the test's mount. Each text ends at its first NUL; a test that needs other bytes or a
  // compressed entry builds its packwriter::Archive itself.
  void archive(const std::string& rel, std::initializer_list<std::pair<const char*, const char*>> entries,
               packwriter::Store how = packwriter::Store::automatic) {
    packwriter::Archive a;
    for (auto& [name, text] : entries) a.add(name, std::string_view(text), how);
    ASSERT_EQ(a.write(abs(rel)), 0);
  }
  errCallback_t previous_ = nullptr;
};

TEST_F(FileLayer, LooseBeatsFolderBeatsArchiveNewestArchiveFirst) {
  put("dir/a.txt", "folder a");
  put("dir/b.txt", "folder b");
  put("dir/sub/s.txt", "folder s");
  archive("old.dat", {{"a.txt", "old a"}, {"b.txt", "old b"}, {"c.txt", "old c"}, {"d.txt", "old d"}});
  archive("new.dat", {{"c.txt", "new c"}});
  put("a.txt", "loose a");
  // The folder is mounted between the two archives, so its win over old.dat for b.txt cannot be
  // told from mount order alone, while new.dat beating old.dat for c.txt can only come from being
  // mounted later.
  ASSERT_EQ(SYS_FilePackOpen(abs("old.dat").c_str()), 0);
  ASSERT_EQ(SYS_FilePackOpen(abs("dir").c_str()), 0);
  ASSERT_EQ(SYS_FilePackOpen(abs("new.dat").c_str()), 0);

  struct Case {
    const char* path;
    const char* expect;
  } cases[] = {
      {"a.txt", "loose a"}, {"b.txt", "folder b"}, {"c.txt", "new c"},
      {"d.txt", "old d"},   {"sub\\s.txt", "folder s"},
  };
  // The row sub\s.txt shows that a folder pack's names are relative to the mounted folder, dir,
  // and reach into its subfolders.
  for (const Case& c : cases) EXPECT_EQ(readAll(c.path), c.expect) << c.path;
  // Lookups are exact: the folder pack names its files with backslashes.
  EXPECT_EQ(base::file::dirPackHandler.exist("sub/s.txt"), -1);
  // "old d" is 5 bytes. No loose file or folder entry has the name, so the size has to come from
  // the archive.
  EXPECT_EQ(SYS_FileSize("d.txt"), 5);
  EXPECT_EQ(SYS_FileExist("e.txt"), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_NOTFOUND);
  // EXPECT_EQ compares addresses here: two lookups hand out the same pack record, not two
  // descriptions of it.
  EXPECT_EQ(SYS_FindPack("c.txt"), SYS_FindPack("c.txt"));
  EXPECT_STREQ(SYS_FindPack("d.txt")->path, abs("old.dat").c_str());
  EXPECT_STREQ(SYS_FindPack("c.txt")->path, abs("new.dat").c_str());
  EXPECT_EQ(SYS_FindPack("nothing"), nullptr);
}

// A failed open tries several handlers but reports once, and the code depends on why it failed.
// The table pins both the count and the code.
TEST_F(FileLayer, CallbackReceivesTheHandlersCode) {
  put("dir/x.txt", "x");
  std::filesystem::create_directory(root_ / "afolder");
  archive("p.dat", {{"packed.txt", "p"}});
  ASSERT_EQ(SYS_FilePackOpen(abs("p.dat").c_str()), 0);
  // Appending to a missing file fails, whereas plain writing creates it, as new.txt shows below. A
  // name held by an archive is refused for writing as well, so the layer does not quietly create a
  // loose file that would shadow the entry.
  struct Case {
    const char* path;
    int32_t flags;
    int32_t code;
  } cases[] = {
      {"missing.txt", 0, SYS_ERR_UNSUPPORTED},
      {"missing.txt", SYS_FILE_APPEND, SYS_ERR_UNSUPPORTED},
      {"afolder", 0, SYS_ERR_NONE},  // exists, but a folder never opens as a file
      {"packed.txt", SYS_FILE_WRITE, SYS_ERR_UNSUPPORTED},
      {"packed.txt", SYS_FILE_APPEND, SYS_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the count below belongs to this open alone.
    seen.clear();
    EXPECT_EQ(SYS_FileOpen(c.path, c.flags), nullptr) << c.path;
    // Fatal, because the next two lines index seen[0].
    ASSERT_EQ(seen.size(), 1u) << c.path;
    EXPECT_EQ(seen[0].first, c.code) << c.path;
    EXPECT_EQ(seen[0].second, c.path);
  }
  // The folder handler's own miss is error 1.
  SYS_File_t rec{};
  // The handler is called directly with a bare record holding just a path. Through the layer the
  // same miss would show as SYS_ERR_UNSUPPORTED, as in the first row.
  rec.path = const_cast<char*>("not-there");
  EXPECT_EQ(base::file::dirPackHandler.open(&rec), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_NOTFOUND);
  // With the write flag a path that nobody has becomes a new loose file.
  seen.clear();
  SYS_File_p f = SYS_FileOpen("new.txt", SYS_FILE_WRITE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SYS_FileWrite(f, "hello", 5), 0);
  SYS_FileClose(f);
  // The misses met on the way to creating the file must not be reported, since the open as a whole
  // succeeded.
  EXPECT_TRUE(seen.empty());
  // Read back only after the close, when buffered bytes have been written out.
  EXPECT_EQ(get("new.txt"), "hello");
}

// The same 9 bytes are read through both handlers, so each difference below comes from the handler
// and not from the data.
TEST_F(FileLayer, LineReadingAndEndOfFileDifferPerHandler) {
  const char* text = "ab\r\ncd\r\nx";
  put("loose.txt", text);
  archive("p.dat", {{"packed.txt", text}});
  ASSERT_EQ(SYS_FilePackOpen(abs("p.dat").c_str()), 0);
  char buf[64];

  SYS_File_p loose = SYS_FileOpen("loose.txt", 0);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(SYS_FileEof(loose), 0);
  // The loose handler strips CR LF from the line it returns.
  EXPECT_STREQ(SYS_FileGetStr(loose, buf, sizeof buf), "ab");
  EXPECT_STREQ(SYS_FileGetStr(loose, buf, sizeof buf), "cd");
  // A last line without a line end still counts as a line; only the call after it returns null.
  EXPECT_STREQ(SYS_FileGetStr(loose, buf, sizeof buf), "x");
  EXPECT_EQ(SYS_FileGetStr(loose, buf, sizeof buf), nullptr);
  EXPECT_NE(SYS_FileEof(loose), 0);  // a read has met the end
  SYS_FileClose(loose);

  SYS_File_p packed = SYS_FileOpen("packed.txt", 0);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(SYS_FileEof(packed), 1);  // the opposite sense: 1 while data remains
  // The packed handler keeps the line end, so a caller that compares lines must strip it for
  // packed files.
  EXPECT_STREQ(SYS_FileGetStr(packed, buf, sizeof buf), "ab\r\n");
  EXPECT_STREQ(SYS_FileGetStr(packed, buf, sizeof buf), "cd\r\n");
  EXPECT_STREQ(SYS_FileGetStr(packed, buf, sizeof buf), "x");
  EXPECT_EQ(SYS_FileGetStr(packed, buf, sizeof buf), nullptr);
  // Once the data is used up the packed handler answers 0. A loop of the form "while not end of
  // file" therefore suits loose files, but on a packed file with data it would not run at all.
  EXPECT_EQ(SYS_FileEof(packed), 0);
  SYS_FileClose(packed);
}

TEST_F(FileLayer, RegularLineEndsTable) {
  // LF alone ends a line just as CR LF does. For a\rb only "a" comes back: the b is returned
  // neither with that line nor as a line of its own. Two bare LFs give two empty lines and no
  // third one at the end.
  struct Case {
    const char* bytes;
    std::vector<const char*> lines;
  } cases[] = {
      {"a\r\nb\n", {"a", "b"}},
      {"x", {"x"}},
      {"a\rb", {"a"}},
      {"\n\n", {"", ""}},
  };
  char buf[32];
  for (const Case& c : cases) {
    put("l.txt", c.bytes);
    SYS_File_p f = SYS_FileOpen("l.txt", 0);
    ASSERT_NE(f, nullptr);
    for (const char* line : c.lines) EXPECT_STREQ(SYS_FileGetStr(f, buf, sizeof buf), line) << c.bytes;
    // One more call than there are lines, to catch an extra empty line at the end of the file.
    EXPECT_EQ(SYS_FileGetStr(f, buf, sizeof buf), nullptr) << c.bytes;
    SYS_FileClose(f);
  }
}

TEST_F(FileLayer, TextModeTranslatesLineEnds) {
  SYS_File_p w = SYS_FileOpen("t.txt", SYS_FILE_WRITE | SYS_FILE_TEXT);
  ASSERT_NE(w, nullptr);
  // The text goes in as a format string, so a percent sign in it would need doubling.
  EXPECT_EQ(SYS_FilePutStr(w, "one\ntwo\n"), 0);
  SYS_FileClose(w);
  EXPECT_EQ(get("t.txt"), "one\r\ntwo\r\n");
  // A lone CR stays; CR LF pairs read as LF even across buffer refills.
  std::string big(10000, 'a');
  // Plants CR LF pairs at 100, 197, 294 and so on up to 9994. That makes 103 pairs, and the last
  // LF at 9995 is still inside the string.
  for (size_t i = 100; i < big.size(); i += 97) big[i] = '\r', big[i + 1] = '\n';
  put("t.txt", "p\rq\r\n" + big);
  SYS_File_p r = SYS_FileOpen("t.txt", SYS_FILE_TEXT);
  ASSERT_NE(r, nullptr);
  std::string got(20000, '\0');
  // The read returns the translated count, and got is cut to it. The file has 10005 bytes and 104
  // pairs, so 9901 characters are expected.
  got.resize(size_t(SYS_FileRead(r, got.data(), int32_t(got.size()))));
  SYS_FileClose(r);
  std::string want = "p\rq\n" + big;
  // Drops the CR of each pair. The one in p\rq is followed by q, so the search passes over it.
  for (size_t at; (at = want.find("\r\n")) != std::string::npos;) want.erase(at, 1);
  EXPECT_EQ(got, want);
}

// A position told in a text-mode file is one a seek comes back to: after
// each line, the told position is where the next line starts.
TEST_F(FileLayer, TextModePositionsRoundTrip) {
  put("t.txt", "one\r\ntwo\r\nthree\rfour\r\n");
  SYS_File_p f = SYS_FileOpen("t.txt", SYS_FILE_TEXT);
  ASSERT_NE(f, nullptr);
  char buf[64];
  std::vector<std::pair<int32_t, std::string>> lines;  // position before, line
  // The position is taken before the read and stored only when a line follows, so the position at
  // the end of the file is left out.
  for (;;) {
    int32_t at = SYS_FileTell(f);
    if (!SYS_FileGetStr(f, buf, sizeof buf)) break;
    lines.emplace_back(at, buf);
  }
  // The lone CR in three\rfour does not start a fourth line.
  ASSERT_EQ(lines.size(), 3u);
  // Positions count bytes on disk: "one" and its CR LF take 5, although a text-mode reader sees
  // only 4 characters.
  EXPECT_EQ(lines[1].first, 5);
  // Going backwards makes each seek return to text already read. The first one also starts from a
  // stream that has met its end, so a seek must clear that state.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    ASSERT_EQ(SYS_FileSeek(f, it->first), 0);
    EXPECT_EQ(SYS_FileTell(f), it->first);
    ASSERT_NE(SYS_FileGetStr(f, buf, sizeof buf), nullptr);
    EXPECT_EQ(buf, it->second) << it->first;
  }
  SYS_FileClose(f);
}

// A record that was closed is refused by every call, without being read
// (AddressSanitizer watches that), with error 10.
TEST_F(FileLayer, ClosedRecordIsRefused) {
  put("c.bin", "abc");
  SYS_File_p f = SYS_FileOpen("c.bin", 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(SYS_FileClose(f), 0);
  char buf[8];
  // Each entry makes one call on the closed record and is true when that call gives its own
  // failure value: null for reading a line, -1 for the others. f still holds the old address,
  // since closing does not reset the caller's pointer.
  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"read", [&] { return SYS_FileRead(f, buf, 3) == -1; }},
      {"gets", [&] { return SYS_FileGetStr(f, buf, sizeof buf) == nullptr; }},
      {"write", [&] { return SYS_FileWrite(f, "x", 1) == -1; }},
      {"seek", [&] { return SYS_FileSeek(f, 0) == -1; }},
      {"tell", [&] { return SYS_FileTell(f) == -1; }},
      {"eof", [&] { return SYS_FileEof(f) == -1; }},
      {"puts", [&] { return SYS_FilePutStr(f, "x") == -1; }},
      {"second close", [&] { return SYS_FileClose(f) == -1; }},
  };
  for (const auto& [name, call] : calls) {
    // Without this the code left by the previous call would satisfy the check below.
    errClear();
    EXPECT_TRUE(call()) << name;
    EXPECT_EQ(errGetLastError(), SYS_ERR_ARG) << name;
  }
}

TEST_F(FileLayer, PutStrCutsAt2047AndWritesRefuseOnReadStreams) {
  SYS_File_p w = SYS_FileOpen("p.txt", SYS_FILE_WRITE);
  ASSERT_NE(w, nullptr);
  // The formatted text is 3000 characters, yet the call returns 0: the caller gets no sign that
  // everything after the first 2047 was dropped.
  EXPECT_EQ(SYS_FilePutStr(w, "%s", std::string(3000, 'z').c_str()), 0);
  // A null format is refused and adds nothing, as the exact length checked after the close
  // confirms.
  EXPECT_EQ(SYS_FilePutStr(w, nullptr), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
  SYS_FileClose(w);
  EXPECT_EQ(get("p.txt"), std::string(2047, 'z'));
  SYS_File_p r = SYS_FileOpen("p.txt", 0);
  ASSERT_NE(r, nullptr);
  // The refused write leaves the recorded size as it was when the file was opened.
  EXPECT_EQ(SYS_FileWrite(r, "abc", 3), -1);
  EXPECT_EQ(r->fileSize, 2047);
  SYS_FileClose(r);
  // A null record gets the same code as a closed one.
  EXPECT_EQ(SYS_FileSeek(nullptr, 0), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_FileRead(nullptr, nullptr, 1), -1);
}

TEST_F(FileLayer, PackedEntrySeekClampsAndPositionsAreShared) {
  std::string thousand(1000, 'k');
  thousand[999] = 'L';
  packwriter::Archive a;
  // Compression is forced here, so the fileSize checked below must be the unpacked length and not
  // the stored one.
  a.add("k.bin", std::string_view(thousand), packwriter::Store::compressed);
  a.add("empty.bin", std::string_view(""));
  ASSERT_EQ(a.write(abs("p.dat")), 0);
  ASSERT_EQ(SYS_FilePackOpen(abs("p.dat").c_str()), 0);

  SYS_File_p f = SYS_FileOpen("k.bin", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fileSize, 1000);
  std::string buf(4096, '\0');
  // Asking for more than is left gives a short count, and at the end the answer is 0 rather than
  // -1.
  EXPECT_EQ(SYS_FileRead(f, buf.data(), 4096), 1000);
  EXPECT_EQ(SYS_FileRead(f, buf.data(), 4096), 0);
  // A target past the size lands on the last byte: 5000 becomes 999, which leaves 1 byte to read.
  // A target equal to the size is kept, so 1000 reads nothing. A negative one becomes 0.
  struct Case {
    int32_t to, tell, reads;
  } cases[] = {{5000, 999, 1}, {1000, 1000, 0}, {998, 998, 2}, {-7, 0, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(SYS_FileSeek(f, c.to), 0);
    EXPECT_EQ(SYS_FileTell(f), c.tell) << c.to;
    EXPECT_EQ(SYS_FileRead(f, buf.data(), 4096), c.reads) << c.to;
  }

  // A second handle shares data and position; closing one empties both.
  SYS_FileSeek(f, 10);
  SYS_File_p g = SYS_FileOpen("k.bin", 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(SYS_FileTell(f), 0);  // opening resets the shared position
  EXPECT_EQ(SYS_FileRead(g, buf.data(), 100), 100);
  EXPECT_EQ(SYS_FileTell(f), 100);
  // f is still an open record, but the entry's bytes are gone, so its reads fail with -1 instead
  // of reporting the end of the file.
  SYS_FileClose(g);
  EXPECT_EQ(SYS_FileRead(f, buf.data(), 10), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_NOTFOUND);
  char line[8];
  EXPECT_EQ(SYS_FileGetStr(f, line, sizeof line), nullptr);
  // f has a record of its own and still needs its own close.
  SYS_FileClose(f);

  SYS_File_p e = SYS_FileOpen("empty.bin", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(SYS_FileRead(e, buf.data(), 10), 0);
  // The last byte of an empty entry would be at -1, so the clamp also has to stop at 0.
  EXPECT_EQ(SYS_FileSeek(e, 50), 0);
  EXPECT_EQ(SYS_FileTell(e), 0);
  // A packed entry refuses writing as unsupported, whereas a closed or null record is reported as
  // a bad argument.
  EXPECT_EQ(SYS_FileWrite(e, "x", 1), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_UNSUPPORTED);
  SYS_FileClose(e);
}

// The second mount succeeds but does not read the folder again, so the list of names stays as it
// was at the first mount.
TEST_F(FileLayer, FolderMountedTwiceIsMappedOnce) {
  put("dir/one.txt", "1");
  EXPECT_EQ(SYS_FilePackOpen(abs("dir").c_str()), 0);
  put("dir/two.txt", "2");
  EXPECT_EQ(SYS_FilePackOpen(abs("dir").c_str()), 0);
  EXPECT_EQ(base::file::dirPackHandler.exist("one.txt"), 0);
  EXPECT_EQ(base::file::dirPackHandler.exist("two.txt"), -1);  // added after the mapping
  // A file that is not a folder is not a folder pack, and no error is set.
  errClear();
  EXPECT_EQ(base::file::dirPackHandler.packOpen(abs("dir/one.txt").c_str()), -1);
  EXPECT_EQ(errPeekLastError(), 0);
}

TEST_F(FileLayer, FolderLinkLoopsAreNotFollowed) {
  put("dir/f.txt", "f");
  // The link points back at its own parent; following it would go on through loop\loop without
  // end.
  ASSERT_EQ(symlink(abs("dir").c_str(), abs("dir/loop").c_str()), 0);
  // A link to a plain file is mapped like a file; only links to folders are passed over.
  ASSERT_EQ(symlink(abs("dir/f.txt").c_str(), abs("dir/g.txt").c_str()), 0);
  EXPECT_EQ(SYS_FilePackOpen(abs("dir").c_str()), 0);
  EXPECT_EQ(base::file::dirPackHandler.exist("g.txt"), 0);
  EXPECT_EQ(base::file::dirPackHandler.exist("loop\\f.txt"), -1);
}

TEST_F(FileLayer, ArchiveWithoutMagicIsRefusedAndClosed) {
  archive("good.dat", {{"a", "b"}});
  std::string good = get("good.dat");
  // Taken before the loop, so a single refused archive that kept its file open would change the
  // count.
  int before = openFds();
  for (int i = 0; i < 4; ++i) {
    std::string bad = good;
    // Flips one bit in one of the four magic bytes per turn, which changes the letter's case. Each
    // byte must be compared, and exactly.
    bad[size_t(i)] ^= 0x20;
    put("bad.dat", bad);
    EXPECT_EQ(base::file::packHandler.packOpen(abs("bad.dat").c_str()), -1);
    EXPECT_EQ(errPeekLastError(), SYS_ERR_NOTPACK) << i;
    EXPECT_EQ(openFds(), before) << i;
    // Through the layer the code is 11, whatever the handlers left.
    EXPECT_EQ(SYS_FilePackOpen(abs("bad.dat").c_str()), -1);
    EXPECT_EQ(errPeekLastError(), SYS_ERR_UNSUPPORTED);
  }
  // Called on the handler itself, a null path and a missing file keep their own codes, which the
  // layer would replace as it does above.
  EXPECT_EQ(base::file::packHandler.packOpen(nullptr), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
  EXPECT_EQ(base::file::packHandler.packOpen(abs("nothing.dat").c_str()), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_NOTFOUND);
}

TEST_F(FileLayer, GlobListsSortedNamesFromOneReading) {
  put("d/b", "");
  put("d/a.txt", "");
  put("d/c.txt", "");
  std::filesystem::create_directory(root_ / "d" / "sub");
  // The pattern *.* also matches names without a dot, such as b and sub, while *.txt needs the
  // ending. Folders are listed along with files, and a relative pattern gives relative names. A
  // pattern that matches nothing still succeeds, with an empty list.
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {abs("d") + "\\*", {abs("d") + "\\a.txt", abs("d") + "\\b", abs("d") + "\\c.txt", abs("d") + "\\sub"}},
      {abs("d") + "/*.txt", {abs("d") + "\\a.txt", abs("d") + "\\c.txt"}},
      {"d\\*.*", {"d\\a.txt", "d\\b", "d\\c.txt", "d\\sub"}},
      {"*", {"d"}},
      {"nowhere\\*", {}},
  };
  for (Case& c : cases) {
    SYS_Glob_p g = nullptr;
    ASSERT_EQ(SYS_Glob(c.pattern.c_str(), &g), 0) << c.pattern;
    ASSERT_NE(g, nullptr);
    // Copies the names out, because SYS_GlobFree releases them below.
    std::vector<std::string> got(g->names, g->names + g->count);
    // Results carry backslashes only.
    std::vector<std::string> want;
    // The expected names built with abs() contain forward slashes, so they are converted before
    // comparing.
    for (std::string n : c.names) {
      for (char& ch : n)
        if (ch == '/') ch = '\\';
      want.push_back(n);
    }
    EXPECT_EQ(got, want) << c.pattern;
    // Takes the address of the pointer so that it can set it to null; a second free is then
    // refused, as the last line of the test shows.
    EXPECT_EQ(SYS_GlobFree(&g), 0);
    EXPECT_EQ(g, nullptr);
  }
  SYS_Glob_p g = nullptr;
  // An empty pattern is an error, unlike a pattern that finds nothing.
  EXPECT_EQ(SYS_Glob("", &g), -1);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_Glob("*", nullptr), -1);
  EXPECT_EQ(SYS_GlobFree(&g), -1);
}

TEST_F(FileLayer, MkDirCreatesMissingParents) {
  std::filesystem::create_directory(root_ / "a");
  // Mixes the slashes of the real path with backslashes. Only a exists, so b has to be made before
  // c.
  std::string path = abs("a") + "\\b\\c";
  EXPECT_EQ(SYS_MkDir(path.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "a/b/c"));
  // A folder that is already there gives 1 and not 0, so a caller that tests for non-zero would
  // take it for a failure.
  EXPECT_EQ(SYS_MkDir(path.c_str()), 1);  // exists already
  EXPECT_EQ(SYS_MkDir("x\\y"), 0);         // relative, parent made first
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "x/y"));
}

// Special folders read the environment and the program path.
class FilePaths : public ::testing::Test {
 protected:
  // Saves only the variables that are set, copying the text because a later change to the
  // environment may invalidate what getenv returned.
  void SetUp() override {
    for (const char* n : kVars)
      if (const char* v = std::getenv(n)) saved_.emplace_back(n, v);
    for (const char* n : kVars) unsetenv(n);
  }
  // Unsets everything before restoring, so a variable that was absent at the start is absent
  // again. A null override turns the override off; the empty string used further down means
  // something else, that the system has no path to give.
  void TearDown() override {
    for (const char* n : kVars) unsetenv(n);
    for (auto& [n, v] : saved_) setenv(n.c_str(), v.c_str(), 1);
    SYS_CfgDone();
    base::testing::programPathOverride(nullptr);
    base::testing::fileReset();
  }
  // The program path, as the running executable's and as the command line's.
  static void program(const char* arg0) {
    // The store is emptied first so that arg0 becomes its first word, the program path.
    SYS_CfgDone();
    SYS_CfgAdd(arg0);
    base::testing::programPathOverride(arg0);
  }
  // The caller owns the text SYS_PathGet returns, so it is copied and then freed. Null becomes
  // "<null>" so the table can expect it like any other text.
  static std::string get(int32_t kind, const char* name) {
    char* p = SYS_PathGet(kind, name);
    std::string out = p ? p : "<null>";
    if (p) SYS_MEM_FREE(p);
    return out;
  }
  // A variable used by a table row must be listed here, or it would leak into the next row and the
  // next test.
  static constexpr const char* kVars[] = {"HOME", "HOMEDRIVE", "HOMEPATH", "USERPROFILE",
                                          "XDG_DESKTOP_DIR", "TEMP", "TMPDIR"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(FilePaths, KindsTable) {
  struct Case {
    const char* arg0;
    std::vector<std::pair<const char*, const char*>> env;
    int32_t kind;
    const char* name;
    const char* expect;
  } cases[] = {
      {"X:\\app\\run.exe", {}, 1, "cfg.xml", "X:\\app\\cfg.xml"},
      {"/opt/q/bin/quell", {}, 1, "cfg.xml", "\\opt\\q\\bin\\cfg.xml"},
      {"quell", {}, 1, "cfg.xml", ".\\cfg.xml"},
      {"/opt/q/quell", {}, 1, "", "\\opt\\q\\"},
      {"/opt/q/quell", {{"HOME", "/home/u"}}, 2, "x", "\\home\\u\\x"},
      {"/opt/q/quell", {{"HOME", "/"}}, 2, "x", "\\opt\\q\\x"},
      {"/opt/q/quell", {}, 2, "x", "\\opt\\q\\x"},
      {"/opt/q/quell", {{"USERPROFILE", "C:\\Users\\u"}}, 2, "x", "C:\\Users\\u\\x"},
      {"/opt/q/quell", {{"HOME", "/home/u"}}, 3, "s.cfg", "\\home\\u\\.quell\\config\\s.cfg"},
      {"/opt/q/quell", {{"HOME", "/home/u"}}, 4, "d", "\\home\\u\\Desktop\\d"},
      {"/opt/q/quell", {{"HOME", "/home/u"}, {"XDG_DESKTOP_DIR", "/srv/desk"}}, 4, "d", "\\srv\\desk\\d"},
      {"/opt/q/quell", {{"TEMP", "/t1"}, {"TMPDIR", "/t2"}}, 5, "f", "\\t1\\f"},
      {"/opt/q/quell", {{"TMPDIR", "/t2"}}, 5, "f", "\\t2\\f"},
      {"/opt/q/quell", {}, 5, "f", "\\tmp\\f"},
      {"/opt/q/quell", {}, 0, "f", "<null>"},
      {"/opt/q/quell", {}, 7, "f", "<null>"},
  };
  for (const Case& c : cases) {
    for (const char* n : kVars) unsetenv(n);
    for (auto& [n, v] : c.env) setenv(n, v, 1);
    program(c.arg0);
    EXPECT_EQ(get(c.kind, c.name), c.expect) << c.arg0 << " kind " << c.kind;
    // Kinds 0 and 7 both give null, but only 7 counts as an error.
    EXPECT_EQ(errPeekLastError(), c.kind == 7 ? SYS_ERR_ARG : 0) << c.kind;
  }
  static const char base[] = "myapp";
  setenv("HOME", "/h", 1);
  // Compares addresses: the call hands back the very pointer it was given. Static storage keeps
  // that text alive beyond the test body.
  EXPECT_EQ(SYS_PathSetHomeBase(base), base);
  // The new base replaces .quell whole, and no dot is put in front of it.
  EXPECT_EQ(get(3, "c"), "\\h\\myapp\\config\\c");
}

// A program started by name (through PATH) or through a link has only its
// name or the link's folder in its command line: its folder comes from the
// running executable.
TEST_F(FilePaths, ProgramFolderIsTheRunningExecutables) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  // Keeps the last slash, so a file name can be appended directly.
  std::string folder = exe.substr(0, exe.rfind('/') + 1);
  for (char& c : folder)
    if (c == '/') c = '\\';
  // Sets only the command line and no override, unlike program(), so the real executable path has
  // to win over both values.
  for (const char* arg0 : {"quell", "/some/link/folder/quell"}) {
    SYS_CfgDone();
    SYS_CfgAdd(arg0);
    EXPECT_EQ(get(SYS_PATH_SYSTEM, "data.pak"), folder + "data.pak") << arg0;
  }
  // Only when the system cannot give the executable's path does the command
  // line stand in.
  base::testing::programPathOverride("");
  // The command line still holds the loop's last value, /some/link/folder/quell.
  EXPECT_EQ(get(SYS_PATH_SYSTEM, "x"), "\\some\\link\\folder\\x");
}

}  // namespace
