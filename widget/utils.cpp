// The attribute parser every kind uses: the common attribute table, the value
// forms (integers, reals, texts, colours, booleans, filter, encoding and
// alignment words, values, style references) and the colour packing.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "widget/internal.h"

#define UTL_LOG(fmt, ...) WDG_LOG_TAGGED("[widget][utils]", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace widget {

// The common attributes, one list: (name, code).
#define WDG_COMMON_PARAMS(X)                                                              \
  X("WIDTH", 1) X("HEIGHT", 2) X("X", 3) X("Y", 4) X("TITLE", 5) X("ID", 6)               \
  X("FULLSCREEN", 7) X("BGCOLOR", 8) X("FGCOLOR", 13) X("OCOLOR", 17) X("COLOR", 18)      \
  X("GCOLOR", 27) X("BGFILTER", 9) X("BG", 10) X("SRC", 11) X("ASPECT", 12) X("X2", 14)   \
  X("Y2", 15) X("DEPTH", 16) X("NAME", 19) X("SIZE", 20) X("BOLD", 21) X("ITALIC", 22)     \
  X("FONTID", 23) X("ENCODING", 24) X("FONTNAME", 25) X("WID", 26) X("GID", 28)            \
  X("STYLE", 29) X("VALUE", 30) X("RESIZEABLE", 31) X("DND", 32)

// STYLE's own attributes: (name, code).
#define WDG_STYLE_PARAMS(X)                                                               \
  X("BAC", 0) X("BTC", 1) X("BBC", 2) X("BLC", 3) X("BRC", 4) X("FC", 5) X("BC", 6)        \
  X("TC", 7) X("OC", 8) X("FONT-SIZE", 10) X("FONT-BOLD", 11) X("FONT-ITALIC", 12)         \
  X("FONT-ENCODING", 13) X("FONT-PATH", 14) X("TEXT-VALIGN", 15) X("TEXT-HALIGN", 16)      \
  X("BACKGROUND", 17) X("BORDER", 18) X("ONMOUSE", 19)

#define WDG_PARAM_ENTRY(name, code) {name, code},
const widget_param_t kCommonParams[] = {WDG_COMMON_PARAMS(WDG_PARAM_ENTRY){nullptr, 0}};
const widget_param_t kStyleParams[] = {WDG_STYLE_PARAMS(WDG_PARAM_ENTRY){nullptr, 0}};
#undef WDG_PARAM_ENTRY

namespace {

int32_t toInt(const char* text) {
  return int32_t(std::strtol(text ? text : "", nullptr, 10));
}

// A real as a 32-bit float; values beyond its range are held at its limits.
float toFloat(const char* text) {
  double v = std::strtod(text ? text : "", nullptr);
  if (std::isnan(v)) return 0.0f;
  if (v > 3.0e38) return 3.0e38f;
  if (v < -3.0e38) return -3.0e38f;
  return float(v);
}

int32_t filterWord(const char* text) {
  static constexpr const char* kWords[] = {"nearest", "linear", "mipmap_nearest", "mipmap_linear"};
  for (int32_t i = 0; i < 4; ++i)
    if (text && strcasecmp(text, kWords[i]) == 0) return i;
  return 1;
}

// The value form: digits and points only are a number (a real when a point
// is among them); anything else is kept as text.
void setValue(widget_item_p w, const char* text) {
  if (!text || !*text) {
    w->valueInt = 0;
    return;
  }
  bool numeric = true, point = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '.') point = true;
    else if (*p < '0' || *p > '9') numeric = false;
  }
  if (!numeric) setText(w->valueText, text);
  else if (point) w->valueFloat = toFloat(text);
  else w->valueInt = toInt(text);
}

void setColor(widget_item_p w, wdgColor& field, const char* text) {
  field = parseColor(text);
  send(w, WDG_EVENT_UPDATE);
}

// Copies the look of the STYLE widget named by ID; false when there is none.
bool copyStyle(widget_item_p w, const char* text) {
  widget_item_p style = findById(w->setHead, toInt(text));
  if (!style || style->kindId != WDG_STYLE) {
    UTL_LOG("  ! requested item isn't style.");
    return false;
  }
  w->style = style->style;
  return true;
}

}  // namespace

wdgColor parseColor(const char* text) {
  const uint32_t v = uint32_t(std::strtoul(text ? text : "", nullptr, 16));
  constexpr float k = 1.0f / 255.0f;
  return {float(v >> 24) * k, float((v >> 16) & 0xFF) * k, float((v >> 8) & 0xFF) * k,
          float(v & 0xFF) * k};
}

void setText(char*& field, const char* text) {
  if (field) SYS_MEM_FREE(field);
  field = text ? SYS_STRDUP(text) : nullptr;
}

}  // namespace widget

using namespace widget;

int32_t wdgParamIndex(const widget_param_t* table, const char* name) {
  if (table && name)
    for (const widget_param_t* p = table; p->name; ++p)
      if (strcasecmp(p->name, name) == 0) return p->code;
  errSetLastError(SYS_ERR_ARG);
  return -1;
}

int32_t wdgParamBool(const char* text) {
  if (!text) return 0;
  for (const char* word : {"true", "yes", "on", "enable"})
    if (strcasecmp(text, word) == 0) return 1;
  return std::strcmp(text, "1") == 0 ? 1 : 0;
}

int32_t wdgParamEncoding(const char* text) {
  struct Word { const char* name; int32_t code; };
  static constexpr Word kWords[] = {{"UNICODE", 30},   {"UTF8", 20},     {"ISO-8859-1", 1},
                                    {"ISO88591", 1},   {"ISO-8859-2", 2}, {"ISO88592", 2}};
  for (const Word& w : kWords)
    if (text && strcasecmp(text, w.name) == 0) return w.code;
  errSetLastError(SYS_ERR_ARG);
  return -1;
}

int32_t wdgParamAlign(const char* text) {
  struct Word { const char* name; int32_t code; };
  static constexpr Word kWords[] = {{"none", -1}, {"top", 3},  {"bottom", 4},
                                    {"center", 2}, {"middle", 2}, {"left", 0}, {"right", 1}};
  for (const Word& w : kWords)
    if (text && strcasecmp(text, w.name) == 0) return w.code;
  errSetLastError(SYS_ERR_ARG);
  return -1;
}

int32_t wdgProcessParams(const widget_param_t* table, widget_item_p w, int32_t count, char** names,
                         char** values, int32_t strict) {
  if (!w || count < 0 || (count > 0 && (!names || !values))) return fail(SYS_ERR_ARG);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = names[i];
    const char* value = values[i] ? values[i] : "";
    int32_t code = wdgParamIndex(table, name);
    bool known = true;
    switch (code) {
      case 1: w->width = toInt(value); break;
      case 2: w->height = toInt(value); break;
      case 3: w->x = toInt(value); break;
      case 4: w->y = toInt(value); break;
      case 5: setText(w->title, value); break;
      case 6: w->id = toInt(value); break;
      case 7: w->fullscreen = toInt(value); break;
      case 8: setColor(w, w->style.bgColor, value); break;
      case 13: setColor(w, w->style.fgColor, value); break;
      case 17: setColor(w, w->style.overColor, value); break;
      case 18: setColor(w, w->style.textColor, value); break;
      case 9: w->bgFilter = filterWord(value); break;
      case 10: setText(w->bg, value); break;
      case 11: setText(w->src, value); break;
      case 12: w->aspect = toFloat(value); break;
      case 14: w->x2 = toInt(value); break;
      case 15: w->y2 = toInt(value); break;
      case 16: w->depth = toFloat(value); break;
      case 19: setText(w->name, value); break;
      case 20: w->style.fontSize = toInt(value); break;
      case 21: w->style.fontBold = wdgParamBool(value); break;
      case 22: w->style.fontItalic = wdgParamBool(value); break;
      case 23: w->fontId = toInt(value); break;
      case 24: w->style.fontEncoding = wdgParamEncoding(value); break;
      case 25:
        setText(w->ownFontPath, value);
        w->style.fontPath = w->ownFontPath;
        break;
      case 26: break;  // WID: the GROUP reads it itself
      case 28: w->gid = toInt(value); break;
      case 29:
        if (!copyStyle(w, value)) return fail(SYS_ERR_ARG);
        break;
      case 30: setValue(w, value); break;
      case 31: w->resizeable = wdgParamBool(value); break;
      case 32: w->dnd = wdgParamBool(value); break;
      default: known = false; break;  // GCOLOR and names not in the table
    }
    if (known) continue;
    errSetLastError(SYS_ERR_ARG);
    if (strict) {
      UTL_LOG("  ! unknown parameter: %s(%s)", name ? name : "", value);
      return fail(SYS_ERR_ARG);
    }
  }
  return 0;
}

int32_t wdgProcessDefaultParams(widget_item_p w, int32_t count, char** names, char** values,
                                int32_t strict) {
  return wdgProcessParams(kCommonParams, w, count, names, values, strict);
}

// Components become truncate(c x 255) (their low 8 bits).
namespace {
uint32_t byteOf(float c) {
  double v = double(c) * 255.0;
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return uint32_t(int32_t(v)) & 0xFF;
}
bool redFirst() { return txOptions(TX_OPT_ORDER_QUERY, 0) != 0; }
uint32_t rgba(const wdgColor& c) {
  return byteOf(c.r) << 24 | byteOf(c.g) << 16 | byteOf(c.b) << 8 | byteOf(c.a);
}
uint32_t abgr(const wdgColor& c) {
  return byteOf(c.a) << 24 | byteOf(c.b) << 16 | byteOf(c.g) << 8 | byteOf(c.r);
}
}  // namespace

uint32_t wdgPackColor(const wdgColor& c) {
  return txOptions(TX_OPT_ORDER_QUERY, 0) == 1 ? rgba(c) : abgr(c);
}

uint32_t wdgPackPixel(const wdgColor& c) { return redFirst() ? abgr(c) : rgba(c); }

void wdgFillColor(void* pixels, int32_t bytes, const wdgColor& c) {
  if (!pixels || bytes <= 0) return;
  const uint32_t word = wdgPackPixel(c);
  auto* p = static_cast<uint8_t*>(pixels);
  const size_t end = size_t(bytes) & ~size_t{3};
  if (end == 0) return;
  if (word == 0) {
    // Transparent black, the fill of every caption before its text: a page
    // that holds only zeros already is left unwritten. A new caption comes
    // zeroed from the allocator, and a large block's untouched pages are
    // the system's shared zero page until written: writing zeros there would
    // make the system give each one a page of its own.
    static const uint8_t zeros[4096] = {};
    for (size_t at = 0; at < end;) {
      const size_t toPage = sizeof zeros - (reinterpret_cast<uintptr_t>(p + at) & (sizeof zeros - 1));
      const size_t n = std::min(toPage, end - at);
      if (std::memcmp(p + at, zeros, n) != 0) std::memset(p + at, 0, n);
      at += n;
    }
    return;
  }
  // The first pixel, then what is filled copied onto what follows: a caption
  // (128 KB) takes 16 block copies instead of 32,768 pixel stores.
  std::memcpy(p, &word, 4);
  for (size_t done = 4; done < end;) {
    const size_t n = std::min(done, end - done);
    std::memcpy(p + done, p, n);
    done += n;
  }
}
