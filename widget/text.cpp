// The kinds around text: FONT (a font for the text widgets), LABEL (one line
// of text on a filled rectangle) and STYLE (a named look with its own
// attribute table and, with a font path, its own font).
#include <cstdio>
#include <cstdlib>

#include "widget/internal.h"

namespace widget {
namespace {

// Builds fonts and one-line captions for a widget set and lets later widgets reuse the looks. A
// font object made here travels by pointer copy, through a label's font ID or a style reference,
// so its maker must come earlier in the description and stay alive while others use it. A label's
// init leaves an unpainted bitmap; SHOW and UPDATE paint and upload it under the widget's name,
// and DRAW binds that name. FONT and STYLE only hold data and ignore events.
#define TXT_LOG(tag, fmt, ...) WDG_LOG_TAGGED("[widget][" tag "]", fmt __VA_OPT__(, ) __VA_ARGS__)

// A font object for a face registered under path, bound with the look's
// size, weight and slant. False when the object cannot be made.
bool makeFont(widget_item_p w, const char* faceName, int32_t halign, int32_t valign) {
  fr_font_t* font = ftNewFont(w->style.fontEncoding, 0xFFFFFFFFu, halign, valign);
  if (!font) return false;
  ftSetFont(font, faceName ? faceName : "", w->style.fontSize, w->style.fontBold ? 800 : 100,
            w->style.fontItalic);
  // ownFont is the pointer releaseOwned frees; style.font is the one used for rendering and copied
  // into other widgets, which must not free it.
  w->ownFont = font;
  w->style.font = font;
  return true;
}

// FONT -------------------------------------------------------------------

int32_t fontInit(widget_item_p w, int32_t count, char** names, char** values) {
  if (initCommon(w, WDG_FONT, widget_style_t{}, count, names, values) != 0) return -1;
  if (w->style.fontPath) ftAddFaceFromFile(w->style.fontPath);
  if (!makeFont(w, w->name, FR_LEFT, FR_TOP)) {
    TXT_LOG("font", "  ! not enough memory for font.");
    return fail(SYS_ERR_NOMEM);
  }
  TXT_LOG("font", "  - new widget: %s (%d) : %s id: %d bold: %d italic: %d encoding: %d",
          w->kind->tag, w->kindId, w->name ? w->name : "", w->id, w->style.fontBold,
          w->style.fontItalic, w->style.fontEncoding);
  if (w->style.fontPath) TXT_LOG("font", "    - font file: %s", w->style.fontPath);
  return 0;
}

int32_t fontEvent(widget_item_p, wm_event_t*) { return 0; }

// LABEL ------------------------------------------------------------------

// Fills the caption with the background, renders the title in the text
// colour (on the shared font object) over it.
void labelPaint(widget_item_p w) {
  wdgFillColor(w->bitmap->image[0], w->bitmap->imagesize[0], w->style.bgColor);
  // Several labels can share this font object, so the colour is set before each render; otherwise
  // the text could take another label's colour.
  if (w->style.font) ftSetColor(w->style.font, wdgPackColor(w->style.textColor));
  renderCaption(w);
}

int32_t labelInit(widget_item_p w, int32_t count, char** names, char** values) {
  // Set before the attributes are read, so WIDTH, HEIGHT and DEPTH can replace these defaults.
  w->width = 256;
  w->height = 32;
  w->depth = 1.0f;
  if (initCommon(w, WDG_LABEL, look("79818EFF", nullptr, nullptr, nullptr, 0, 0, 0), count, names,
                 values) != 0)
    return -1;
  if (w->fontId) {
    // A widget joins the set only after its init, so this search sees earlier widgets alone.
    // Coming after the attributes, it also overrides a font copied in by STYLE.
    widget_item_p font = findById(w->setHead, w->fontId);
    if (!font) {
      TXT_LOG("label", "  ! font id not found.");
      return fail(SYS_ERR_ARG);
    }
    w->style.font = font->style.font;
  }
  char name[32];
  std::snprintf(name, sizeof name, "label-%d", w->handle);
  // Replaces any NAME attribute, as the texture is bound under this text: handle 100000003 gives
  // label-100000003.
  setText(w->name, name);
  w->bitmap = txCreateDummy(2, w->width, w->height);
  if (!w->bitmap) return fail(SYS_ERR_ARG);
  TXT_LOG("label", "  - new widget: %s (%d) : %d, %d, %d %dx%d title: '%s'", w->kind->tag,
          w->kindId, w->x, w->y, w->handle, w->textWidth, w->textHeight, w->title ? w->title : "");
  TXT_LOG("label", "   - texture id: %s", w->name);
  return 0;
}

int32_t labelEvent(widget_item_p w, wm_event_t* ev) {
  switch (ev->type) {
    case WDG_EVENT_SHOW:
      if (!w->bitmap) return 0;
      labelPaint(w);
      uploadCaption(w);
      return 0;
    case WDG_EVENT_UPDATE:
      if (!w->bitmap) return 0;  // sent by a colour attribute during init
      labelPaint(w);
      uploadCaption(w);
      return 0;
    case WDG_EVENT_DRAW: {
      if (!w->visible || !glReady() || !w->bitmap) return 0;
      gl::glEnable(GL_TEXTURE_2D);
      tmBind(w->name);
      gl::glEnable(GL_BLEND);
      // Each channel becomes src x src + dst x (1 - src), without using alpha: black leaves the
      // window unchanged, full intensity replaces it, and 0.5 over 1.0 gives 0.25 + 0.5 = 0.75.
      gl::glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
      drawCaptionQuad(w->x, topEdge(w), w);
      return 0;
    }
    case WDG_EVENT_DESTROY: releaseCaption(w); return 0;
    default: return 0;
  }
}

// STYLE ------------------------------------------------------------------

int32_t integer(const char* v) { return int32_t(std::strtol(v ? v : "", nullptr, 10)); }

int32_t styleInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->kindId = WDG_STYLE;
  // Not strict, because STYLE's own names are unknown to the common table and are read in the loop
  // below; a bad STYLE reference still fails here.
  if (wdgProcessDefaultParams(w, count, names, values, 0) != 0) return -1;
  // Set between the two passes: the flags start on, even over a copied look, and BACKGROUND,
  // BORDER and ONMOUSE can still turn them off.
  w->style.background = w->style.border = w->style.onMouse = 1;
  int32_t halign = FR_LEFT, valign = FR_TOP;
  for (int32_t i = 0; i < count; ++i) {
    const char* v = values[i] ? values[i] : "";
    widget_style_t& s = w->style;
    switch (wdgParamIndex(kStyleParams, names[i])) {
      case 0:
        s.borderTopColor = s.borderBottomColor = s.borderLeftColor = s.borderRightColor =
            parseColor(v);
        break;
      case 1: wdgSetBorderTopColor(w, v); break;
      case 2: wdgSetBorderBottomColor(w, v); break;
      case 3: wdgSetBorderLeftColor(w, v); break;
      case 4: wdgSetBorderRightColor(w, v); break;
      case 5: wdgSetFgColor(w, v); break;
      case 6: wdgSetBgColor(w, v); break;
      case 7: wdgSetTextColor(w, v); break;
      case 8: wdgSetOverColor(w, v); break;
      case 10: s.fontSize = integer(v); break;
      // Read as a number, unlike the common BOLD: "1" is bold, while "yes" reads as 0.
      case 11: s.fontBold = integer(v); break;
      case 12: s.fontItalic = integer(v); break;
      case 13: s.fontEncoding = wdgParamEncoding(v); break;
      case 14:
        setText(w->ownFontPath, v);
        s.fontPath = w->ownFontPath;
        break;
      case 15: valign = wdgParamAlign(v); break;
      case 16: halign = wdgParamAlign(v); break;
      case 17: s.background = wdgParamBool(v); break;
      case 18: s.border = wdgParamBool(v); break;
      case 19: s.onMouse = wdgParamBool(v); break;
      default: break;  // not a STYLE attribute
    }
  }
  // Waits until the loop ends, so size, weight, encoding and alignment count wherever they stand
  // among the attributes. The path may also come from FONTNAME or a copied style.
  if (w->style.fontPath) {
    ftAddFaceFromFile(w->style.fontPath);
    if (!makeFont(w, w->style.fontPath, halign, valign)) {
      TXT_LOG("style", "  ! not enough memory for font.");
      return fail(SYS_ERR_NOMEM);
    }
  }
  TXT_LOG("style", "  - new widget: %s (%d) : %s id: %d", w->kind->tag, w->kindId,
          w->style.fontPath ? w->style.fontPath : "", w->id);
  return 0;
}

int32_t styleEvent(widget_item_p, wm_event_t*) { return 0; }

}  // namespace

widget_kind_t kindFont = {"FONT", WDG_FONT, fontInit, fontEvent};
widget_kind_t kindLabel = {"LABEL", WDG_LABEL, labelInit, labelEvent};
widget_kind_t kindStyle = {"STYLE", WDG_STYLE, styleInit, styleEvent};

}  // namespace widget
