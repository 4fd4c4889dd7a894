// The drawing routines the kinds share (background, border, caption text)
// and the caption bitmaps of the text-carrying kinds.
#include <cstring>

#include "widget/internal.h"

namespace widget {

bool glReady() { return gl::glBegin && gl::glEnd && gl::glVertex2f && gl::glEnable; }

int32_t windowHeight(const widget_item_t* w) {
  if (!w || !w->setWindow) return 0;
  return int32_t(wmOptions(w->setWindow, WM_OPT_HEIGHT, 0));
}

bool hit(const widget_item_t* w, const wm_event_t* ev) {
  const int64_t mx = ev->mouse.x, my = ev->mouse.y;
  return w->x < mx && mx < int64_t(w->x) + w->width && w->y < my && my < int64_t(w->y) + w->height;
}

namespace {

void color(const wdgColor& c) { gl::glColor4f(c.r, c.g, c.b, c.a); }

void quad(float x0, float y0, float x1, float y1) {
  gl::glVertex2f(x0, y0);
  gl::glVertex2f(x0, y1);
  gl::glVertex2f(x1, y1);
  gl::glVertex2f(x1, y0);
}

}  // namespace

void renderCaption(widget_item_p w, const char* text) {
  if (!text) text = w->title;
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
  if (id >= 0) w->fileTextureHeld = 1;
  return id;
}

void releaseFileTexture(widget_item_p w, const char* name) {
  if (!name || !w->fileTextureHeld) return;
  tmUnload(name);
  w->fileTextureHeld = 0;
}

void drawCaptionQuad(int32_t left, int32_t top, widget_item_p w) {
  color(w->style.textColor);
  const float x = float(left), y = float(top), tw_ = float(w->textWidth), th_ = float(w->textHeight);
  const float tw = tw_ / float(w->bitmap->width), th = th_ / float(w->bitmap->height);
  gl::glBegin(GL_QUADS);
  gl::glTexCoord2f(0, th);
  gl::glVertex2f(x, y - th_);
  gl::glTexCoord2f(0, 0);
  gl::glVertex2f(x, y);
  gl::glTexCoord2f(tw, 0);
  gl::glVertex2f(x + tw_, y);
  gl::glTexCoord2f(tw, th);
  gl::glVertex2f(x + tw_, y - th_);
  gl::glEnd();
}

}  // namespace widget

using namespace widget;

void wdgDrawBackground(widget_item_p w) {
  if (!w || !glReady()) return;
  if (!w->style.background && !(w->hover && w->style.onMouse)) return;
  const float x = float(w->x), y = float(topEdge(w));
  color(w->hover ? w->style.overColor : w->style.bgColor);
  gl::glBegin(GL_QUADS);
  quad(x, y, x + float(w->width), y - float(w->height));
  gl::glEnd();
}

void wdgDrawBorder(widget_item_p w) {
  if (!w || !glReady() || !w->style.border) return;
  const float x = float(w->x), y = float(topEdge(w)), W = float(w->width), H = float(w->height);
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

void wdgDrawText(int32_t left, int32_t top, widget_item_p w) {
  if (!w || !glReady() || !w->bitmap || !w->name) return;
  gl::glEnable(GL_TEXTURE_2D);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  uploadCaption(w);
  drawCaptionQuad(left, top, w);
}
