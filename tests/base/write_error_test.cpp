// Writes that fail only when a stream is flushed (a full disk) are reported
// as failures by every writer of the base library, not as success.
#include <filesystem>
#include <functional>
#include <string>

#include "foundation_fixture.h"

namespace {

constexpr const char* kFull = "/dev/full";

class WriteErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFull)) GTEST_SKIP() << "no /dev/full here";
    errClear();
  }
};

struct Writer {
  const char* name;
  std::function<int32_t()> write;
};

TEST_F(WriteErrorTest, EveryWriterReportsAFullDisk) {
  int32_t number = 7;
  SYS_CFG_t table[] = {{"number", &number, SYS_CFG_T_INT, nullptr}, {nullptr, nullptr, 0, nullptr}};
  const Writer writers[] = {
      {"plain write then close",
       [] {
         SYS_File_p f = SYS_FileOpen(kFull, SYS_FILE_WRITE);
         if (!f) return 1;
         if (SYS_FileWrite(f, "some bytes", 10) != 0) return 2;  // buffered: not failed yet
         return SYS_FileClose(f);
       }},
      {"text write then close",
       [] {
         SYS_File_p f = SYS_FileOpen(kFull, SYS_FILE_WRITE | SYS_FILE_TEXT);
         if (!f) return 1;
         SYS_FilePutStr(f, "line %d\n", 1);
         return SYS_FileClose(f);
       }},
      {"settings file", [&] { return SYS_CfgSave(kFull, table); }},
      {"memory report", [] { return SYS_MemInfo(kFull); }},
  };
  for (const Writer& w : writers) {
    errClear();
    EXPECT_EQ(w.write(), -1) << w.name;
    EXPECT_EQ(errGetLastError(), SYS_ERR_CREATE) << w.name;
  }
}

TEST_F(WriteErrorTest, ADumpThatCannotBeWrittenIsAFailure) {
  quelltest::TempFolder dir;
  void* block = SYS_MEM_GET(64, "full-dump");
  ASSERT_NE(block, nullptr);
  // The dump's file name comes from the block's info text; that name is made
  // a link to the full device.
  std::string info = static_cast<const SYS_MemHeader_t*>(block)[-1].info;
  std::string name;
  for (char c : info) name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ? c : '_';
  if (name[0] == '.') name = "_" + name;
  std::filesystem::create_symlink(kFull, name + ".memdump");
  EXPECT_EQ(SYS_MemDump(block), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_CREATE);
  SYS_MEM_FREE(block);
}

TEST_F(WriteErrorTest, AGoodCloseStillSucceeds) {
  quelltest::TempFolder dir;
  SYS_File_p f = SYS_FileOpen("ok.bin", SYS_FILE_WRITE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SYS_FileWrite(f, "abc", 3), 0);
  EXPECT_EQ(SYS_FileClose(f), 0);
  EXPECT_EQ(errGetLastError(), 0);
  EXPECT_EQ(quelltest::readFile("ok.bin"), "abc");
}

}  // namespace
