// The kinds that react to the mouse: BUTTON (a caption or a four-frame
// image), CHECKBOX, RADIOBUTTON (exclusive within its group) and PROGRESS (a
// bar with its percentage).
#include <algorithm>
#include <cstdio>

#include "widget/internal.h"

namespace widget {
namespace {

// Implements the clickable widgets as pairs of an init and an event function, tied together by the
// kind tables at the end. Each init applies the parameters over a default look and, except for an
// image button, prepares a caption bitmap. Mouse events pass through the mouse template, which
// updates hover, runs the kind's own step and then the callback. Drawing reads the state those
// steps leave in the widget: pressed and hover for buttons, valueInt for boxes. The progress bar
// instead shows valueFloat, which nothing here changes.
#define INT_LOG(tag, fmt, ...) WDG_LOG_TAGGED("[widget][" tag "]", fmt __VA_OPT__(, ) __VA_ARGS__)

// The colours are parsed once, on first use; each init copies the result into its widget, so later
// changes to one widget's style do not reach the others.
const widget_style_t& interactiveLook() {
  static const widget_style_t s = look("79818EFF", "334051FF", "79818EFF", "FFFFFFFF", 1, 1, 1);
  return s;
}

// The name is the key of the caption's texture, so the handle is built in to keep widgets apart:
// handle 7 gives "label-7".
void setLabelName(widget_item_p w, const char* format) {
  char name[32];
  std::snprintf(name, sizeof name, format, w->handle);
  setText(w->name, name);
}

// The text form's start (BUTTON without SRC, CHECKBOX, RADIOBUTTON): the
// font by FONTID, the caption rendered at once, the caption's texture name.
int32_t initCaption(widget_item_p w, const char* tag) {
  // The font widget must already be in the list at this point. With FONTID 0 the style's font is
  // left as it is.
  if (w->fontId) {
    widget_item_p font = findById(w->setHead, w->fontId);
    if (!font) {
      WDG_LOG_KIND(tag, "  ! requested font do not be there.");
      return fail(SYS_ERR_ARG);
    }
    w->style.font = font->style.font;
  }
  // Comes after the font is set, because makeCaption renders at once and renderCaption does
  // nothing without a font.
  if (makeCaption(w) != 0) return -1;
  setLabelName(w, "label-%d");
  return 0;
}

void logCaptioned(widget_item_p w, const char* tag) {
  WDG_LOG_KIND(tag, "  - new widget: %s (%d) : %s %d, %d, %d %dx%d fontid: %d '%s' '%s' %dx%d",
          w->kind->tag, w->kindId, w->bg ? w->bg : "", w->x, w->y, w->handle, w->width, w->height,
          w->fontId, w->title ? w->title : "", w->name ? w->name : "", w->textWidth, w->textHeight);
}

// The mouse handling the four kinds share; step runs on a hit.
template <class Step>
int32_t mouse(widget_item_p w, wm_event_t* ev, bool clearPressed, Step step) {
  // A hidden or disabled widget returns before anything is reset, so it keeps its last hover and
  // pressed state.
  if (!w->visible || w->disabled) return 0;
  // Cleared before the hit test, so a pointer that has left the widget ends the hover.
  w->hover = 0;
  if (clearPressed) w->pressed = 0;
  if (!hit(w, ev)) return 0;
  w->hover = 1;
  // The step runs before the callback, which therefore sees the new state.
  step();
  if (w->callback) w->callback(w, ev);
  return 1;
}

// BUTTON -----------------------------------------------------------------

int32_t buttonInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->aspect = 1.0f;
  if (initCommon(w, WDG_BUTTON, interactiveLook(), count, names, values) != 0) return -1;
  if (w->src) {
    INT_LOG("button", "  button texture: %s", w->src);
  } else if (initCaption(w, "button") != 0) {
    return -1;
  }
  logCaptioned(w, "button");
  return 0;
}

void buttonDraw(widget_item_p w) {
  const int64_t x = w->x, top = topEdge(w);
  // The text form. drawText turns texturing and blending back on for the caption, so both are
  // switched off only for the flat background and border.
  if (!w->src) {
    gl::glDisable(GL_BLEND);
    gl::glDisable(GL_TEXTURE_2D);
    wdgDrawBackground(w);
    wdgDrawBorder(w);
    drawText(x + centring(w->width, w->textWidth), top - centring(w->height, w->textHeight), w);
    return;
  }
  // Disabled wins over pressed, and pressed over hover. The frames are stacked from the top of the
  // image: pressed is frame 2, so t runs from 0.5 to 0.75.
  const int32_t frame = w->disabled ? 3 : w->pressed ? 2 : w->hover ? 1 : 0;
  const float f = float(frame) / 4.0f;
  tmBind(w->src);
  gl::glDisable(GL_BLEND);
  color(w->style.fgColor);
  texturedQuad(x, top, x + w->width, top - w->height, 1, f, f + 0.25f);
}

int32_t buttonEvent(widget_item_p w, wm_event_t* ev) {
  switch (ev->type) {
    case WM_EVENT_MOUSE:
      return mouse(w, ev, true, [&] {
        if (ev->mouse.left) w->pressed = 1;
      });
    case WDG_EVENT_SHOW:
      if (w->src && w->visible && glReady()) {
        holdFileTexture(w, w->src, 1);
        if (pxBitmap b = tmGetBitmap(w->src)) {
          // The image decides the size, replacing any given in the parameters: one 64 pixels high
          // makes a button of 16, a quarter for each frame.
          w->width = b->width;
          w->height = b->height / 4;
        }
      }
      return 0;
    case WDG_EVENT_DRAW:
      if (w->visible && glReady()) buttonDraw(w);
      return 0;
    case WDG_EVENT_UPDATE:
      if (!w->bitmap) return 0;
      // Wiped first, so no pixels of a longer old caption remain beside a shorter new one.
      wdgFillColor(w->bitmap->image[0], w->bitmap->imagesize[0], wdgColor{0, 0, 0, 0});
      renderCaption(w);
      uploadCaption(w);
      return 0;
    case WDG_EVENT_DESTROY:
      // Both releases can run for either form: each returns at once when its texture or bitmap is
      // not held.
      releaseCaption(w);
      releaseFileTexture(w, w->src);
      return 0;
    default: return 0;
  }
}

// CHECKBOX and RADIOBUTTON -----------------------------------------------

void boxDraw(widget_item_p w) {
  gl::glDisable(GL_TEXTURE_2D);
  gl::glDisable(GL_BLEND);
  wdgDrawBackground(w);
  wdgDrawBorder(w);
  // T is the top of a 10 by 10 box. The foreground square is covered by an 8 by 8 one in the
  // background colour, which leaves a one-pixel outline; the mark inside is 5 by 5.
  const int64_t x = w->x, top = topEdge(w), T = top - centring(w->height, 10);
  color(w->style.fgColor);
  rect(x + 5, T, x + 15, T - 10);
  color(w->style.bgColor);
  rect(x + 6, T - 1, x + 14, T - 9);
  if (w->valueInt) {
    color(w->style.fgColor);
    rect(x + 8, T - 8, x + 13, T - 3);
  }
  drawText(x + 20, top - centring(w->height, w->textHeight) - 1, w);
}

// Events the two box kinds handle alike; mouse steps differ.
int32_t boxEvent(widget_item_p w, wm_event_t* ev) {
  switch (ev->type) {
    case WDG_EVENT_DRAW:
      if (w->visible && glReady()) boxDraw(w);
      return 0;
    case WDG_EVENT_UPDATE:
      if (!w->bitmap) return 0;
      // Drops the outdated texture; the next drawText finds no node and loads the new bitmap.
      if (w->name && tmFindNode(w->name)) tmUnload(w->name);
      wdgFillColor(w->bitmap->image[0], w->bitmap->imagesize[0], wdgColor{0, 0, 0, 0});
      renderCaption(w);
      return 0;
    case WDG_EVENT_DESTROY: releaseCaption(w); return 0;
    default: return 0;
  }
}

int32_t checkboxInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->aspect = 1.0f;
  if (initCommon(w, WDG_CHECKBOX, interactiveLook(), count, names, values) != 0) return -1;
  if (initCaption(w, "checkbox") != 0) return -1;
  logCaptioned(w, "checkbox");
  return 0;
}

int32_t checkboxEvent(widget_item_p w, wm_event_t* ev) {
  if (ev->type != WM_EVENT_MOUSE) return boxEvent(w, ev);
  return mouse(w, ev, false, [&] {
    // Any nonzero value counts as checked and becomes 0.
    if (ev->mouse.left) w->valueInt = w->valueInt == 0 ? 1 : 0;
  });
}

// Clears every radio button of the group in the list, then sets w.
void selectRadio(SYS_List_p list, widget_item_p w) {
  // w itself is cleared if it is in the list, so its value must be set after the loop. An empty
  // list just selects w.
  for (SYS_List_p n = list; n; n = n->next) {
    auto* other = static_cast<widget_item_p>(n->data);
    if (other && other->kindId == WDG_RADIOBUTTON && other->gid == w->gid) other->valueInt = 0;
  }
  w->valueInt = 1;
}

int32_t radioInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->aspect = 1.0f;
  if (initCommon(w, WDG_RADIOBUTTON, interactiveLook(), count, names, values) != 0) return -1;
  if (initCaption(w, "radiobutton") != 0) return -1;
  // A button created as selected takes the selection from those of its gid already in the list.
  if (w->valueInt) selectRadio(w->setHead, w);
  INT_LOG("radiobutton", "  - new widget: %s (%d) : %d, %d, %d %dx%d '%s'", w->kind->tag,
          w->kindId, w->x, w->y, w->handle, w->width, w->height, w->title ? w->title : "");
  return 0;
}

int32_t radioEvent(widget_item_p w, wm_event_t* ev) {
  if (ev->type != WM_EVENT_MOUSE) return boxEvent(w, ev);
  return mouse(w, ev, false, [&] {
    // Other buttons change no selection, yet the hit still reaches the callback.
    if (!ev->mouse.left) return;
    // The whole set: the list as it stood at creation lacks later members.
    SYS_List_p set = w->setHead;
    if (!set && w->setWindow)
      set = reinterpret_cast<SYS_List_p>(wmOptions(w->setWindow, WM_OPT_GET_USERDATA, 0));
    selectRadio(set, w);
  });
}

// PROGRESS ---------------------------------------------------------------

int32_t progressInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->depth = 1.0f;
  // Set before the parameters are read, unlike in initCaption, where the label name comes after
  // them and replaces what was there.
  setLabelName(w, "progress-%d");
  if (initCommon(w, WDG_PROGRESS, look("79818EFF", "334051FF", "79818EFF", "FFFFFFFF", 1, 1, 0),
                 count, names, values) != 0)
    return -1;
  if (makeCaption(w) != 0) return -1;
  INT_LOG("progress", "  - new widget: %s (%d) : %d,%d %d,%d %f", w->kind->tag, w->kindId, w->x,
          w->y, w->x2, w->y2, double(w->depth));
  return 0;
}

void progressDraw(widget_item_p w) {
  gl::glDisable(GL_TEXTURE_2D);
  gl::glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  wdgDrawBackground(w);
  wdgDrawBorder(w);
  const int64_t x = w->x, top = topEdge(w);
  // The bar starts 2 pixels in and ends 1 short of the right edge. A width under 3 gives 0, not a
  // negative length.
  const int64_t inner = std::max<int64_t>(int64_t(w->width) - 3, 0);
  // Negative values and NaN both fail the comparison and draw an empty bar.
  const double v = w->valueFloat > 0 ? double(w->valueFloat) : 0.0;
  // Width 100 gives inner 97, so 0.5 fills 48 pixels after truncation. Values above 1 skip the
  // product and fill the bar.
  const int64_t fill = v > 1 ? inner : base::truncToInt32(double(inner) * v);
  color(w->style.fgColor);
  rect(x + 2, top - 2, x + fill + 2, top - w->height + 2);
  // Bounded: a large value would not fit the 16 bytes.
  char text[16];
  // The text uses the raw value, not the bounded one: 1.5 fills the bar but reads 150.0%.
  std::snprintf(text, sizeof text, "%.1f%%", double(w->valueFloat * 100.0f));
  if (!w->bitmap) return;
  wdgFillColor(w->bitmap->image[0], w->bitmap->imagesize[0], wdgColor{0, 0, 0, 0});
  // Rendered on each draw, and before the centring below, which needs the text size of the current
  // percentage.
  renderCaption(w, text);
  uploadCaption(w);
  drawText(x + centring(w->width, w->textWidth), top - centring(w->height, w->textHeight) - 2, w);
}

int32_t progressEvent(widget_item_p w, wm_event_t* ev) {
  switch (ev->type) {
    case WM_EVENT_MOUSE:
      // A click only records pressed; the bar's value stays as it is unless the callback changes
      // it.
      return mouse(w, ev, true, [&] {
        if (ev->mouse.left) w->pressed = 1;
      });
    case WDG_EVENT_DRAW:
      if (w->visible && glReady()) progressDraw(w);
      return 0;
    case WDG_EVENT_DESTROY: releaseCaption(w); return 0;
    default: return 0;
  }
}

}  // namespace

// These tables are outside the unnamed namespace, so other files can link to them and reach the
// handlers through their pointers.
widget_kind_t kindButton = {"BUTTON", WDG_BUTTON, buttonInit, buttonEvent};
widget_kind_t kindCheckbox = {"CHECKBOX", WDG_CHECKBOX, checkboxInit, checkboxEvent};
widget_kind_t kindRadiobutton = {"RADIOBUTTON", WDG_RADIOBUTTON, radioInit, radioEvent};
widget_kind_t kindProgress = {"PROGRESS", WDG_PROGRESS, progressInit, progressEvent};

}  // namespace widget
