// A dialog drawn through the checking OpenGL set on the video layer's fake
// backend: with the set installed the engine's GL paths run with no
// display (captions made and uploaded, every kind drawn), and every byte
// they hand to GL is one they own.
#include <memory>

#include "platform/video/fake.h"
#include "tests/glcheck/glcheck.h"
#include "widget/internal.h"
#include "widget_fixture.h"
#include "wm/internal.h"

namespace {

using wdgtest::fontTag;

class CheckedDialog : public wdgtest::Engine {
 protected:
  void SetUp() override {
    old_ = vid::setBackend(std::make_unique<vid::FakeBackend>());
    wm::testing::reset();
    dmInit();
    glcheck::installFramework();
    Engine::SetUp();
  }
  void TearDown() override {
    Engine::TearDown();
    glcheck::uninstallFramework();
    wm::testing::reset();
    vid::setBackend(std::move(old_));
  }
  std::unique_ptr<vid::Backend> old_;
};

TEST_F(CheckedDialog, LoadsShowsAndDrawsThroughTheSet) {
  EXPECT_FALSE(wm::gl::glBegin == nullptr);
  ASSERT_TRUE(widget::glReady());
  SYS_List_p set = load("<WINDOW ID=\"100\" WIDTH=\"200\" HEIGHT=\"120\" TITLE=\"checked\" BGCOLOR=\"202020FF\">" +
                        fontTag(1, 14) +
                        "<FRAME ID=\"3\" X=\"10\" Y=\"10\" WIDTH=\"100\" HEIGHT=\"60\"/>"
                        "<BUTTON ID=\"7\" FONTID=\"1\" X=\"10\" Y=\"80\" WIDTH=\"90\" HEIGHT=\"30\" TITLE=\"OK\"/>"
                        "<LABEL ID=\"4\" FONTID=\"1\" X=\"110\" Y=\"10\" WIDTH=\"80\" HEIGHT=\"20\" TITLE=\"label\"/>"
                        "<PROGRESS ID=\"5\" FONTID=\"1\" X=\"110\" Y=\"40\" WIDTH=\"80\" HEIGHT=\"20\" VALUE=\"0.5\"/>"
                        "</WINDOW>");
  ASSERT_NE(set, nullptr);
  const uint64_t before = glcheck::callCount();
  ASSERT_EQ(wdgShow(set), 0);
  ASSERT_EQ(wdgDraw(set), 0);
  EXPECT_GT(glcheck::callCount(), before + 50);
  // The captions went up as textures, and GL refused nothing.
  GLint bound = 0;
  wm::gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_NE(bound, 0);
  EXPECT_EQ(glcheck::pendingError(), GLenum(GL_NO_ERROR)) << "last call " << glcheck::lastCall();
  EXPECT_EQ(wdgHide(set), 0);
}

}  // namespace
