// The drawing routines the kinds share (background, border, caption text,
// the vertex and quad helpers at 64-bit places) and the caption bitmaps of
// the text-carrying kinds.
#include <cstring>

#include "widget/internal.h"

namespace widget {

// Draws the parts widgets have in common and manages the textures behind them. A caption starts in
// makeCaption, which creates the bitmap and renders the title; drawText then uploads that bitmap
// under the widget's name and draws the part the text covers, and releaseCaption drops both. Image
// files are held at most once per widget, tracked by fileTextureHeld. Drawing coordinates grow
// upwards, so a bottom edge is top minus height. The small helpers make GL calls unchecked, so
// their callers must have tested glReady first.
bool glReady() { return gl::glBegin && gl::glEnd && gl::glVertex2f && gl::glEnable; }

int32_t windowHeight(const widget_item_t* w) {
  if (!w || !w->setWindow) return 0;
  return int32_t(wmOptions(w->setWindow, WM_OPT_HEIGHT, 0));
}

// Both edges are excluded: x 10 with width 5 is hit at 11 to 14. The 64-bit sums cannot overflow.
bool hit(const widget_item_t* w, const wm_event_t* ev) {
  const int64_t mx = ev->mouse.x, my = ev->mouse.y;
  return w->x < mx && mx < int64_t(w->x) + w->width && w->y < my && my < int64_t(w->y) + w->height;
}

void color(const wdgColor& c) { gl::glColor4f(c.r, c.g, c.b, c.a); }

void vertex(int64_t x, int64_t y) { gl::glVertex2f(float(x), float(y)); }

// Emits vertices only, so the caller supplies glBegin and glEnd and can change colour between
// quads.
void quad(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  vertex(x0, y0);
  vertex(x0, y1);
  vertex(x1, y1);
  vertex(x1, y0);
}

void rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  gl::glBegin(GL_QUADS);
  quad(x0, y0, x1, y1);
  gl::glEnd();
}

void texturedQuad(int64_t left, int64_t top, int64_t right, int64_t bottom, float s1, float t0,
                  float t1) {
  gl::glBegin(GL_QUADS);
  gl::glTexCoord2f(0, t1);
  vertex(left, bottom);
  gl::glTexCoord2f(0, t0);
  vertex(left, top);
  gl::glTexCoord2f(s1, t0);
  vertex(right, top);
  gl::glTexCoord2f(s1, t1);
  vertex(right, bottom);
  gl::glEnd();
}

void renderCaption(widget_item_p w, const char* text) {
  if (!text) text = w->title;
  // Without a bitmap, font or text, the old bitmap and text size stay as they are.
  if (!w->bitmap || !w->style.font || !text) return;
  ftRenderText(w->style.font, w->bitmap, text, &w->textWidth, &w->textHeight);
}

int32_t makeCaption(widget_item_p w) {
  w->bitmap = txCreateDummy(2, 512, 64);
  if (!w->bitmap) return fail(SYS_ERR_NOMEM);
  renderCaption(w);
  return 0;
}

void uploadCaption(widget_item_p w) {
  if (!w->bitmap || !w->name || !glReady()) return;
  if (tmFindNode(w->name)) tmReloadFromBitmap(w->name, w->bitmap);
  else tmLoadFromBitmap(w->name, w->bitmap, 1);
}

void releaseCaption(widget_item_p w) {
  if (!w->bitmap) return;
  if (w->name && tmFindNode(w->name)) tmUnload(w->name);
  txFree(&w->bitmap);
  w->bitmap = nullptr;
}

int32_t holdFileTexture(widget_item_p w, const char* name, int32_t mode) {
  if (!name) return -1;
  if (w->fileTextureHeld) {
    tmBind(name);
    return tmGetId(name);
  }
  const int32_t id = tmLoad(name, mode);
  // A failed load leaves the flag clear, so the next call tries again and no unload follows.
  if (id >= 0) w->fileTextureHeld = 1;
  return id;
}

void releaseFileTexture(widget_item_p w, const char* name) {
  if (!name || !w->fileTextureHeld) return;
  tmUnload(name);
  w->fileTextureHeld = 0;
}

void drawCaptionQuad(int64_t left, int64_t top, widget_item_p w) {
  color(w->style.textColor);
  // The text fills only part of the bitmap: 128 of 512 pixels gives 0.25.
  const float tw = float(w->textWidth) / float(w->bitmap->width);
  const float th = float(w->textHeight) / float(w->bitmap->height);
  texturedQuad(left, top, left + w->textWidth, top - w->textHeight, tw, 0, th);
}

void drawText(int64_t left, int64_t top, widget_item_p w) {
  if (!w || !glReady() || !w->bitmap || !w->name) return;
  gl::glEnable(GL_TEXTURE_2D);
  gl::glEnable(GL_BLEND);
  // With these factors a black texel leaves the background unchanged, so only the glyphs show.
  gl::glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  uploadCaption(w);
  drawCaptionQuad(left, top, w);
}

}  // namespace widget

using namespace widget;

void wdgDrawBackground(widget_item_p w) {
  if (!w || !glReady()) return;
  if (!w->style.background && !(w->hover && w->style.onMouse)) return;
  const int64_t x = w->x, y = topEdge(w);
  // Hover picks overColor even when onMouse is 0, provided the background is on.
  color(w->hover ? w->style.overColor : w->style.bgColor);
  gl::glBegin(GL_QUADS);
  quad(x, y, x + w->width, y - w->height);
  gl::glEnd();
}

void wdgDrawBorder(widget_item_p w) {
  if (!w || !glReady() || !w->style.border) return;
  // Four strips one pixel thick, inside the rectangle: with x 0 and W 100 the right one spans 99
  // to 100. Where strips meet at a corner, the later one covers the earlier.
  const int64_t x = w->x, y = topEdge(w), W = w->width, H = w->height;
  gl::glBegin(GL_QUADS);
  color(w->style.borderLeftColor);
  quad(x, y, x + 1, y - H + 1);
  color(w->style.borderTopColor);
  quad(x, y, x + W, y - 1);
  color(w->style.borderRightColor);
  quad(x + W - 1, y, x + W, y - H + 1);
  color(w->style.borderBottomColor);
  quad(x, y - H, x + W, y - H + 1);
  gl::glEnd();
}

void wdgDrawText(int32_t left, int32_t top, widget_item_p w) { drawText(left, top, w); }
