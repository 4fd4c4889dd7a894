// Loadable modules: the load order of names, the registry and its
// "preloaded" hit, dllInit and the base symbol lookup, the library-name
// table, symbol lookup and closing, with the log lines that report them.
#include <filesystem>

#include "base/sys_dl.h"
#include "foundation_fixture.h"
#include "platform/posix/dl.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;
using quelltest::unixText;

// Checks the module loader through its return values, the last-error word and the lines it logs.
// SetUp empties the module registry and sends the log to dl.log in a temporary folder with the two
// module switches on; each logged() call then reads that file afresh and searches it for a piece
// of text. The log's path is built from the folder's path, because inBinDir changes the working
// folder in tests that load the test module by its short name. TearDown resets the registry, log
// and options again, since they are shared by the whole process.
class DlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::testing::dlReset();
    log_ = dir_.path() + "/dl.log";
    // Logging on without the log's start, which would time the processor.
    base::testing::logReset();
    SYS_DbgLogFile(log_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
    sysDbg.dl = 1;
    sysDbg.dlsymbols = 1;
  }
  void TearDown() override {
    base::testing::dlReset();
    base::testing::logReset();
    base::testing::cfgReset();
  }
  std::string log() const { return unixText(readFile(log_)); }
  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
  // Works in the build's program folder, where Modules/ holds the test module.
  void inBinDir() { std::filesystem::current_path(QUELL_BIN_DIR); }

  TempFolder dir_;
  std::string log_;
};

// Fn must be the exact type of the exported function, as the cast checks nothing. A failed lookup
// comes back as a null pointer, so test the result before calling it.
template <class Fn>
Fn proc(SYS_DlHandle_t h, const char* name) {
  return reinterpret_cast<Fn>(SYS_DlGetProc(h, name));
}

TEST_F(DlTest, LoadsFromModulesFolderCallsDllInitOnceAndHitsRegistryAgain) {
  inBinDir();
  const SYS_DlHandle_t h = SYS_DlOpen("testmod");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(errPeekLastError(), 0);
  // A plain name gets the folder and the suffix put around it: testmod becomes
  // Modules\testmod-w32.so.
  EXPECT_TRUE(logged("] Load lib: Modules\\testmod-w32.so\n"));
  EXPECT_FALSE(logged("failed,  try"));
  EXPECT_TRUE(logged("] address: 0x"));

  // dllInit got the base symbol lookup: it found the last-error reader and
  // nothing for a name the table does not hold.
  auto found = proc<SYS_Symbol_fn (*)()>(h, "testmodFound");
  auto missing = proc<SYS_Symbol_fn (*)()>(h, "testmodMissing");
  auto inits = proc<int32_t (*)()>(h, "testmodInits");
  ASSERT_TRUE(found && missing && inits);
  EXPECT_EQ(found(), reinterpret_cast<SYS_Symbol_fn>(&errGetLastError));
  EXPECT_EQ(missing(), nullptr);
  EXPECT_EQ(inits(), 1);

  // The second open is answered from the registry with the same handle, so dllInit does not run
  // again and the count stays 1.
  EXPECT_EQ(SYS_DlOpen("testmod"), h);
  EXPECT_TRUE(logged("] preloaded module: testmod\n"));
  EXPECT_EQ(inits(), 1);

  PModule list = SYS_DlGetList();
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->name, "testmod");
  EXPECT_EQ(list->handle, h);
  EXPECT_EQ(list->next, nullptr);

  // One close is enough after two opens: the registry hit added no second entry to release.
  EXPECT_EQ(SYS_DlClose(h), 0);
  EXPECT_EQ(SYS_DlGetList(), nullptr);
  EXPECT_TRUE(logged("] release: testmod\n"));
}

TEST_F(DlTest, NameHoldingW32SoIsLoadedUnchanged) {
  const std::string path = std::string(QUELL_BIN_DIR) + "/Modules/testmod-w32.so";
  const SYS_DlHandle_t h = SYS_DlOpen(path.c_str());
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(logged("] Load lib: " + path + "\n"));
  EXPECT_FALSE(logged("Modules\\"));
  EXPECT_STREQ(SYS_DlGetList()->name, path.c_str());
  EXPECT_EQ(SYS_DlClose(h), 0);
}

TEST_F(DlTest, MissingModuleTriesBothNamesAndReportsNotFound) {
  EXPECT_EQ(SYS_DlOpen("nosuchmod"), 0u);
  EXPECT_EQ(errGetLastError(), SYS_ERR_DL_NOTFOUND);
  const std::string text = log();
  const size_t first = text.find("] Load lib: Modules\\nosuchmod-w32.so\n");
  const size_t second = text.find("] failed,  try nosuchmod.\n");
  const size_t error = text.find("] error: lib (nosuchmod) not found.\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(error, std::string::npos);
  // The offsets come from one copy of the log, so they give the order of the attempts. The npos
  // checks above are needed: npos is the largest size_t, so a missing second line would still pass
  // this comparison.
  EXPECT_LT(first, second);
  EXPECT_LT(second, error);
  EXPECT_EQ(SYS_DlGetList(), nullptr);
}

TEST_F(DlTest, LongNameIsCutTo255CharactersInTheModulePath) {
  const std::string name(300, 'm');
  EXPECT_EQ(SYS_DlOpen(name.c_str()), 0u);
  // The uncut name is then too long for a file name: a load failure that is
  // not "not found".
  EXPECT_EQ(errGetLastError(), SYS_ERR_DL_LOAD);
  // Only the part taken from the name is cut: 8 characters of folder, 255 of name and 7 of suffix
  // make a path of 270.
  EXPECT_TRUE(logged("] Load lib: Modules\\" + name.substr(0, 255) + "-w32.so\n"));
}

TEST_F(DlTest, FileThatIsNoLibraryIsAnOtherLoadFailure) {
  std::filesystem::create_directory("Modules");
  quelltest::writeFile("Modules/bad-w32.so", "this is not a shared library");
  // The file exists but cannot be loaded, which must give a different code from a missing one.
  EXPECT_EQ(SYS_DlOpen("Modules\\bad-w32.so"), 0u);
  EXPECT_EQ(errGetLastError(), SYS_ERR_DL_LOAD);
  EXPECT_TRUE(logged("] error: unknown error ("));
}

TEST_F(DlTest, SystemLibraryNamesMapToThisPlatformsLibraries) {
  // Both spellings of the GLU name load, and stay two registry entries.
  const SYS_DlHandle_t gl = SYS_DlOpen("OpenGL32.dll");
  ASSERT_NE(gl, 0u);
  EXPECT_TRUE(logged("] failed,  try libGL.so.1.\n"));
  EXPECT_NE(SYS_DlGetProc(gl, "glGetString"), nullptr);
  const SYS_DlHandle_t glu = SYS_DlOpen("GLU32.dll");
  const SYS_DlHandle_t glu2 = SYS_DlOpen("glu32.dll");
  ASSERT_NE(glu, 0u);
  ASSERT_NE(glu2, 0u);
  EXPECT_NE(SYS_DlGetProc(glu, "gluPerspective"), nullptr);
  EXPECT_FALSE(logged("preloaded module"));
  int entries = 0;
  for (PModule m = SYS_DlGetList(); m; m = m->next) ++entries;
  // OpenGL32.dll, GLU32.dll and glu32.dll: registry names compare with case, so the second GLU
  // spelling is no hit.
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(SYS_DlOpen("OpenGL32.dll"), gl);
  EXPECT_TRUE(logged("] preloaded module: OpenGL32.dll\n"));
  EXPECT_EQ(SYS_DlOpen("opengl32.DLL"), gl);  // any case, a new entry of the same library

  for (const char* name : {"ddraw.dll", "DDraw.dll", "d3d9.dll"}) {
    EXPECT_EQ(SYS_DlOpen(name), 0u) << name;
    EXPECT_EQ(errGetLastError(), SYS_ERR_DL_NOTFOUND) << name;
  }
  while (PModule m = SYS_DlGetList()) ASSERT_EQ(SYS_DlClose(m->handle), 0);
}

TEST_F(DlTest, GetProcErrors) {
  EXPECT_EQ(SYS_DlGetProc(0, "x"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_DL_HANDLE);
  inBinDir();
  const SYS_DlHandle_t h = SYS_DlOpen("testmod");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(SYS_DlGetProc(h, nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_DlGetProc(h, "noSuchSymbol"), nullptr);
  // The read above cleared the word, so 0 here shows that a missing symbol sets no error; only the
  // null result and the log tell of it.
  EXPECT_EQ(errGetLastError(), 0);
  EXPECT_TRUE(logged("] symbol not found: noSuchSymbol ("));
  SYS_DlClose(h);
}

TEST_F(DlTest, NullArguments) {
  EXPECT_EQ(SYS_DlOpen(nullptr), 0u);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_DlClose(0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_DL_HANDLE);
  EXPECT_EQ(SYS_DlAddLib(0, "x"), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  // The 1 is no real handle; the call is refused for its null name.
  EXPECT_EQ(SYS_DlAddLib(1, nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_DlGetList(), nullptr);
}

TEST_F(DlTest, ClosingTheMiddleOfThreeKeepsTheOthersInOrder) {
  const std::string mod = std::string(QUELL_BIN_DIR) + "/Modules/testmod-w32.so";
  const char* names[] = {"first", "second", "third"};
  const std::string libs[] = {mod, "libz.so.1", "libm.so.6"};
  SYS_DlHandle_t handles[3];
  for (int i = 0; i < 3; ++i) {
    // Loading below the registry and adding by hand lets the test choose the entry names. Three
    // different libraries give three handles, and the close picks its entry by handle.
    handles[i] = reinterpret_cast<SYS_DlHandle_t>(plat::dlLoad(libs[i]).handle);
    ASSERT_NE(handles[i], 0u);
    ASSERT_EQ(SYS_DlAddLib(handles[i], names[i]), 0);
  }
  EXPECT_EQ(SYS_DlClose(handles[1]), 0);
  PModule m = SYS_DlGetList();
  ASSERT_NE(m, nullptr);
  // New entries go to the front, so the list was third, second, first before the middle one left.
  EXPECT_STREQ(m->name, "third");
  ASSERT_NE(m->next, nullptr);
  EXPECT_STREQ(m->next->name, "first");
  EXPECT_EQ(m->next->next, nullptr);
  const std::string text = log();
  const size_t at = text.find("] release: second\n");
  EXPECT_NE(at, std::string::npos);
  // Searching on from just past the first match proves that nothing else was released.
  EXPECT_EQ(text.find("] release:", at + 1), std::string::npos);
  SYS_DlClose(handles[2]);
  SYS_DlClose(handles[0]);
}

}  // namespace
