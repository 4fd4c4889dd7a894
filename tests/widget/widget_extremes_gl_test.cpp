// The widget engine at the edges of 32 bits, for real under Xvfb with Mesa:
// every kind with its place and size (and a line's second point, a bar's
// value, an image's aspect, a caption's alignment, a group's member IDs, a
// window's own place and size) at INT32_MIN, -1, 0 and INT32_MAX is loaded,
// shown, drawn and hit by mouse events. In the sanitizer build an overflow on
// any of those paths ends the test; the pictures check that what reaches into
// the window from far outside it ends where the exact sums put it.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "widget_gl_fixture.h"

namespace {

using wdgtest::fontTag;
using wdgtest::GlDialog;
using wdgtest::Rgba;

constexpr int32_t kEdges[] = {INT32_MIN, -1, 0, INT32_MAX};
// Mouse positions the hit tests are tried at, on both axes.
constexpr int32_t kPointer[] = {INT32_MIN, -1, 0, 1, 32, INT32_MAX};

std::string attr(const char* name, int64_t value) {
  return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}

// The 64 x 64 dialog every case draws in: its window ID is 100 (no member
// of a group names it), its clear colour 804000.
std::string dialog(const std::string& body) {
  return "<WINDOW ID=\"100\" X=\"0\" Y=\"0\" WIDTH=\"64\" HEIGHT=\"64\" BGCOLOR=\"804000FF\">" +
         fontTag(1, 12) + body + "</WINDOW>";
}

// The font styles the labels take, one per alignment word (on both axes).
const char* const kAlignments[] = {"none", "top", "bottom", "center", "middle", "left", "right"};
std::string alignmentStyles() {
  std::string s;
  for (int i = 0; i < int(std::size(kAlignments)); ++i)
    s += "<STYLE ID=\"" + std::to_string(10 + i) + "\" FONT-PATH=\"" + wdgtest::kFont +
         "\" FONT-ENCODING=\"ISO-8859-1\" FONT-SIZE=\"12\" TC=\"FFFFFFFF\" BC=\"000000FF\""
         " TEXT-HALIGN=\"" + kAlignments[i] + "\" TEXT-VALIGN=\"" + kAlignments[i] + "\"/>";
  return s;
}

// One kind's table: its widgets over every combination of the edges in its
// four coordinate attributes, then each further attribute set over the
// edges of the first two (the last two at 0, so sizes worked out at show
// come into play).
struct Kind {
  const char* name;
  std::string before;  // tags the widgets refer to
  std::string tag;     // the widget's tag with its attributes but no geometry
  const char* axes[4];
  std::vector<std::string> extras;
  bool reacts;  // takes the mouse: hovered exactly when strictly inside
};

void PrintTo(const Kind& k, std::ostream* out) { *out << k.name; }

std::string grid(const Kind& k, int32_t& count) {
  std::string s = k.before;
  int32_t id = 1000;
  auto add = [&](const std::string& geometry) {
    s += k.tag + attr("ID", id++) + geometry + "/>";
    ++count;
  };
  for (int32_t a : kEdges)
    for (int32_t b : kEdges)
      for (int32_t c : kEdges)
        for (int32_t d : kEdges)
          add(attr(k.axes[0], a) + attr(k.axes[1], b) + attr(k.axes[2], c) + attr(k.axes[3], d));
  for (const std::string& extra : k.extras)
    for (int32_t a : kEdges)
      for (int32_t b : kEdges)
        add(extra + attr(k.axes[0], a) + attr(k.axes[1], b) + attr(k.axes[2], 0) +
            attr(k.axes[3], 0));
  return s;
}

const Kind kKinds[] = {
    {"Button", "", "<BUTTON FONTID=\"1\" TITLE=\"OK\"", {"X", "WIDTH", "Y", "HEIGHT"}, {}, true},
    // The image replaces the sizes at show; a missing one leaves them.
    {"ButtonImage", "", "<BUTTON SRC=\"red.tga\"", {"X", "WIDTH", "Y", "HEIGHT"}, {}, true},
    {"ButtonNoImage", "", "<BUTTON SRC=\"missing.tga\"", {"X", "WIDTH", "Y", "HEIGHT"}, {}, true},
    {"Checkbox", "", "<CHECKBOX FONTID=\"1\" TITLE=\"c\" VALUE=\"1\"", {"X", "WIDTH", "Y", "HEIGHT"},
     {}, true},
    {"Radiobutton", "", "<RADIOBUTTON FONTID=\"1\" TITLE=\"r\" GID=\"-2147483648\"",
     {"X", "WIDTH", "Y", "HEIGHT"}, {}, true},
    {"Progress", alignmentStyles(), "<PROGRESS STYLE=\"10\"", {"X", "WIDTH", "Y", "HEIGHT"},
     {" VALUE=\"1.0\"", " VALUE=\"2.0\"", " VALUE=\"0.000001\"", " VALUE=\"4294967296.5\"",
      " VALUE=\"" + std::string(60, '9') + ".0\""},
     true},
    {"Line", "", "<LINE FGCOLOR=\"00FF00FF\"", {"X", "Y", "X2", "Y2"},
     {" DEPTH=\"3e38\"", " DEPTH=\"0.0001\""}, false},
    {"Image", "", "<IMG SRC=\"red.tga\" FGCOLOR=\"FFFFFFFF\"", {"X", "WIDTH", "Y", "HEIGHT"},
     {" ASPECT=\"1e30\"", " ASPECT=\"-1e30\"", " ASPECT=\"inf\"", " ASPECT=\"nan\""}, true},
    {"Frame", "", "<FRAME", {"X", "WIDTH", "Y", "HEIGHT"},
     {" ASPECT=\"1e30\"", " ASPECT=\"-1e30\"", " ASPECT=\"0.5\""}, false},
};

class GlExtremes : public GlDialog, public ::testing::WithParamInterface<Kind> {
 protected:
  // Every GL error the draws left, in the order they came.
  static std::vector<unsigned> glErrors() {
    std::vector<unsigned> errors;
    for (unsigned e; (e = wm::gl::glGetError()) != GL_NO_ERROR && errors.size() < 16;)
      errors.push_back(e);
    return errors;
  }
};

int32_t gCallbacks = 0;
int32_t countCall(widget_item_p, wm_event_t* ev) {
  if (ev->type == WM_EVENT_MOUSE) ++gCallbacks;
  return 0;
}

wm_event_t mouseEvent(wm_window_t* window, int32_t x, int32_t y) {
  wm_event_t ev{};
  ev.type = WM_EVENT_MOUSE;
  ev.window = window;
  ev.mouse.action = WM_MOUSE_LEFT_DOWN;
  ev.mouse.left = 1;
  ev.mouse.x = x;
  ev.mouse.y = y;
  return ev;
}

// Every kind over the edges: loaded, shown, drawn twice with no GL error,
// hit by mouse events at the edges one widget at a time (hovered exactly
// when strictly inside, as worked out in 64 bits), then through the set and
// through the window system's queue.
TEST_P(GlExtremes, EveryEdgeDrawsAndHits) {
  const Kind& k = GetParam();
  int32_t count = 0;
  SYS_List_p set = load(dialog(grid(k, count)));
  ASSERT_NE(set, nullptr);
  std::vector<widget_item_p> widgets;
  for (widget_item_p w : items(set))
    if (w->id >= 1000) widgets.push_back(w);
  ASSERT_EQ(int32_t(widgets.size()), count);
  ASSERT_EQ(wdgSetCallback(set, countCall), 0);
  ASSERT_EQ(wdgShow(set), 0);
  widget_item_p win = windowOf(set);
  ASSERT_NE(win->window->glContext, 0u);
  glErrors();
  drawAndRead(set);
  EXPECT_EQ(glErrors(), std::vector<unsigned>{});

  for (widget_item_p w : widgets) {
    SCOPED_TRACE(std::string(k.name) + " " + std::to_string(w->x) + "," + std::to_string(w->y) +
                 " " + std::to_string(w->width) + "x" + std::to_string(w->height));
    int32_t hits = 0;
    gCallbacks = 0;
    for (int32_t mx : kPointer)
      for (int32_t my : kPointer) {
        wm_event_t ev = mouseEvent(win->window, mx, my);
        w->kind->event(w, &ev);
        const bool inside = k.reacts && w->x < int64_t(mx) && mx < int64_t(w->x) + w->width &&
                            w->y < int64_t(my) && my < int64_t(w->y) + w->height;
        ASSERT_EQ(w->hover, inside ? 1 : 0) << mx << "," << my;
        if (!inside) continue;
        ++hits;
        if (w->kindId == WDG_IMG) {  // the pointer relative to the image
          EXPECT_EQ(ev.mouse.x, int64_t(mx) - w->x - 1);
          EXPECT_EQ(ev.mouse.y, int64_t(my) - w->y - 1);
        }
      }
    EXPECT_EQ(gCallbacks, hits);
  }

  // Through the set, where an image's rewritten pointer reaches the widgets
  // after it, and through the window system.
  for (int32_t mx : kPointer)
    for (int32_t my : kPointer) {
      wm_event_t ev = mouseEvent(win->window, mx, my);
      widget_wm_event(&ev);
    }
  for (int p : {0, 32, 63}) {
    pushMouse(win, SDL_MOUSEBUTTONDOWN, p, p);
    pushMouse(win, SDL_MOUSEBUTTONUP, p, p);
  }
  EXPECT_EQ(wdgProcess(set), 0);
  glErrors();
  drawAndRead(set);
  EXPECT_EQ(glErrors(), std::vector<unsigned>{});
  EXPECT_EQ(wdgHide(set), 0);
}

// Named by kind in the test list, through PrintTo.
INSTANTIATE_TEST_SUITE_P(Kinds, GlExtremes, ::testing::ValuesIn(kKinds));

bool near(const Rgba& c, int r, int g, int b) {
  return std::abs(c.r - r) <= 8 && std::abs(c.g - g) <= 8 && std::abs(c.b - b) <= 8;
}

// Labels with every alignment at the edges of X and Y; sizes outside what a
// caption bitmap can be leave the label out at load.
TEST_F(GlDialog, LabelsAtTheEdgesDrawAndRefuseSizesNoBitmapHas) {
  std::string body = alignmentStyles();
  int32_t id = 1000, kept = 0;
  for (int i = 0; i < int(std::size(kAlignments)); ++i)
    for (int32_t x : kEdges)
      for (int32_t y : kEdges) {
        body += "<LABEL TITLE=\"Ag\"" + attr("ID", id++) + attr("STYLE", 10 + i) + attr("X", x) +
                attr("Y", y) + " WIDTH=\"40\" HEIGHT=\"16\"/>";
        ++kept;
      }
  const int32_t firstRefused = id;
  for (int32_t w : kEdges)
    for (int32_t h : kEdges)
      body += "<LABEL TITLE=\"Ag\" STYLE=\"10\"" + attr("ID", id++) + attr("WIDTH", w) +
              attr("HEIGHT", h) + "/>";
  SYS_List_p set = load(dialog(body));
  ASSERT_NE(set, nullptr);
  int32_t labels = 0;
  for (widget_item_p w : items(set))
    if (w->kindId == WDG_LABEL) {
      EXPECT_LT(w->id, firstRefused);
      ++labels;
    }
  EXPECT_EQ(labels, kept);
  ASSERT_EQ(wdgShow(set), 0);
  while (wm::gl::glGetError() != GL_NO_ERROR) {}
  drawAndRead(set);
  EXPECT_EQ(wm::gl::glGetError(), unsigned(GL_NO_ERROR));
  // All of them stand outside the window or at its top-left corner, whose
  // caption is drawn; the rest of the window keeps its clear colour.
  EXPECT_TRUE(near(at(50, 50), 0x80, 0x40, 0));
}

// What reaches into the window from 2^31 pixels away ends where the exact
// sum puts it (x + width = 47, or y + height = 47), edge pixel included.
TEST_F(GlDialog, WidgetsFromFarOutsideEndWhereTheirSizeTakesThem) {
  struct Probe { int x, y, r, g, b; };
  struct Case { const char* name; std::string body; std::vector<Probe> probes; };
  const std::string style =
      "<STYLE ID=\"2\" BAC=\"FFFFFFFF\" BRC=\"FFFF00FF\" BBC=\"FF00FFFF\" BC=\"0000FFFF\"/>";
  const std::string fromLeft = " X=\"-2147483600\" WIDTH=\"2147483647\" Y=\"10\" HEIGHT=\"20\"";
  const Case cases[] = {
      {"frame from the left", style + "<FRAME STYLE=\"2\"" + fromLeft + "/>",
       {{45, 20, 0, 0, 255}, {46, 20, 255, 255, 0}, {47, 20, 0x80, 0x40, 0},
        {20, 29, 255, 0, 255}, {20, 30, 0x80, 0x40, 0}}},
      {"frame from above",
       style + "<FRAME STYLE=\"2\" X=\"10\" WIDTH=\"20\" Y=\"-2147483600\" HEIGHT=\"2147483647\"/>",
       {{20, 45, 0, 0, 255}, {20, 46, 255, 0, 255}, {20, 47, 0x80, 0x40, 0},
        {29, 20, 255, 255, 0}, {30, 20, 0x80, 0x40, 0}}},
      {"button from the left", "<BUTTON TITLE=\"\"" + fromLeft + "/>",
       {{45, 20, 0x33, 0x40, 0x51}, {46, 20, 0, 0, 0}, {47, 20, 0x80, 0x40, 0}}},
      {"full bar from the left",
       "<PROGRESS FGCOLOR=\"00FF00FF\" VALUE=\"2.0\"" + fromLeft + "/>",
       {{45, 20, 0, 255, 0}, {46, 20, 0, 0, 0}, {47, 20, 0x80, 0x40, 0}}},
      {"image from the left", "<IMG SRC=\"red.tga\" FGCOLOR=\"FFFFFFFF\"" + fromLeft + "/>",
       {{46, 20, 255, 0, 0}, {47, 20, 0x80, 0x40, 0}}},
      {"lines from far outside",
       "<LINE FGCOLOR=\"00FF00FF\" DEPTH=\"4\" X=\"-2147483648\" Y=\"50\" X2=\"2147483647\""
       " Y2=\"50\"/>"
       "<LINE FGCOLOR=\"00FF00FF\" DEPTH=\"4\" X=\"55\" Y=\"-2147483648\" X2=\"55\""
       " Y2=\"2147483647\"/>"
       "<LINE FGCOLOR=\"00FF00FF\" DEPTH=\"4\" X=\"-2147483648\" Y=\"-2147483648\" X2=\"40\""
       " Y2=\"40\"/>",
       {{5, 50, 0, 255, 0}, {30, 50, 0, 255, 0}, {55, 5, 0, 255, 0}, {55, 30, 0, 255, 0},
        {10, 10, 0, 255, 0}, {30, 30, 0, 255, 0}, {44, 44, 0x80, 0x40, 0}, {30, 20, 0x80, 0x40, 0}}},
      {"every kind beyond the corners",
       "<FRAME X=\"2147483647\" Y=\"2147483647\" WIDTH=\"2147483647\" HEIGHT=\"2147483647\"/>"
       "<FRAME X=\"-2147483648\" Y=\"-2147483648\" WIDTH=\"2147483647\" HEIGHT=\"2147483647\"/>"
       "<BUTTON FONTID=\"1\" TITLE=\"B\" X=\"-2147483648\" Y=\"-2147483648\" WIDTH=\"2147483647\""
       " HEIGHT=\"2147483647\"/>"
       "<CHECKBOX FONTID=\"1\" TITLE=\"C\" VALUE=\"1\" X=\"2147483647\" Y=\"-2147483648\"/>"
       "<PROGRESS VALUE=\"2.0\" X=\"-2147483648\" Y=\"2147483647\" WIDTH=\"2147483647\"/>"
       "<IMG SRC=\"red.tga\" FGCOLOR=\"FFFFFFFF\" X=\"-2147483648\" Y=\"-2147483648\""
       " WIDTH=\"2147483647\" HEIGHT=\"2147483647\"/>"
       "<LINE X=\"2147483647\" Y=\"2147483647\" X2=\"2147483647\" Y2=\"-2147483648\"/>",
       {{0, 0, 0x80, 0x40, 0}, {63, 0, 0x80, 0x40, 0}, {0, 63, 0x80, 0x40, 0},
        {63, 63, 0x80, 0x40, 0}, {32, 32, 0x80, 0x40, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SYS_List_p set = load(dialog(c.body));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(wdgShow(set), 0);
    drawAndRead(set);
    for (const Probe& p : c.probes) {
      const Rgba got = at(p.x, p.y);
      EXPECT_TRUE(near(got, p.r, p.g, p.b))
          << p.x << "," << p.y << ": " << got.r << " " << got.g << " " << got.b;
    }
    unload(set);
  }
}

// A group at the edges hides, shows, disables and enables members that stand
// at the edges and reach into the window.
TEST_F(GlDialog, GroupAtTheEdgesSwitchesItsMembers) {
  SYS_List_p set = load(dialog(
      "<FRAME ID=\"-2147483648\" X=\"-2147483600\" WIDTH=\"2147483647\" Y=\"0\" HEIGHT=\"64\"/>"
      "<BUTTON ID=\"2147483647\" TITLE=\"\" X=\"0\" WIDTH=\"64\" Y=\"-2147483600\""
      " HEIGHT=\"2147483647\"/>"
      "<BUTTON ID=\"-1\" TITLE=\"\" X=\"2147483647\" WIDTH=\"2147483647\" Y=\"0\" HEIGHT=\"64\"/>"
      "<GROUP ID=\"5\" WID=\"-2147483648\" WID=\"2147483647\" WID=\"-1\" WID=\"0\""
      " X=\"-2147483648\" Y=\"2147483647\" WIDTH=\"-2147483648\" HEIGHT=\"2147483647\"/>"));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(wdgSetCallback(set, countCall), 0);
  ASSERT_EQ(wdgShow(set), 0);
  widget_item_p win = windowOf(set);
  widget_item_p group = wdgGetById(set, 5), button = wdgGetById(set, INT32_MAX);
  ASSERT_TRUE(group && button);
  drawAndRead(set);
  EXPECT_FALSE(near(at(20, 20), 0x80, 0x40, 0));
  EXPECT_TRUE(near(at(60, 60), 0x80, 0x40, 0));

  auto click = [&](int32_t x, int32_t y) {
    gCallbacks = 0;
    wm_event_t ev = mouseEvent(win->window, x, y);
    widget_wm_event(&ev);
  };
  click(20, 20);
  EXPECT_EQ(button->pressed, 1);
  EXPECT_EQ(gCallbacks, 2);  // the window and the button
  click(INT32_MAX, INT32_MAX);
  EXPECT_EQ(button->pressed, 0);
  EXPECT_EQ(gCallbacks, 1);
  ASSERT_EQ(wdgDisable(group), 0);
  EXPECT_EQ(wdgGetById(set, -1)->disabled, 1);
  click(20, 20);
  EXPECT_EQ(button->pressed, 0);
  EXPECT_EQ(gCallbacks, 1);
  ASSERT_EQ(wdgEnable(group), 0);
  click(20, 20);
  EXPECT_EQ(button->pressed, 1);

  ASSERT_EQ(wdgHideItem(group), 0);
  drawAndRead(set);
  EXPECT_TRUE(near(at(20, 20), 0x80, 0x40, 0));
  ASSERT_EQ(wdgShowItem(group), 0);
  drawAndRead(set);
  EXPECT_FALSE(near(at(20, 20), 0x80, 0x40, 0));
}

// The window itself at the edges: the window manager gets its place and size
// as they are written (or centred), the viewport a size GL takes, and
// drawing leaves no GL error whether or not a native window could be made.
TEST_F(GlDialog, WindowAtTheEdgesDrawsWithoutGlErrors) {
  std::vector<std::string> variants;
  for (const char* name : {"X", "Y", "WIDTH", "HEIGHT"})
    for (int32_t v : kEdges) variants.push_back(attr(name, v));
  variants.push_back(attr("X", INT32_MIN) + attr("Y", INT32_MIN) + attr("WIDTH", INT32_MIN) +
                     attr("HEIGHT", INT32_MIN));
  variants.push_back(attr("X", INT32_MAX) + attr("Y", INT32_MAX) + attr("WIDTH", INT32_MAX) +
                     attr("HEIGHT", INT32_MAX));
  for (const std::string& v : variants) {
    SCOPED_TRACE(v);
    SYS_List_p set = load("<WINDOW ID=\"100\" BGCOLOR=\"804000FF\"" + v + ">" +
                          "<FRAME X=\"-2147483648\" Y=\"-2147483648\" WIDTH=\"2147483647\""
                          " HEIGHT=\"2147483647\"/></WINDOW>");
    ASSERT_NE(set, nullptr);
    widget_item_p win = windowOf(set);
    ASSERT_NE(win->window, nullptr);
    EXPECT_EQ(win->window->x, win->x);
    EXPECT_EQ(win->window->y, win->y);
    EXPECT_EQ(win->window->width, win->width);
    EXPECT_EQ(win->window->height, win->height);
    ASSERT_EQ(wdgSetCallback(set, countCall), 0);
    ASSERT_EQ(wdgShow(set), 0);
    if (win->window->glContext) {
      wmMakeCurrent(win->window);
      while (wm::gl::glGetError() != GL_NO_ERROR) {}
      ASSERT_EQ(wdgDraw(set), 0);
      EXPECT_EQ(wm::gl::glGetError(), unsigned(GL_NO_ERROR));
      int32_t viewport[4] = {};
      wm::gl::glGetIntegerv(GL_VIEWPORT, viewport);
      int32_t limits[2] = {};
      wm::gl::glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limits);
      EXPECT_EQ(viewport[2], std::clamp(win->width, 0, limits[0]));
      EXPECT_EQ(viewport[3], std::clamp(win->height, 0, limits[1]));
    }
    gCallbacks = 0;
    wm_event_t ev = mouseEvent(win->window, INT32_MIN, INT32_MAX);
    widget_wm_event(&ev);
    EXPECT_EQ(gCallbacks, 1);  // the window passes every mouse event on
    EXPECT_EQ(wdgHide(set), 0);
    unload(set);
  }
}

}  // namespace
