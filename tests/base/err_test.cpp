// The last-error word and the error callback.
#include <future>
#include <thread>

#include "base/internal.h"
#include "foundation_fixture.h"

namespace {

int gCalls = 0;
int32_t gCode = -1;
std::string gPath;

int32_t recordCallback(int32_t code, const char* path) {
  ++gCalls;
  gCode = code;
  gPath = path;
  return 77;
}

class ErrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    errSetCallback(nullptr);
    errClear();
    gCalls = 0;
  }
  void TearDown() override { errSetCallback(nullptr); }
};

TEST_F(ErrTest, GetReturnsTheCodeThenZero) {
  errSetLastError(SYS_ERR_ARG);
  EXPECT_EQ(errPeekLastError(), SYS_ERR_ARG);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(errGetLastError(), 0);
}

TEST_F(ErrTest, ClearForgetsTheCode) {
  errSetLastError(SYS_ERR_NOMEM);
  errClear();
  EXPECT_EQ(errGetLastError(), 0);
}

TEST_F(ErrTest, SetCallbackReturnsWhatItWasGiven) {
  EXPECT_EQ(errSetCallback(recordCallback), recordCallback);
  EXPECT_EQ(errSetCallback(nullptr), nullptr);
}

TEST_F(ErrTest, ExWithPathStoresTheCodeAndReturnsTheCallbacksResult) {
  errSetCallback(recordCallback);
  EXPECT_EQ(errSetLastErrorEx(SYS_ERR_NOTFOUND, "data\\x.ife"), 77);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gCode, SYS_ERR_NOTFOUND);
  EXPECT_EQ(gPath, "data\\x.ife");
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOTFOUND);
}

TEST_F(ErrTest, ExPassesCodeZeroToTheCallback) {
  errSetCallback(recordCallback);
  errSetLastErrorEx(0, "a.txt");
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gCode, 0);
}

TEST_F(ErrTest, ExWithoutPathOrCallbackCallsNothing) {
  errSetCallback(recordCallback);
  EXPECT_EQ(errSetLastErrorEx(SYS_ERR_OPEN, nullptr), 0);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(errGetLastError(), SYS_ERR_OPEN);
  errSetCallback(nullptr);
  EXPECT_EQ(errSetLastErrorEx(SYS_ERR_OPEN, "x"), 0);
  EXPECT_EQ(errGetLastError(), SYS_ERR_OPEN);
}

// The word is one for the whole process: a code set on a running thread is
// read on the main thread, and one set there is read on the thread, while
// both threads are alive (a word per thread would fail both checks).
TEST_F(ErrTest, CodeCrossesThreads) {
  std::promise<void> setThere, setHere;
  std::promise<int32_t> readThere;
  std::thread t([&] {
    errSetLastError(2005);
    setThere.set_value();
    setHere.get_future().wait();
    readThere.set_value(errGetLastError());
  });
  setThere.get_future().wait();
  EXPECT_EQ(errGetLastError(), 2005);
  errSetLastError(3007);
  setHere.set_value();
  EXPECT_EQ(readThere.get_future().get(), 3007);
  t.join();
  EXPECT_EQ(errPeekLastError(), 0);  // the thread's read cleared it for everyone
}

// A hold keeps the callback from its own thread only: the code is still
// stored, another thread still reaches the callback, and the callback is
// back once the last of nested holds has gone.
TEST_F(ErrTest, AHoldKeepsTheCallbackFromItsThreadAlone) {
  errSetCallback(recordCallback);
  {
    const base::ErrorCallbackHold outer;
    {
      const base::ErrorCallbackHold inner;
      EXPECT_EQ(errSetLastErrorEx(SYS_ERR_CREATE, "grabs\\1.png"), 0);
    }
    EXPECT_EQ(errSetLastErrorEx(SYS_ERR_OPEN, "grabs\\2.png"), 0);
    EXPECT_EQ(gCalls, 0);
    EXPECT_EQ(errGetLastError(), SYS_ERR_OPEN);
    std::thread([] { errSetLastErrorEx(SYS_ERR_NOTFOUND, "elsewhere.ife"); }).join();
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(gPath, "elsewhere.ife");
  }
  EXPECT_EQ(errSetLastErrorEx(SYS_ERR_NOTFOUND, "after.ife"), 77);
  EXPECT_EQ(gCalls, 2);
  EXPECT_EQ(gPath, "after.ife");
}

}  // namespace
