// The widget engine with no display: the attribute value forms, strict and
// lenient parsing, handles and lookups, and the dispatch of window-manager
// events to every kind (on the video layer's fake backend).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <memory>

#include "fr/internal.h"
#include "platform/video/fake.h"
#include "widget_fixture.h"
#include "wm/internal.h"

namespace {

using wdgtest::fontTag;

// Each test runs against a fresh fake backend. SetUp installs it before resetting the window
// manager and starting the engine; TearDown goes the other way, so whatever the engine closes
// still meets the fake backend before the real one returns.
class Parse : public wdgtest::Engine {
 protected:
  void SetUp() override {
    // setBackend hands back the backend it replaces, and old_ owns that one until TearDown returns
    // it.
    old_ = vid::setBackend(std::make_unique<vid::FakeBackend>());
    wm::testing::reset();
    dmInit();
    Engine::SetUp();
  }
  void TearDown() override {
    Engine::TearDown();
    wm::testing::reset();
    vid::setBackend(std::move(old_));
  }
  std::unique_ptr<vid::Backend> old_;
};

// A mouse event as the window manager delivers it to the set's window.
wm_event_t mouseAt(SYS_List_p set, int32_t x, int32_t y, int32_t left, int32_t action = 0) {
  wm_event_t ev{};
  ev.type = WM_EVENT_MOUSE;
  // The cast takes the set's first item for its window, so this helper suits only sets whose text
  // starts with a WINDOW.
  ev.window = static_cast<widget_item_p>(set->data)->window;
  ev.mouse.action = action;
  // left is the held state and action is what just happened. They are set separately because a
  // drag has left at 1 with no press action.
  ev.mouse.left = left;
  ev.mouse.x = x;
  ev.mouse.y = y;
  return ev;
}

// The call goes straight to the window's callback, past the event queue. The event is passed by
// value, so a widget that rewrites its coordinates changes this copy and not the caller's event.
void deliver(wm_event_t ev) { ev.window->callback(&ev); }

// One step of an 8-bit colour is 1/255, about 0.0039, so a tolerance of 1e-6 forgives rounding but
// not a wrong byte.
bool near(float a, float b) { return std::fabs(a - b) < 1e-6f; }

TEST_F(Parse, ColourNumberAndTextForms) {
  SYS_List_p set = load(
      "<WINDOW WIDTH=\"300\" HEIGHT=\"200\" TITLE=\"Setup\"/>"
      "<FRAME ID=\"1\" X=\" 12xyz\" Y=\"-7\" WIDTH=\"\" BGCOLOR=\"334051FF\" FGCOLOR=\"FF\""
      " OCOLOR=\"0x10203040\" ASPECT=\"0.75\" NAME=\"frame one\"/>");
  ASSERT_NE(set, nullptr);
  widget_item_p f = wdgGetById(set, 1);
  ASSERT_NE(f, nullptr);
  // Number parsing skips the leading space and stops at the first character that is no digit, so "
  // 12xyz" gives 12; the empty WIDTH gives 0.
  EXPECT_EQ(f->x, 12);
  EXPECT_EQ(f->y, -7);
  EXPECT_EQ(f->width, 0);
  // 334051FF splits into the bytes 33, 40, 51 and FF, which are 51, 64, 81 and 255.
  const wdgColor& bg = f->style.bgColor;
  EXPECT_TRUE(near(bg.r, 51 / 255.0f) && near(bg.g, 64 / 255.0f) && near(bg.b, 81 / 255.0f) &&
              near(bg.a, 1.0f));
  // A short value is read as one hexadecimal number: "FF" is 000000FF, which sets the alpha and
  // leaves the three colours at 0.
  const wdgColor& fg = f->style.fgColor;
  EXPECT_TRUE(fg.r == 0 && fg.g == 0 && fg.b == 0 && near(fg.a, 1.0f));
  // A 0x prefix is accepted; 10 and 40 in hexadecimal are 16 and 64.
  EXPECT_TRUE(near(f->style.overColor.r, 16 / 255.0f) && near(f->style.overColor.a, 64 / 255.0f));
  EXPECT_FLOAT_EQ(f->aspect, 0.75f);
  EXPECT_STREQ(f->name, "frame one");
  EXPECT_STREQ(static_cast<widget_item_p>(set->data)->title, "Setup");
}

// VALUE is stored in one of three forms, chosen by its characters. Digits alone give an integer,
// digits with a dot a float, and another character such as the minus or the e makes it text.
// "1.2.3" counts as a float and is read up to the second dot; an empty value sets none of the
// three.
TEST_F(Parse, ValueForms) {
  struct Case { const char* value; int32_t i; float f; const char* text; };
  const Case cases[] = {
      {"0.5", 0, 0.5f, nullptr}, {"12", 12, 0, nullptr}, {"-1", 0, 0, "-1"},
      {"1e3", 0, 0, "1e3"},      {"", 0, 0, nullptr},    {"1.2.3", 0, 1.2f, nullptr},
  };
  for (const Case& c : cases) {
    SYS_List_p set = load(std::string("<WINDOW/><PROGRESS ID=\"5\" VALUE=\"") + c.value + "\"/>");
    ASSERT_NE(set, nullptr);
    widget_item_p p = wdgGetById(set, 5);
    ASSERT_NE(p, nullptr) << c.value;
    EXPECT_EQ(wdgGetValueInt(p), c.i) << c.value;
    EXPECT_FLOAT_EQ(wdgGetValueFloat(p), c.f) << c.value;
    // A null string means that the value wasn't kept as text, which tells "12" apart from "1e3".
    if (c.text) EXPECT_STREQ(wdgGetValueStr(p), c.text);
    else EXPECT_EQ(wdgGetValueStr(p), nullptr);
    unload(set);
  }
  // With no widget the number getters return -1 and the string getter returns null; the integer
  // getter is seen to set error 10.
  EXPECT_EQ(wdgGetValueInt(nullptr), -1);
  EXPECT_EQ(errGetLastError(), 10);
  EXPECT_EQ(wdgGetValueFloat(nullptr), -1.0f);
  EXPECT_EQ(wdgGetValueStr(nullptr), nullptr);
}

TEST_F(Parse, WordForms) {
  // In each row, error 0 means the word was accepted. Alignments "none" and "up" both return -1,
  // and only the error code 10 tells the valid word from the unknown one.
  struct Case { int32_t (*fn)(const char*); const char* text; int32_t value; int32_t error; };
  const Case cases[] = {
      {wdgParamBool, "TRUE", 1, 0},         {wdgParamBool, "Yes", 1, 0},
      {wdgParamBool, "on", 1, 0},           {wdgParamBool, "enable", 1, 0},
      {wdgParamBool, "1", 1, 0},            {wdgParamBool, "01", 0, 0},
      {wdgParamBool, "no", 0, 0},           {wdgParamEncoding, "unicode", 30, 0},
      {wdgParamEncoding, "UTF8", 20, 0},    {wdgParamEncoding, "iso-8859-1", 1, 0},
      {wdgParamEncoding, "ISO88592", 2, 0}, {wdgParamEncoding, "latin1", -1, 10},
      {wdgParamAlign, "none", -1, 0},       {wdgParamAlign, "TOP", 3, 0},
      {wdgParamAlign, "bottom", 4, 0},      {wdgParamAlign, "Center", 2, 0},
      {wdgParamAlign, "middle", 2, 0},      {wdgParamAlign, "left", 0, 0},
      {wdgParamAlign, "right", 1, 0},       {wdgParamAlign, "up", -1, 10},
  };
  for (const Case& c : cases) {
    // The last error outlives a successful call, so it is cleared for each row; otherwise the 10
    // left by "latin1" would show up in the row after it.
    errClear();
    EXPECT_EQ(c.fn(c.text), c.value) << c.text;
    EXPECT_EQ(errGetLastError(), c.error) << c.text;
  }
  // The lookup ignores case and returns the position in the given table. BAC is accepted by a
  // STYLE tag but isn't among the common names, so here it gives -1.
  EXPECT_EQ(wdgParamIndex(widget::kCommonParams, "fontName"), 25);
  EXPECT_EQ(wdgParamIndex(widget::kStyleParams, "font-path"), 14);
  EXPECT_EQ(wdgParamIndex(widget::kCommonParams, "BAC"), -1);
  EXPECT_EQ(errGetLastError(), 10);

  SYS_List_p set = load(
      "<WINDOW/><IMG ID=\"1\" SRC=\"a.png\" BGFILTER=\"MIPMAP_LINEAR\"/>"
      "<IMG ID=\"2\" SRC=\"a.png\" BGFILTER=\"cubic\"/><IMG ID=\"3\" SRC=\"a.png\" BGFILTER=\"nearest\"/>");
  // An unknown filter name isn't an error that drops the widget: "cubic" leaves image 2 in the set
  // with filter 1.
  EXPECT_EQ(wdgGetById(set, 1)->bgFilter, 3);
  EXPECT_EQ(wdgGetById(set, 2)->bgFilter, 1);
  EXPECT_EQ(wdgGetById(set, 3)->bgFilter, 0);
}

// Tag and attribute names match in any case. An unknown attribute costs a BUTTON its place in the
// set, while a STYLE logs nothing fatal and goes on to read the BC that follows.
TEST_F(Parse, UnknownAttributeDropsTheWidgetButNotAStyle) {
  SYS_List_p set = load(
      "<window width=\"200\" height=\"100\"/>"
      "<Button id=\"1\" title=\"A\" GCOLOR=\"FF0000FF\"/>"
      "<BUTTON ID=\"2\" TITLE=\"B\" Wobble=\"3\"/>"
      "<button ID=\"3\" tItLe=\"C\"/>"
      "<STYLE ID=\"4\" GCOLOR=\"FF0000FF\" Wobble=\"1\" BC=\"112233FF\"/>"
      "<UNKNOWN ID=\"9\"/>");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(wdgGetById(set, 1), nullptr);
  EXPECT_EQ(wdgGetById(set, 2), nullptr);
  ASSERT_NE(wdgGetById(set, 3), nullptr);
  EXPECT_EQ(wdgGetById(set, 3)->kindId, WDG_BUTTON);
  widget_item_p style = wdgGetById(set, 4);
  ASSERT_NE(style, nullptr);
  EXPECT_TRUE(near(style->style.bgColor.r, 0x11 / 255.0f));
  // The three flags add up to 3 when each is 1, so the unknown attributes before BC haven't
  // disturbed them.
  EXPECT_EQ(style->style.background + style->style.border + style->style.onMouse, 3);
  EXPECT_EQ(wdgGetById(set, 9), nullptr);
  // What remains is the window, button 3 and the style; the unknown tag adds no item.
  EXPECT_EQ(items(set).size(), 3u);
  const std::string text = log();
  EXPECT_NE(text.find("  ! unknown parameter: GCOLOR(FF0000FF)"), std::string::npos);
  EXPECT_NE(text.find("  ! error in initialization: BUTTON"), std::string::npos);
}

TEST_F(Parse, StyleIsCopiedWholeAndOnlyFromAStyle) {
  // Attributes take effect in the order they are written. Label 11 has FGCOLOR before STYLE and
  // COLOR after it, so the copied style overwrites the first and is overwritten by the second.
  // Label 12 names a label and frame 13 names nothing, and both are dropped.
  SYS_List_p set = load(
      "<WINDOW/>" + fontTag(7) +
      "<STYLE ID=\"10\" BAC=\"01020304\" BTC=\"0A0B0C0D\" FC=\"FF0000FF\" TC=\"00FF00FF\""
      " BACKGROUND=\"no\" FONT-SIZE=\"18\" FONT-BOLD=\"yes\"/>"
      "<LABEL ID=\"11\" FGCOLOR=\"0000FFFF\" STYLE=\"10\" COLOR=\"123456FF\"/>"
      "<LABEL ID=\"12\" STYLE=\"11\"/>"
      "<FRAME ID=\"13\" STYLE=\"99\"/>");
  ASSERT_NE(set, nullptr);
  widget_item_p style = wdgGetById(set, 10);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->style.background, 0);
  EXPECT_EQ(style->style.fontSize, 18);
  EXPECT_EQ(style->style.fontBold, 0);  // an integer, not a boolean word
  // BAC gives the left border its colour (01 is 1/255), while the BTC written after it replaces
  // the top one (0A is 10/255).
  EXPECT_TRUE(near(style->style.borderLeftColor.r, 1 / 255.0f));
  EXPECT_TRUE(near(style->style.borderTopColor.r, 10 / 255.0f));
  widget_item_p label = wdgGetById(set, 11);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(near(label->style.fgColor.r, 1.0f) && label->style.fgColor.b == 0);  // STYLE won
  EXPECT_TRUE(near(label->style.textColor.r, 0x12 / 255.0f));                      // COLOR after it
  EXPECT_EQ(label->style.border, 1);
  EXPECT_EQ(wdgGetById(set, 12), nullptr);
  EXPECT_EQ(wdgGetById(set, 13), nullptr);
  EXPECT_NE(log().find("  ! requested item isn't style."), std::string::npos);
}

TEST_F(Parse, FontsAreFoundOnlyAmongEarlierWidgets) {
  // Label 1 comes before FONT 5 and can't find it, though label 2 with the same FONTID can. Button
  // 3 names a font that doesn't exist at all.
  SYS_List_p set = load(
      "<WINDOW/><LABEL ID=\"1\" FONTID=\"5\" TITLE=\"early\"/>" + fontTag(5) +
      "<LABEL ID=\"2\" FONTID=\"5\" TITLE=\"late\" COLOR=\"FFFFFFFF\"/>"
      "<BUTTON ID=\"3\" FONTID=\"6\" TITLE=\"none\"/>"
      "<STYLE ID=\"4\" FONT-PATH=\"" + std::string(wdgtest::kFont) + "\"/>");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(wdgGetById(set, 1), nullptr);
  widget_item_p late = wdgGetById(set, 2);
  ASSERT_NE(late, nullptr);
  widget_item_p font = wdgGetById(set, 5);
  ASSERT_NE(font->style.font, nullptr);
  // The label holds the FONT's own pointer, not a copy, so the font object has to outlive the
  // labels that use it.
  EXPECT_EQ(late->style.font, font->style.font);
  EXPECT_NE(font->style.font->face, nullptr);
  // The name is built from the handle, not from the ID or the title, so labels of one set with
  // equal captions still get different names.
  EXPECT_STREQ(late->name, ("label-" + std::to_string(late->handle)).c_str());
  EXPECT_EQ(wdgGetById(set, 3), nullptr);
  EXPECT_EQ(wdgGetById(set, 4), nullptr);  // no encoding: the font is refused
  const std::string text = log();
  EXPECT_NE(text.find("  ! font id not found."), std::string::npos);
  EXPECT_NE(text.find("  ! requested font do not be there."), std::string::npos);
  EXPECT_NE(text.find("  ! not enough memory for font."), std::string::npos);
}

// A FONT may ask for any size, and keeps it. At a size FreeType refuses, the
// label that uses the font shows its background alone and the renderer logs
// why; at a negative size its caption is drawn at FreeType's smallest size,
// as at size 1.
TEST_F(Parse, FontSizesFreeTypeRefusesLeaveTheCaptionUndrawn) {
  fr::gDebug = true;  // the renderer's lines go to the log too (ftInit resets it)
  // The label of a set shown with a FONT of this size.
  const auto shown = [&](int32_t size, const char* title) -> widget_item_p {
    // WINDOW and label are the same for each call apart from font size and title, so the bitmaps
    // can be compared byte for byte.
    SYS_List_p set = load("<WINDOW/>" + fontTag(5, size) + "<LABEL ID=\"2\" FONTID=\"5\" TITLE=\"" +
                          title + "\" COLOR=\"FFFFFFFF\"/>");
    if (!set) return nullptr;
    // The requested size is stored as given, even one that can't be rendered.
    EXPECT_EQ(wdgGetById(set, 5)->style.font->size, size);
    wdgShow(set);
    return wdgGetById(set, 2);
  };
  // The copy takes all bytes of the label's first image, so equality covers the background as well
  // as the text.
  const auto caption = [](widget_item_p label) {
    const auto* p = static_cast<const uint8_t*>(label->bitmap->image[0]);
    return std::vector<uint8_t>(p, p + label->bitmap->imagesize[0]);
  };
  // An empty title gives the bare background to compare with, and size 1 gives the smallest
  // caption.
  widget_item_p background = shown(14, ""), smallest = shown(1, "late"),
                refused = shown(INT32_MAX, "late"), negative = shown(-INT32_MAX, "late");
  ASSERT_TRUE(background && smallest && refused && negative);
  // This has to hold first: if size 1 drew nothing, the comparisons after it couldn't tell a drawn
  // caption from a missing one.
  ASSERT_NE(caption(smallest), caption(background));
  EXPECT_EQ(caption(refused), caption(background));
  EXPECT_EQ(refused->textWidth, 0);
  EXPECT_EQ(refused->textHeight, 0);
  EXPECT_EQ(caption(negative), caption(smallest));
  EXPECT_EQ(negative->textHeight, smallest->textHeight);
  const std::string text = log();
  EXPECT_NE(text.find("[fr][ttf][fr/ttf.cpp:"), std::string::npos);
  EXPECT_NE(
      text.find(":FR_Render()]  ! FreeType refuses font size 2147483647 (error 0x17): text not drawn."),
      std::string::npos)
      << text;
}

TEST_F(Parse, HandlesNumberEachLoadFromTheNextBase) {
  const std::string xml = "<WINDOW/><FRAME/><BUTTON BAD=\"1\"/><FRAME/>";
  SYS_List_p a = load(xml);
  SYS_List_p b = load(xml);
  ASSERT_TRUE(a && b);
  auto ia = items(a), ib = items(b);
  ASSERT_EQ(ia.size(), 3u);
  // The second load starts one above the first load's base, not after its last handle. With a base
  // of 100 the first set holds 100, 101 and 103, and the second starts at 101, so a handle
  // identifies a widget only within its own set.
  EXPECT_EQ(ib[0]->handle, ia[0]->handle + 1);
  EXPECT_EQ(ia[1]->handle, ia[0]->handle + 1);
  EXPECT_EQ(ia[2]->handle, ia[0]->handle + 3);  // the dropped BUTTON took a number
  EXPECT_GT(ia[0]->handle, 100000000);
}

TEST_F(Parse, LookupsAndSetShape) {
  // The FRAME comes before any WINDOW, and the second WINDOW checks that the set keeps the first
  // one as its window.
  SYS_List_p set = load("<FRAME ID=\"1\"/><WINDOW ID=\"2\"/><LINE ID=\"3\"/><WINDOW ID=\"4\"/>");
  ASSERT_NE(set, nullptr);
  auto v = items(set);
  ASSERT_EQ(v.size(), 4u);
  // Item 0 is the head of the list, so it has no setHead, and no window existed yet when it was
  // read.
  EXPECT_EQ(v[0]->setWindow, nullptr);
  EXPECT_EQ(v[0]->setHead, nullptr);
  EXPECT_EQ(v[2]->setWindow, v[1]->window);
  EXPECT_EQ(v[3]->setWindow, v[1]->window);
  EXPECT_EQ(v[2]->setHead, set);
  // The window manager's user data leads from a window back to its set. It is stored on the set's
  // first window; the second has 0.
  EXPECT_EQ(reinterpret_cast<SYS_List_p>(wmOptions(v[1]->window, WM_OPT_GET_USERDATA, 0)), set);
  EXPECT_EQ(wmOptions(v[3]->window, WM_OPT_GET_USERDATA, 0), 0);
  // A search by type returns the first match in document order; a miss returns null and sets error
  // 14, as a miss by ID does.
  EXPECT_EQ(wdgGetByType(set, WDG_WINDOW), v[1]);
  EXPECT_EQ(wdgGetByType(set, WDG_PROGRESS), nullptr);
  EXPECT_EQ(errGetLastError(), 14);
  EXPECT_EQ(wdgGetById(set, 77), nullptr);
  EXPECT_EQ(errGetLastError(), 14);
  EXPECT_EQ(wdgSetCallback(set, nullptr), -1);
  EXPECT_EQ(errGetLastError(), 10);

  // A set with no WINDOW is still returned, so the error code is the one sign that nothing was
  // registered.
  EXPECT_NE(load("<FRAME/>"), nullptr);
  EXPECT_EQ(errGetLastError(), 14);  // no WINDOW to register with
  EXPECT_EQ(wdgLoad(WDG_SOURCE_TEXT, nullptr), nullptr);
  EXPECT_EQ(wdgUnload(nullptr), -1);
}

TEST_F(Parse, WindowIsCentredOnTheDesktop) {
  SYS_List_p set = load("<WINDOW WIDTH=\"640\" HEIGHT=\"480\" RESIZEABLE=\"yes\" TITLE=\"T\"/>"
                        "<WINDOW X=\"5\" Y=\"6\" TITLE=\"U\"/>");
  ASSERT_NE(set, nullptr);
  auto v = items(set);
  // On a desktop of 1920 by 1080 the position is (1920 - 640) / 2 = 640 and (1080 - 480) / 2 =
  // 300.
  EXPECT_EQ(v[0]->x, 640);
  EXPECT_EQ(v[0]->y, 300);
  EXPECT_EQ(v[0]->window->x, 640);
  EXPECT_EQ(v[0]->window->resizable, 1);
  EXPECT_STREQ(v[0]->window->title, "T");
  // A given X and Y are kept and not replaced by the centred position; the missing WIDTH comes out
  // as 640.
  EXPECT_EQ(v[1]->window->x, 5);
  EXPECT_EQ(v[1]->width, 640);
}

TEST_F(Parse, WindowIsCentredForEverySize) {
  // On the 1920 x 1080 desktop; (desktop - size) / 2 truncates toward zero.
  struct Case { int32_t width, height, x, y; };
  // The difference can leave the 32-bit range although its half fits: 1920 - INT32_MIN is
  // 2147485568, and half of it is 1073742784. The subtraction therefore needs a wider type. For
  // INT32_MAX, 1920 - 2147483647 is -2147481727, whose half loses its fraction toward zero and
  // gives -1073740863.
  const Case cases[] = {
      {INT32_MIN, 480, 1073742784, 300},        {INT32_MAX, 480, -1073740863, 300},
      {640, INT32_MIN, 640, 1073742364},        {640, INT32_MAX, 640, -1073741283},
      {INT32_MIN, INT32_MAX, 1073742784, -1073741283}, {-1, 0, 960, 540},
  };
  for (const Case& c : cases) {
    const std::string width = std::to_string(c.width), height = std::to_string(c.height);
    SCOPED_TRACE(width + " x " + height);
    SYS_List_p set =
        load("<WINDOW WIDTH=\"" + width + "\" HEIGHT=\"" + height + "\">\n</WINDOW>\n");
    ASSERT_NE(set, nullptr);
    const widget_item_p w = items(set)[0];
    EXPECT_EQ(w->x, c.x);
    EXPECT_EQ(w->y, c.y);
    ASSERT_NE(w->window, nullptr);
    EXPECT_EQ(w->window->x, c.x);
    EXPECT_EQ(w->window->y, c.y);
    // The size reaches the window unchanged, negative or huge; only the position is computed from
    // it.
    EXPECT_EQ(w->window->width, c.width);
    EXPECT_EQ(w->window->height, c.height);
    unload(set);
  }
}

// The application's callback: which widget saw which event, with the state
// it had then.
struct Seen {
  int32_t id, type, value, x, y;
};
std::vector<Seen> gSeen;
int32_t record(widget_item_p w, wm_event_t* ev) {
  // The coordinates are read from the mouse part whatever the event type, so x and y mean
  // something for mouse events alone.
  gSeen.push_back({w->id, ev->type, w->valueInt, ev->mouse.x, ev->mouse.y});
  return 0;
}

// The box reacts to the held state, not to the press action, so a drag across it toggles it again,
// and a release with left at 0 changes nothing.
TEST_F(Parse, CheckboxTogglesOnEveryHeldEventInside) {
  SYS_List_p set = load("<WINDOW WIDTH=\"200\" HEIGHT=\"100\"/><CHECKBOX ID=\"8\" X=\"10\" Y=\"10\""
                        " WIDTH=\"100\" HEIGHT=\"20\" TITLE=\"c\"/>");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(wdgSetCallback(set, record), 0);
  widget_item_p box = wdgGetById(set, 8);
  // The set is never passed to wdgShow here, so the test marks the items visible itself.
  for (widget_item_p w : items(set)) w->visible = 1;
  gSeen.clear();
  deliver(mouseAt(set, 50, 20, 1, WM_MOUSE_LEFT_DOWN));
  EXPECT_EQ(box->valueInt, 1);
  deliver(mouseAt(set, 50, 20, 0, WM_MOUSE_LEFT_UP));
  EXPECT_EQ(box->valueInt, 1);
  deliver(mouseAt(set, 60, 21, 1));  // dragged while held
  EXPECT_EQ(box->valueInt, 0);
  // The box starts at x 10, and a point exactly on that edge doesn't count as inside. The hover
  // flag goes back to 0 with it.
  deliver(mouseAt(set, 10, 20, 1));  // on the edge: outside
  EXPECT_EQ(box->valueInt, 0);
  EXPECT_EQ(box->hover, 0);
  // The window sees every event, the box those inside, after its change.
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const Seen& s : gSeen) got.push_back({s.id, s.value});
  // The window has no ID and reports 0. Press, release and drag each give a window entry and a box
  // entry, with the box at 1, 1 and 0; the event on the edge gives the window entry alone.
  const std::vector<std::pair<int32_t, int32_t>> want = {{0, 0}, {8, 1}, {0, 0}, {8, 1}, {0, 0}, {8, 0}, {0, 0}};
  EXPECT_EQ(got, want);

  wdgDisable(box);
  gSeen.clear();
  deliver(mouseAt(set, 50, 20, 1));
  // A disabled box neither toggles nor hovers nor calls back, and its value survives until it is
  // enabled again.
  EXPECT_EQ(box->valueInt, 0);
  EXPECT_EQ(box->hover, 0);
  EXPECT_EQ(gSeen.size(), 1u);  // the window only
  wdgEnable(box);
  deliver(mouseAt(set, 50, 20, 1));
  EXPECT_EQ(box->valueInt, 1);
}

TEST_F(Parse, RadioButtonsKeepOneSetPerGroup) {
  SYS_List_p set = load(
      "<WINDOW WIDTH=\"300\" HEIGHT=\"300\"/>"
      "<RADIOBUTTON ID=\"1\" GID=\"1\" VALUE=\"1\" X=\"0\" Y=\"0\" WIDTH=\"50\" HEIGHT=\"20\"/>"
      "<RADIOBUTTON ID=\"2\" GID=\"1\" VALUE=\"1\" X=\"0\" Y=\"30\" WIDTH=\"50\" HEIGHT=\"20\"/>"
      "<RADIOBUTTON ID=\"3\" GID=\"1\" VALUE=\"1\" X=\"0\" Y=\"60\" WIDTH=\"50\" HEIGHT=\"20\"/>"
      "<RADIOBUTTON ID=\"4\" GID=\"2\" VALUE=\"1\" X=\"0\" Y=\"90\" WIDTH=\"50\" HEIGHT=\"20\"/>");
  ASSERT_NE(set, nullptr);
  // Reads the four buttons in ID order, so one comparison shows both the button that was set and
  // the ones that were cleared.
  auto values = [&] {
    std::vector<int32_t> v;
    for (int id = 1; id <= 4; ++id) v.push_back(wdgGetById(set, id)->valueInt);
    return v;
  };
  // Three buttons of group 1 ask to be set while loading, and the last one read wins. Button 4
  // belongs to group 2 and isn't affected.
  EXPECT_EQ(values(), (std::vector<int32_t>{0, 0, 1, 1}));
  for (widget_item_p w : items(set)) w->visible = 1;
  // The point (10, 10) lies in button 1, and setting it clears button 3 but leaves group 2 alone.
  deliver(mouseAt(set, 10, 10, 1));
  EXPECT_EQ(values(), (std::vector<int32_t>{1, 0, 0, 1}));
  deliver(mouseAt(set, 10, 40, 0));  // not held: nothing changes
  EXPECT_EQ(values(), (std::vector<int32_t>{1, 0, 0, 1}));
  // The same point as before, now with the button held, moves the selection from button 1 to
  // button 2.
  deliver(mouseAt(set, 10, 40, 1));
  EXPECT_EQ(values(), (std::vector<int32_t>{0, 1, 0, 1}));
}

TEST_F(Parse, ImageRewritesTheEventForTheWidgetsAfterIt) {
  SYS_List_p set = load(
      "<WINDOW WIDTH=\"400\" HEIGHT=\"300\"/>"
      "<BUTTON ID=\"1\" X=\"0\" Y=\"0\" WIDTH=\"300\" HEIGHT=\"300\" TITLE=\"under\"/>"
      "<IMG ID=\"2\" SRC=\"x.png\" X=\"100\" Y=\"50\" WIDTH=\"100\" HEIGHT=\"100\"/>"
      "<BUTTON ID=\"3\" X=\"0\" Y=\"0\" WIDTH=\"30\" HEIGHT=\"30\" TITLE=\"after\"/>"
      "<PROGRESS ID=\"4\" X=\"0\" Y=\"0\" WIDTH=\"400\" HEIGHT=\"300\"/>");
  ASSERT_NE(set, nullptr);
  wdgSetCallback(set, record);
  for (widget_item_p w : items(set)) w->visible = 1;
  gSeen.clear();
  // The image at (100, 50) turns the point into its own coordinates less one: 110 - 100 - 1 = 9
  // and 70 - 50 - 1 = 19. Button 3 covers 30 by 30 pixels from the origin, so it is hit by (9,
  // 19), though (110, 70) lies outside it.
  deliver(mouseAt(set, 110, 70, 1));
  std::vector<std::tuple<int32_t, int32_t, int32_t>> got;
  for (const Seen& s : gSeen) got.push_back({s.id, s.x, s.y});
  // Overlapping widgets are all reached, in document order.
  const std::vector<std::tuple<int32_t, int32_t, int32_t>> want = {
      {0, 110, 70}, {1, 110, 70}, {2, 9, 19}, {3, 9, 19}, {4, 9, 19}};
  // The order matters as much as the values: button 1 comes before the image and still sees the
  // original point.
  EXPECT_EQ(got, want);
  EXPECT_EQ(wdgGetById(set, 1)->pressed, 1);
  EXPECT_EQ(wdgGetById(set, 3)->pressed, 1);
  EXPECT_EQ(wdgGetById(set, 4)->pressed, 1);
}

TEST_F(Parse, KeysAndWindowEventsReachTheCallback) {
  SYS_List_p set = load("<WINDOW ID=\"77\"/><BUTTON ID=\"1\" TITLE=\"b\"/>");
  ASSERT_NE(set, nullptr);
  wdgSetCallback(set, record);
  gSeen.clear();
  wm_event_t key{};
  key.type = WM_EVENT_KEY;
  // As in mouseAt, the first item of the set is the window that receives the event.
  key.window = static_cast<widget_item_p>(set->data)->window;
  key.key.action = WM_KEY_DOWN;
  key.key.code = 1;
  deliver(key);
  wm_event_t close{};
  close.type = WM_EVENT_WINDOW;
  close.window = key.window;
  close.conf.action = WM_WINDOW_CLOSE;
  deliver(close);
  // The button has the same callback but gets neither event, so two entries are the window's own.
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].id, 77);
  EXPECT_EQ(gSeen[0].type, WM_EVENT_KEY);
  EXPECT_EQ(gSeen[1].type, WM_EVENT_WINDOW);
}

TEST_F(Parse, GroupsShowHideEnableAndDisableTheirMembers) {
  SYS_List_p set = load(
      "<WINDOW/><GROUP ID=\"1\" WID=\"10\" wid=\"11\" WID=\"2\" WID=\"12\"/>"
      "<BUTTON ID=\"10\" TITLE=\"a\"/><FRAME ID=\"11\"/>"
      "<GROUP ID=\"2\" WID=\"13\"/><FRAME ID=\"12\"/><LINE ID=\"13\"/>"
      "<GROUP ID=\"3\"/><GROUP ID=\"4\" WID=\"999\" WID=\"10\"/>");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(wdgGetById(set, 3), nullptr);  // no members
  widget_item_p g = wdgGetById(set, 1);
  // A repeated WID adds a member each time, and the lower-case spelling counts too.
  ASSERT_EQ(g->memberCount, 4);
  auto get = [&](int id) { return wdgGetById(set, id); };
  wdgDisable(g);
  EXPECT_EQ(get(10)->disabled, 1);
  EXPECT_EQ(get(11)->disabled, 1);
  EXPECT_EQ(get(13)->disabled, 1);  // through the nested group
  EXPECT_EQ(get(12)->disabled, 0);  // after the nested group: left alone
  wdgEnable(g);
  EXPECT_EQ(get(10)->disabled + get(11)->disabled + get(13)->disabled, 0);
  wdgShowItem(g);
  EXPECT_EQ(get(10)->visible, 1);
  wdgHideItem(g);
  EXPECT_EQ(get(10)->visible, 0);
  // Group 4 lists 999 first, so button 10 is reached only if the walk goes on past an ID that
  // isn't found.
  wdgDisable(get(4));  // a member naming nothing is skipped
  EXPECT_EQ(get(10)->disabled, 1);
}

TEST_F(Parse, GroupsThatNameEachOtherHearEachEventOnce) {
  SYS_List_p set = load(
      "<WINDOW/><GROUP ID=\"1\" WID=\"10\" WID=\"2\"/><GROUP ID=\"2\" WID=\"11\" WID=\"1\"/>"
      "<FRAME ID=\"10\"/><FRAME ID=\"11\"/>");
  ASSERT_NE(set, nullptr);
  auto get = [&](int id) { return wdgGetById(set, id); };
  // The pass goes from group 1 to frame 10, then to group 2 and frame 11. Group 2 names group 1
  // again, and without a stop there the two would call each other endlessly.
  wdgDisable(get(1));
  EXPECT_EQ(get(10)->disabled, 1);
  EXPECT_EQ(get(11)->disabled, 1);  // through the other group, which stops there
  // Starting from the other group has to reach both frames as well, so the stop can't depend on
  // which group comes first.
  wdgEnable(get(2));
  EXPECT_EQ(get(10)->disabled + get(11)->disabled, 0);
  wdgHideItem(get(2));
  EXPECT_EQ(get(10)->visible + get(11)->visible, 0);
  wdgShowItem(get(1));
  EXPECT_EQ(get(10)->visible + get(11)->visible, 2);
  // The set's own passes reach both groups; neither runs away.
  EXPECT_EQ(wdgHide(set), 0);
  EXPECT_EQ(wdgShow(set), 0);
  EXPECT_EQ(wdgDraw(set), 0);
}

// A chain of groups, each naming a frame and then the next group (the last
// one names the first again when ring is set), with the ID of the group a
// pass starts from first and written last, so lookups reach forward.
std::string groupChain(int32_t groups, bool ring) {
  std::string text = "<WINDOW/><FRAME ID=\"1\"/>";
  for (int32_t g = groups; g >= 1; --g) {
    // Zero means there is no next group. With 2 groups in a ring, 1002 is written first and names
    // 1001, then 1001 names 1002; without the ring, 1002 names only the frame.
    const int32_t next = g < groups ? g + 1 : (ring ? 1 : 0);
    text += "<GROUP ID=\"" + std::to_string(1000 + g) + "\" WID=\"1\"";
    if (next) text += " WID=\"" + std::to_string(1000 + next) + "\"";
    text += "/>";
  }
  return text;
}

TEST_F(Parse, GroupsNestedPastTheLimitAreRefused) {
  // (groups, ring, loads): a pass through a ring visits all of it once.
  const std::tuple<int32_t, bool, bool> cases[] = {
      {64, false, true}, {65, false, false}, {64, true, true}, {65, true, false}, {100000, false, false}};
  for (const auto& [groups, ring, loads] : cases) {
    SCOPED_TRACE(std::to_string(groups) + (ring ? " in a ring" : " in a chain"));
    // This calls wdgLoad itself and not the fixture's load, so the test owns the set and unloads
    // it at the end of the round.
    SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, groupChain(groups, ring).c_str());
    EXPECT_EQ(set != nullptr, loads);
    if (!set) continue;
    EXPECT_EQ(wdgHide(set), 0);
    // Frame 1 is a member of each group in the chain, so it can be reached many times in one pass
    // and must still end in the state asked for.
    EXPECT_EQ(wdgGetById(set, 1)->visible, 0);
    EXPECT_EQ(wdgShow(set), 0);
    EXPECT_EQ(wdgGetById(set, 1)->visible, 1);
    wdgUnload(set);
  }
}

// The set's nodes link both ways from a head with no previous node; the IDs
// of its widgets in list order.
std::vector<int32_t> linkedIds(SYS_List_p set) {
  std::vector<int32_t> ids;
  // An empty set is allowed and gives an empty list; otherwise the head must have no previous
  // node.
  EXPECT_TRUE(!set || !set->prev);
  for (SYS_List_p n = set; n; n = n->next) {
    if (n->next) {
      // Checking the back link at each step catches a node that was put in with only its forward
      // link set.
      EXPECT_EQ(n->next->prev, n) << "after node " << ids.size();
    }
    ids.push_back(static_cast<widget_item_p>(n->data)->id);
  }
  return ids;
}

TEST_F(Parse, NestedGroupsLoadInDocumentOrder) {
  // Groups written inside groups, naming widgets before and after them and
  // each other, with a dropped widget inside the nesting and one widget
  // after the window's end tag.
  const char* xml =
      "<WINDOW ID=\"1\">"
      "<GROUP ID=\"2\" WID=\"3\" WID=\"4\" WID=\"5\">"
      "<FRAME ID=\"3\"/>"
      "<GROUP ID=\"4\" WID=\"6\" WID=\"8\">"
      "<LINE ID=\"6\"/><BUTTON ID=\"7\" BAD=\"1\"/>"
      "<GROUP ID=\"8\" WID=\"9\"><FRAME ID=\"9\"/></GROUP>"
      "</GROUP>"
      "<FRAME ID=\"5\"/>"
      "</GROUP>"
      "</WINDOW>"
      "<LINE ID=\"10\"/>";
  // The loader's set, and the set the start-tag callback builds on a reader
  // of the test's own.
  SYS_List_p loaded = load(xml);
  SYS_XML_p reader = SYS_XMLOpen(SYS_XML_BUFFER, xml);
  ASSERT_NE(reader, nullptr);
  // Only the start-tag callback is given, so the nesting reaches the widget code as a flat run of
  // start tags.
  SYS_XMLSetCB(reader, XML_open, nullptr, nullptr, nullptr);
  EXPECT_EQ(SYS_XMLParse(reader), 0);
  // The callback leaves the head of its set in the reader's user field, so it is fetched before
  // the reader is closed.
  auto own = static_cast<SYS_List_p>(reader->user);
  SYS_XMLClose(reader);
  // The set didn't come from the fixture's load, so it is added to the fixture's list by hand.
  if (own) sets_.push_back(own);
  for (SYS_List_p set : {loaded, own}) {
    SCOPED_TRACE(set == loaded ? "loaded" : "own reader");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(linkedIds(set), (std::vector<int32_t>{1, 2, 3, 4, 6, 8, 9, 5, 10}));
    auto v = items(set);
    EXPECT_EQ(v[0]->setHead, nullptr);
    for (size_t i = 1; i < v.size(); ++i) {
      EXPECT_EQ(v[i]->setHead, set) << i;
      EXPECT_EQ(v[i]->setWindow, v[0]->window) << i;
      // Handles rise by one per tag read, and the dropped button 7 used one, so widget 8 is two
      // above widget 6.
      EXPECT_EQ(v[i]->handle, v[i - 1]->handle + (v[i]->id == 8 ? 2 : 1)) << i;  // 7 took one
    }
    auto get = [&](int id) { return wdgGetById(set, id); };
    // The group holds only the IDs from its own WID attributes; the widgets nested inside its tag
    // don't become members by being there.
    EXPECT_EQ((std::vector<int32_t>(get(4)->members, get(4)->members + get(4)->memberCount)),
              (std::vector<int32_t>{6, 8}));
    // The outer group reaches its frame and the nested group, which passes
    // the event down and ends the outer walk before frame 5.
    wdgDisable(get(2));
    EXPECT_EQ((std::vector<int32_t>{get(3)->disabled, get(6)->disabled, get(9)->disabled,
                                    get(5)->disabled, get(10)->disabled}),
              (std::vector<int32_t>{1, 1, 1, 0, 0}));
  }
}

TEST_F(Parse, AWidgetWithNoMemoryForItsNodeIsLeftOut) {
  // Each tracked allocation of the load fails in turn: whatever the load
  // keeps is linked whole, in document order, with no block left behind.
  const std::string xml =
      "<FRAME ID=\"1\"/><WINDOW ID=\"2\"/><GROUP ID=\"3\" WID=\"4\"><FRAME ID=\"4\"/></GROUP>"
      "<LINE ID=\"5\"/><FRAME ID=\"6\"/>";
  const std::vector<int32_t> all{1, 2, 3, 4, 5, 6};
  bool shortSet = false;
  // The failing allocation moves one further each round, and the loop ends with the first n that
  // is larger than the number of allocations in a load.
  for (uint32_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    // The count is taken before the load and compared after the unload, so a block lost on a
    // failure path shows up in the round that caused it.
    const size_t live = base::testing::memLiveCount();
    base::testing::memFailAfter(n);
    SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, xml.c_str());
    // Passing 0 switches the failure off, so the checks that follow can allocate, and a return of
    // 0 tells that the failure had been used up.
    const bool fired = base::testing::memFailAfter(0) == 0;
    const std::vector<int32_t> ids = linkedIds(set);
    // The IDs ascend in document order, and includes needs both ranges sorted. A set that has lost
    // widgets passes; one with an extra widget or a repeated ID doesn't.
    EXPECT_TRUE(std::ranges::includes(all, ids)) << ::testing::PrintToString(ids);
    for (widget_item_p w : items(set)) {
      // The head is the one item without a setHead. If the first widget was left out, the next one
      // kept has to take that role.
      EXPECT_EQ(w->setHead == nullptr, w == set->data);
      if (w->setWindow) {
        // A widget given a window has the set's window item's, so that item was kept.
        widget_item_p window = wdgGetById(set, 2);
        EXPECT_EQ(w->setWindow, window ? window->window : nullptr);
      }
    }
    if (set) wdgUnload(set);
    EXPECT_EQ(base::testing::memLiveCount(), live);
    if (!fired) {
      // No allocation failed in this round, so the set has to be complete.
      EXPECT_EQ(ids, all);
      break;
    }
    // A failure may also cost the whole set, which would pass the checks above. This records that
    // at least one round kept a set with a widget missing.
    shortSet = shortSet || (set && ids.size() < all.size());
  }
  EXPECT_TRUE(shortSet);  // some failure left a widget out of a kept set
}

TEST_F(Parse, SettersStoreAndUpdate) {
  SYS_List_p set = load("<WINDOW/><BUTTON ID=\"1\" TITLE=\"a\"/>");
  widget_item_p b = wdgGetById(set, 1);
  EXPECT_EQ(wdgSetTitle(b, "longer"), 0);
  EXPECT_STREQ(b->title, "longer");
  EXPECT_EQ(wdgSetTitle(b, nullptr), -1);
  EXPECT_EQ(wdgSetPos(b, 3, 4), 0);
  EXPECT_EQ(wdgSetSize(b, 30, 40), 0);
  int32_t x = 0, y = 0, w = 0, h = 0;
  wdgGetPos(b, &x, &y);
  // Either output of wdgGetSize may be null, so a caller can ask for one dimension alone.
  wdgGetSize(b, &w, nullptr);
  wdgGetSize(b, nullptr, &h);
  EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{3, 4, 30, 40}));
  // A component keeps its low 8 bits, so 0x133 becomes 0x33 and isn't capped at 255.
  EXPECT_EQ(wdgSetBgColorRGBA(b, 0x133, 0, 0, 255), 0);
  EXPECT_TRUE(near(b->style.bgColor.r, 0x33 / 255.0f));
  EXPECT_EQ(wdgSetBorderLeftColor(b, "FF00FFFF"), 0);
  EXPECT_TRUE(near(b->style.borderLeftColor.b, 1.0f));
  EXPECT_EQ(wdgSetFgColor(nullptr, "FF"), -1);
  EXPECT_EQ(errGetLastError(), 10);
  EXPECT_EQ(wdgSetItemCallback(b, nullptr), -1);
  EXPECT_EQ(wdgSetSrc(b, "x.png"), 0);
  EXPECT_STREQ(b->src, "x.png");
}

TEST_F(Parse, ColourPackingFollowsTheLoaderByteOrder) {
  const wdgColor c{1.0f, 0.5f, 0.25f, 0.0f};
  txOptions(TX_OPT_ORDER, 1);
  // Components are truncated, not rounded: 0.5 * 255 is 127.5 and gives 7F, and 0.25 * 255 is
  // 63.75 and gives 3F. The two packings hold the same bytes in opposite order, and the byte-order
  // option swaps them.
  EXPECT_EQ(wdgPackColor(c), 0xFF7F3F00u);
  EXPECT_EQ(wdgPackPixel(c), 0x003F7FFFu);
  uint8_t px[9];
  std::memset(px, 0xEE, sizeof px);
  // Nine bytes hold two whole pixels, and the ninth byte must keep its EE.
  wdgFillColor(px, 9, c);
  EXPECT_EQ((std::vector<uint8_t>(px, px + 9)),
            (std::vector<uint8_t>{255, 127, 63, 0, 255, 127, 63, 0, 0xEE}));
  // Every whole pixel of a block of any length takes the colour, and the
  // bytes after the last whole pixel stay as they were.
  for (int32_t bytes : {1, 4, 7, 12, 28, 31, 4096, 131072, 131075}) {
    SCOPED_TRACE(bytes);
    // Four spare bytes follow the block, so a write past its end is seen.
    std::vector<uint8_t> block(size_t(bytes) + 4, 0xEE);
    wdgFillColor(block.data(), bytes, c);
    const size_t whole = size_t(bytes) / 4 * 4;
    for (size_t i = 0; i < block.size(); ++i) {
      // px still holds the colour from the fill above, and i % 4 picks the byte of the pixel; a
      // 31-byte block has 28 such bytes and leaves the last three alone.
      const uint8_t want = i < whole ? px[i % 4] : 0xEE;
      if (block[i] != want) FAIL() << "byte " << i << " is " << int(block[i]) << ", not " << int(want);
    }
  }
  // Transparent black over blocks that are partly zero already: every
  // whole pixel ends zero, the tail stays.
  for (int32_t bytes : {4, 31, 4096, 8195, 131072}) {
    // The nonzero byte is placed at the start, at 4095, in the middle and at the end, so a fill
    // that skips memory it takes for zero is caught if it looks at too little of it.
    for (size_t dirty : {size_t{0}, size_t{4095}, size_t(bytes) / 2, size_t(bytes) - 1}) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes, one set at " + std::to_string(dirty));
      std::vector<uint8_t> block(size_t(bytes) + 4, 0);
      block[size_t(bytes)] = 0xEE;
      // In a small block 4095 lies outside, and the round runs with byte 0 as the only nonzero
      // one.
      if (dirty < size_t(bytes)) block[dirty] = 0x5A;
      block[0] = 0x11;
      wdgFillColor(block.data(), bytes, wdgColor{0, 0, 0, 0});
      const size_t whole = size_t(bytes) / 4 * 4;
      for (size_t i = 0; i < whole; ++i)
        if (block[i] != 0) FAIL() << "byte " << i << " is " << int(block[i]);
      EXPECT_EQ(block[size_t(bytes)], 0xEE);
    }
  }
  txOptions(TX_OPT_ORDER, 0);
  EXPECT_EQ(wdgPackColor(c), 0x003F7FFFu);
  EXPECT_EQ(wdgPackPixel(c), 0xFF7F3F00u);
}

TEST_F(Parse, MalformedDescriptionsGiveNoSet) {
  // Unclosed, garbage and empty descriptions.
  for (const char* xml : {"<WINDOW WIDTH=\"3", "<<<>>>", ""}) {
    SCOPED_TRACE(xml);
    SYS_List_p set = load(xml);
    EXPECT_EQ(set, nullptr);
    if (set) unload(set);
  }
}

}  // namespace
