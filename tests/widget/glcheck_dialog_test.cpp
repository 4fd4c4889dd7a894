// A dialog drawn through the checking OpenGL set on the video layer's fake
// backend: with the set installed the engine's GL paths run with no
// display (captions made and uploaded, every kind drawn), and every byte
// they hand to GL is one they own.
#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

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
    auto fake = std::make_unique<vid::FakeBackend>();
    fake_ = fake.get();
    old_ = vid::setBackend(std::move(fake));
    wm::testing::reset();
    dmInit();
    // Shown windows get a context of the fake backend, as in the fuzzers.
    wm::testing::contextsWithoutLibrary();
    glcheck::installFramework();
    Engine::SetUp();
  }
  void TearDown() override {
    Engine::TearDown();
    glcheck::uninstallFramework();
    wglDone();
    wm::testing::reset();
    vid::setBackend(std::move(old_));
  }
  void push(widget_item_p window, vid::EventKind kind, int32_t x = 0, int32_t y = 0) {
    vid::Event e;
    e.kind = kind;
    e.window = window->window->nativeWindow;
    e.x = x;
    e.y = y;
    e.button = vid::BUTTON_LEFT;
    e.vk = 0x0D;  // Return
    e.width = 300;
    e.height = 200;
    fake_->push(e);
  }
  vid::FakeBackend* fake_ = nullptr;
  std::unique_ptr<vid::Backend> old_;
};

// What a callback saw: the item, its event, and the item's value when the
// callback ran.
struct Seen {
  int32_t id;
  wm_event_t event;
  int32_t value;
};
std::vector<Seen> gSeen;
int32_t record(widget_item_p item, wm_event_t* ev) {
  gSeen.push_back({item->id, *ev, wdgGetValueInt(item)});
  return 0;
}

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

// The events of one widget the callback saw that pass a check of the event
// (and of the value the item held in the callback).
template <class Check>
int64_t seen(int32_t id, int32_t type, Check check) {
  return std::ranges::count_if(gSeen, [&](const Seen& s) {
    if (s.id != id || s.event.type != type) return false;
    if constexpr (std::is_invocable_v<Check, const wm_event_t&, int32_t>)
      return check(s.event, s.value);
    else
      return check(s.event);
  });
}

// Events the window system queues reach the widgets through the pump, as
// the user's do: a click ticks the check box (its callback sees the new
// value), Return, a resize and the close box reach the window's callback,
// and the next frame sets the projection of the resized window.
TEST_F(CheckedDialog, QueuedEventsReachTheWidgetsThroughThePump) {
  SYS_List_p set = load("<WINDOW ID=\"100\" WIDTH=\"200\" HEIGHT=\"120\">" + fontTag(1, 14) +
                        "<CHECKBOX ID=\"8\" FONTID=\"1\" X=\"10\" Y=\"10\" WIDTH=\"100\" HEIGHT=\"20\""
                        " TITLE=\"c\"/></WINDOW>");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(wdgSetCallback(set, record), 0);
  ASSERT_EQ(wdgShow(set), 0);
  widget_item_p window = wdgGetByType(set, WDG_WINDOW), box = wdgGetById(set, 8);
  ASSERT_NE(window->window->glContext, 0u);
  gSeen.clear();
  using K = vid::EventKind;
  for (K k : {K::mouseMove, K::buttonDown, K::buttonUp}) push(window, k, 20, 20);
  for (K k : {K::keyUp, K::resized, K::close}) push(window, k);
  ASSERT_EQ(wdgProcess(set), 0);
  EXPECT_EQ(box->valueInt, 1);
  EXPECT_EQ(seen(8, WM_EVENT_MOUSE, [](const wm_event_t& e, int32_t value) { return e.mouse.left == 1 && value == 1; }),
            1);
  EXPECT_EQ(seen(100, WM_EVENT_MOUSE, [](const wm_event_t&) { return true; }), 3);
  EXPECT_EQ(seen(100, WM_EVENT_KEY, [](const wm_event_t& e) { return e.key.code == 51 && e.key.action == WM_KEY_UP; }),
            1);
  EXPECT_EQ(seen(100, WM_EVENT_WINDOW,
                 [](const wm_event_t& e) {
                   return e.conf.action == WM_WINDOW_CONF && e.conf.width == 300 && e.conf.height == 200;
                 }),
            1);
  EXPECT_EQ(seen(100, WM_EVENT_WINDOW, [](const wm_event_t& e) { return e.conf.action == WM_WINDOW_CLOSE; }), 1);
  GLdouble projection[16] = {};
  wm::gl::glGetDoublev(GL_PROJECTION_MATRIX, projection);
  EXPECT_DOUBLE_EQ(projection[0], 2.0 / 300);
  EXPECT_DOUBLE_EQ(projection[5], 2.0 / 200);
  EXPECT_EQ(wdgHide(set), 0);
}

}  // namespace
