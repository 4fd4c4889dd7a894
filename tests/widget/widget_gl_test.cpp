// The widget engine for real, under Xvfb with Mesa: a dialog with every kind
// drawn in its own window and read back, clicks and keys pushed through the
// window system's queue, and texture names shared between dialog windows.
#include "widget_gl_fixture.h"

namespace {

using wdgtest::fontTag;
using wdgtest::GlDialog;
using wdgtest::Rgba;

// The FONT and both STYLEs stand before the widgets that use them, because FONTID is resolved
// among earlier widgets while the text loads. The IMG gives no HEIGHT, and GROUP 12 names the
// button and the checkbox, which the click test relies on.
std::string allKinds() {
  const std::string font = wdgtest::kFont;
  return "<WINDOW ID=\"100\" WIDTH=\"320\" HEIGHT=\"240\" TITLE=\"every kind\" BGCOLOR=\"202020FF\">" +
         fontTag(1, 16) +
         "<STYLE ID=\"2\" BAC=\"FFFFFFFF\" BLC=\"0000FFFF\" BTC=\"00FF00FF\" BRC=\"FFFF00FF\""
         " BBC=\"FF00FFFF\" BC=\"000000FF\"/>"
         "<FRAME ID=\"3\" X=\"10\" Y=\"10\" WIDTH=\"100\" HEIGHT=\"60\" STYLE=\"2\"/>"
         "<LINE ID=\"5\" X=\"10\" Y=\"100\" X2=\"300\" Y2=\"100\" FGCOLOR=\"00FF00FF\" DEPTH=\"2\"/>"
         "<IMG ID=\"6\" SRC=\"red.tga\" X=\"280\" Y=\"10\" WIDTH=\"20\" FGCOLOR=\"FFFFFFFF\"/>"
         "<BUTTON ID=\"7\" FONTID=\"1\" X=\"10\" Y=\"120\" WIDTH=\"100\" HEIGHT=\"30\" TITLE=\"OK\"/>"
         "<CHECKBOX ID=\"8\" FONTID=\"1\" X=\"10\" Y=\"160\" WIDTH=\"120\" HEIGHT=\"20\" TITLE=\"check\"/>"
         "<RADIOBUTTON ID=\"9\" FONTID=\"1\" X=\"150\" Y=\"160\" WIDTH=\"120\" HEIGHT=\"20\" VALUE=\"1\" TITLE=\"radio\"/>"
         "<STYLE ID=\"11\" FONT-PATH=\"" + font + "\" FONT-ENCODING=\"ISO-8859-1\" FONT-SIZE=\"12\""
         " FC=\"00FF00FF\" BC=\"000080FF\" TC=\"FFFFFFFF\" BAC=\"808080FF\" ONMOUSE=\"0\"/>"
         "<PROGRESS ID=\"10\" STYLE=\"11\" X=\"10\" Y=\"200\" WIDTH=\"103\" HEIGHT=\"24\" VALUE=\"0.25\"/>"
         "<GROUP ID=\"12\" WID=\"7\" WID=\"8\"/>"
         "<LABEL ID=\"4\" FONTID=\"1\" X=\"130\" Y=\"10\" WIDTH=\"128\" HEIGHT=\"32\" TITLE=\"IIII\" COLOR=\"FF0000FF\"/>"
         "</WINDOW>";
}

TEST_F(GlDialog, EveryKindDrawsInItsOwnWindow) {
  SYS_List_p set = load(allKinds());
  ASSERT_NE(set, nullptr);
  // One WINDOW, the FONT, two STYLEs and nine further widgets make 13. A widget dropped for a
  // refused attribute would lower the count.
  ASSERT_EQ(items(set).size(), 13u);
  ASSERT_EQ(wdgShow(set), 0);
  widget_item_p win = windowOf(set);
  ASSERT_NE(win->window->nativeWindow, 0u);
  drawAndRead(set);
  screenshot("widget_every_kind.png");
  ASSERT_EQ(W_, 320);

  // The window's clear colour where nothing is drawn.
  const Rgba bg = at(200, 230);
  EXPECT_EQ((std::vector<int>{bg.r, bg.g, bg.b}), (std::vector<int>{0x20, 0x20, 0x20}));
  // The frame's border, each edge in its own colour, around its background.
  struct Probe { int x, y; Rgba want; };
  // The frame covers x 10 to 109 and y 10 to 69, so 109 (10 + 100 - 1) and 69 (10 + 60 - 1) are
  // its last column and row. The fourth value of want isn't compared.
  const Probe probes[] = {
      {10, 40, {0, 0, 255, 0}}, {60, 10, {0, 255, 0, 0}}, {109, 40, {255, 255, 0, 0}},
      {60, 69, {255, 0, 255, 0}}, {60, 40, {0, 0, 0, 0}},
  };
  for (const Probe& p : probes) {
    const Rgba c = at(p.x, p.y);
    EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{p.want.r, p.want.g, p.want.b}))
        << p.x << "," << p.y;
  }
  // The label's text in its colour somewhere in its caption.
  int red = 0;
  // The scan covers the label's whole rectangle, 128 by 32 pixels from (130, 10), and counts
  // strongly red pixels, so it doesn't depend on where the font places its strokes.
  for (int y = 10; y < 42; ++y)
    for (int x = 130; x < 258; ++x)
      if (at(x, y).r > 200 && at(x, y).g < 60) ++red;
  EXPECT_GT(red, 20);
  // The image, sized from its width and the image's aspect.
  widget_item_p img = wdgGetById(set, 6);
  // The tag gives WIDTH 20 alone, so a height of 20 means an aspect of 1, and (290, 20) is the
  // middle of the resulting square.
  EXPECT_EQ(img->height, 20);
  const Rgba im = at(290, 20);
  EXPECT_GT(im.r, 200);
  EXPECT_LT(im.g, 60);
  // The line.
  EXPECT_GT(at(150, 100).g, 100);
  EXPECT_LT(at(150, 100).r, 60);

  // The progress bar: 25 pixels of fill from x + 2, then its background;
  // its caption is the percentage. (The fill blends as the caption before it
  // left the blending, so only its green is its own.)
  int fill = 0;
  // Row 203 is near the top of the bar, which starts at y 200. The 808080 border has a green of
  // 128 and the 000080 background has none, so neither passes the 200 threshold. The fill runs
  // from x 12 to 36, which makes 37 the first background pixel.
  for (int x = 10; x < 113; ++x)
    if (at(x, 203).g > 200) ++fill;
  EXPECT_EQ(fill, 25);
  EXPECT_GT(at(12, 203).g, 200);
  EXPECT_LT(at(37, 203).g, 50);
  widget_item_p bar = wdgGetById(set, 10);
  // Rendering the expected caption with the bar's own font gives the size to compare with, so the
  // test holds no glyph measurements. A VALUE of 0.25 must have been captioned as "25.0%" for both
  // sizes to agree.
  pxBitmap probe = txCreateDummy(2, 512, 64);
  int32_t tw = 0, th = 0;
  ASSERT_EQ(ftRenderText(bar->style.font, probe, "25.0%", &tw, &th), 0);
  txFree(&probe);
  EXPECT_EQ(bar->textWidth, tw);
  EXPECT_EQ(bar->textHeight, th);
  EXPECT_GT(tw, 0);

  EXPECT_EQ(wdgHide(set), 0);
}

// The widget callback is a plain function and can't capture the test's locals, so it records into
// these globals; a test clears them before it pushes events.
std::vector<std::pair<int32_t, int32_t>> gCalls;  // id, valueInt at the call
std::vector<int32_t> gKeys;
// Button releases and key releases are left out, so one click gives one entry for each widget that
// hears it. Reading valueInt here shows whether the widget changed before or after its callback
// ran.
int32_t onItem(widget_item_p w, wm_event_t* ev) {
  if (ev->type == WM_EVENT_MOUSE && ev->mouse.action == WM_MOUSE_LEFT_DOWN)
    gCalls.push_back({w->id, w->valueInt});
  if (ev->type == WM_EVENT_KEY && ev->key.action == WM_KEY_DOWN) gKeys.push_back(ev->key.code);
  return 0;
}

TEST_F(GlDialog, ClickTogglesACheckboxAndKeysReachTheWindow) {
  SYS_List_p set = load(allKinds());
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(wdgSetCallback(set, onItem), 0);
  ASSERT_EQ(wdgShow(set), 0);
  widget_item_p win = windowOf(set);
  widget_item_p box = wdgGetById(set, 8);
  gCalls.clear();
  gKeys.clear();
  pushMouse(win, SDL_MOUSEBUTTONDOWN, 50, 170);
  pushMouse(win, SDL_MOUSEBUTTONUP, 50, 170);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  // The event carries the ID of the dialog's SDL window, which is how a key pushed by hand is tied
  // to that window.
  key.key.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(win->window->nativeWindow));
  key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  key.key.state = SDL_PRESSED;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  ASSERT_EQ(wdgProcess(set), 0);
  EXPECT_EQ(box->valueInt, 1);
  // The window hears the press first, under its ID 100, then the checkbox. The box already reports
  // 1, so it toggles before its callback is called; the release toggles nothing.
  const std::vector<std::pair<int32_t, int32_t>> want = {{100, 0}, {8, 1}};
  EXPECT_EQ(gCalls, want);
  EXPECT_EQ(gKeys, std::vector<int32_t>{1});  // Escape

  // Checked, the box shows its tick in the frame's colour.
  drawAndRead(set);
  // The probe is 10 pixels in from the box's left edge and halfway down its 20 rows.
  const Rgba tick = at(10 + 10, 170);
  EXPECT_GT(tick.r, 100);  // 79818E
  wdgDisable(wdgGetById(set, 12));  // the group disables the box
  // This press lands on the same spot as the first, where an enabled box would go back to 0.
  pushMouse(win, SDL_MOUSEBUTTONDOWN, 50, 170);
  ASSERT_EQ(wdgProcess(set), 0);
  EXPECT_EQ(box->valueInt, 1);
}

TEST_F(GlDialog, CachedTextureStaysValidInALaterDialogWindow) {
  const std::string dialog =
      "<WINDOW WIDTH=\"64\" HEIGHT=\"64\" BGCOLOR=\"000000FF\"/>"
      "<IMG SRC=\"red.tga\" X=\"0\" Y=\"0\" WIDTH=\"64\" HEIGHT=\"64\" FGCOLOR=\"FFFFFFFF\"/>";
  SYS_List_p first = load(dialog);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(wdgShow(first), 0);
  drawAndRead(first);
  EXPECT_GT(at(32, 32).r, 200);
  EXPECT_LT(at(32, 32).g, 60);
  wdgHide(first);

  // The first set is hidden but not unloaded, so it still holds its reference to the image and the
  // second load meets an entry that is already cached.
  SYS_List_p second = load(dialog);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(wdgShow(second), 0);
  drawAndRead(second);
  const Rgba c = at(32, 32);
  EXPECT_GT(c.r, 200);
  EXPECT_LT(c.g, 60) << "the cached name binds nothing in the second window's context";
}

TEST_F(GlDialog, ADialogShownAgainStillDrawsItsImage) {
  SYS_List_p set = load(
      "<WINDOW WIDTH=\"64\" HEIGHT=\"64\" BGCOLOR=\"000000FF\"/>"
      "<IMG SRC=\"red.tga\" X=\"0\" Y=\"0\" WIDTH=\"64\" HEIGHT=\"64\" FGCOLOR=\"FFFFFFFF\"/>");
  ASSERT_NE(set, nullptr);
  // The second round is the real check: the image has to draw in the window of a later show, while
  // the reference count stays at 1.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(wdgShow(set), 0);
    drawAndRead(set);
    EXPECT_GT(at(32, 32).r, 200);
    EXPECT_LT(at(32, 32).g, 60) << "the new context shares nothing";
    wdgHide(set);
  }
  EXPECT_EQ(tmFindNode("red.tga")->refcount, 1) << "one reference per widget, however often shown";
}

TEST_F(GlDialog, UnloadingASetReleasesItsTexturesByReference) {
  // Two sets from this text share the image under the name red.tga, but each label keeps its
  // caption texture under a name of its own. Unloading one set must therefore drop a reference to
  // the first and delete the second.
  const std::string dialog = "<WINDOW WIDTH=\"64\" HEIGHT=\"64\" BGCOLOR=\"000000FF\">" + fontTag(1, 12) +
                             "<IMG SRC=\"red.tga\" X=\"0\" Y=\"0\" WIDTH=\"32\" HEIGHT=\"32\" FGCOLOR=\"FFFFFFFF\"/>"
                             "<LABEL ID=\"4\" FONTID=\"1\" X=\"0\" Y=\"40\" WIDTH=\"64\" HEIGHT=\"20\" TITLE=\"a\"/>"
                             "</WINDOW>";
  SYS_List_p first = load(dialog);
  SYS_List_p second = load(dialog);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(wdgShow(first), 0);
  ASSERT_EQ(wdgShow(second), 0);
  const GLuint image = GLuint(tmGetId("red.tga"));
  const char* caption = wdgGetById(first, 4)->name;
  ASSERT_NE(caption, nullptr);
  const GLuint captionId = GLuint(tmGetId(caption));
  // The name is copied because caption points into the widget, which goes away with its set, and
  // the lookup after the unload still needs the text.
  const std::string captionName = caption;
  EXPECT_EQ(tmFindNode("red.tga")->refcount, 2);

  unload(first);
  // glIsTexture answers for the current context, so the surviving window is made current before
  // the names are tested.
  wmMakeCurrent(windowOf(second)->window);
  EXPECT_NE(tmFindNode("red.tga"), nullptr) << "the other set still uses the image";
  EXPECT_TRUE(wm::gl::glIsTexture(image));
  EXPECT_EQ(tmFindNode(captionName.c_str()), nullptr);
  EXPECT_FALSE(wm::gl::glIsTexture(captionId)) << "deleted with no context current, so kept";
  drawAndRead(second);
  EXPECT_GT(at(16, 16).r, 200);

  // This gives up the last reference to the image, so its cache entry has to go as well.
  unload(second);
  EXPECT_EQ(tmFindNode("red.tga"), nullptr);
}

}  // namespace
