// The widget engine's public edge: the widget record and its look, the kind
// table, the widget set calls (load a dialog description, show, draw, run a
// frame, hide, unload, look widgets up), the single-widget calls, the
// attribute parser the kinds share, and the drawing routines they share.
#pragma once

#include <cstdint>

#include "base/base.h"
#include "fr/fr.h"
#include "tl/tl.h"
#include "wm/wm.h"

struct widget_item_t;
using widget_item_p = widget_item_t*;
struct widget_kind_t;

// The application's item callback; its result is ignored.
using widget_callback_t = int32_t (*)(widget_item_p widget, wm_event_t* event);

// Kind numbers, in the kind table's order.
enum : int32_t {
  WDG_WINDOW = 0,
  WDG_BUTTON = 1,
  WDG_IMG = 2,
  WDG_FRAME = 3,
  WDG_LINE = 4,
  WDG_LABEL = 5,
  WDG_FONT = 6,
  WDG_GROUP = 7,
  WDG_CHECKBOX = 8,
  WDG_RADIOBUTTON = 9,
  WDG_STYLE = 10,
  WDG_PROGRESS = 11,
};

// The engine's own event types; the window manager's keep 0, 1 and 2.
enum : int32_t {
  WDG_EVENT_DRAW = 3,
  WDG_EVENT_DESTROY = 5,
  WDG_EVENT_SHOW = 6,
  WDG_EVENT_HIDE = 7,
  WDG_EVENT_ENABLE = 8,
  WDG_EVENT_DISABLE = 9,
  WDG_EVENT_UPDATE = 10,
};

// Source kinds of wdgLoad.
enum : int32_t { WDG_SOURCE_TEXT = 0, WDG_SOURCE_FILE = 1 };

struct wdgColor {
  float r, g, b, a;
};

// The look: copied whole by the kinds' defaults and by the STYLE attribute.
struct widget_style_t {
  wdgColor borderTopColor, borderBottomColor, borderLeftColor, borderRightColor;
  wdgColor fgColor, bgColor, overColor, textColor;
  int32_t fontSize;
  int32_t fontBold;
  int32_t fontItalic;
  int32_t fontEncoding;
  char* fontPath;     // borrowed: the widget that read the path owns it
  fr_font_t* font;    // borrowed: the FONT or STYLE widget that made it owns it
  int32_t background;
  int32_t border;
  int32_t onMouse;
};

struct widget_item_t {
  // The application declares these eleven fields: their order is fixed.
  SYS_List_p setHead;
  widget_kind_t* kind;
  wm_window_t* setWindow;
  wm_window_t* window;
  int32_t resizeable;
  int32_t dnd;
  int32_t gid;
  int32_t id;
  char* name;
  char* title;
  int32_t kindId;

  char* src;
  char* bg;
  int32_t bgFilter;
  int32_t x, y;
  int32_t x2, y2;
  int32_t handle;
  int32_t width, height;
  int32_t textWidth, textHeight;
  float aspect;
  float depth;
  int32_t memberCount;
  int32_t* members;
  int32_t visible;
  int32_t hover;
  int32_t fullscreen;
  int32_t disabled;
  int32_t pressed;
  int32_t valueInt;
  float valueFloat;
  char* valueText;
  widget_style_t style;
  int32_t fontId;
  pxBitmap bitmap;
  widget_callback_t callback;

  // What this widget owns of its look (the look itself may point elsewhere
  // after a STYLE copy).
  char* ownFontPath;
  fr_font_t* ownFont;
  // The widget holds one reference to its file texture (bg or src) in the
  // texture manager, taken at its first show and given back at destroy.
  int32_t fileTextureHeld;
};

// One widget kind of the kind table.
struct widget_kind_t {
  const char* tag;
  int32_t number;
  int32_t (*init)(widget_item_p widget, int32_t count, char** names, char** values);
  int32_t (*event)(widget_item_p widget, wm_event_t* event);
};

// One attribute name of an attribute table (tables end with a null name).
struct widget_param_t {
  const char* name;
  int32_t code;
};

// The kind table: null-terminated, in kind-number order.
extern widget_kind_t* const widget_kinds[];

// Sets.
int32_t wdgInit();
SYS_List_p wdgLoad(int32_t source, const char* pathOrText);
int32_t wdgUnload(SYS_List_p set);
int32_t wdgShow(SYS_List_p set);
int32_t wdgHide(SYS_List_p set);
int32_t wdgDraw(SYS_List_p set);
int32_t wdgProcess(SYS_List_p set);
int32_t wdgSetCallback(SYS_List_p set, widget_callback_t callback);
widget_item_p wdgGetById(SYS_List_p set, int32_t id);
widget_item_p wdgGetByType(SYS_List_p set, int32_t kind);

// Single widgets.
int32_t wdgUpdate(widget_item_p widget);
int32_t wdgSetTitle(widget_item_p widget, const char* text);
int32_t wdgSetSrc(widget_item_p widget, const char* text);
int32_t wdgGetPos(widget_item_p widget, int32_t* x, int32_t* y);
int32_t wdgGetSize(widget_item_p widget, int32_t* width, int32_t* height);
int32_t wdgSetPos(widget_item_p widget, int32_t x, int32_t y);
int32_t wdgSetSize(widget_item_p widget, int32_t width, int32_t height);
int32_t wdgSetItemCallback(widget_item_p widget, widget_callback_t callback);
int32_t wdgShowItem(widget_item_p widget);
int32_t wdgHideItem(widget_item_p widget);
int32_t wdgEnable(widget_item_p widget);
int32_t wdgDisable(widget_item_p widget);
int32_t wdgEnableAndDraw(widget_item_p widget);
int32_t wdgGetValueInt(widget_item_p widget);
float wdgGetValueFloat(widget_item_p widget);
const char* wdgGetValueStr(widget_item_p widget);

// The colours a widget's look holds, one list: (setter suffix, field).
#define WDG_COLORS(X)                          \
  X(FgColor, fgColor)                          \
  X(BgColor, bgColor)                          \
  X(OverColor, overColor)                      \
  X(TextColor, textColor)                      \
  X(BorderTopColor, borderTopColor)            \
  X(BorderBottomColor, borderBottomColor)      \
  X(BorderLeftColor, borderLeftColor)          \
  X(BorderRightColor, borderRightColor)

#define WDG_COLOR_DECL(suffix, field)                                  \
  int32_t wdgSet##suffix(widget_item_p widget, const char* text);      \
  int32_t wdgSet##suffix##RGBA(widget_item_p widget, int32_t r, int32_t g, int32_t b, int32_t a);
WDG_COLORS(WDG_COLOR_DECL)
#undef WDG_COLOR_DECL

// Callbacks handed to the XML reader and the window manager.
int32_t XML_open(SYS_XML_p xml, const char* tag, int32_t count, char** names, char** values);
int32_t widget_wm_event(wm_event_t* event);

// Attribute parsing.
int32_t wdgProcessParams(const widget_param_t* table, widget_item_p widget, int32_t count,
                         char** names, char** values, int32_t strict);
int32_t wdgProcessDefaultParams(widget_item_p widget, int32_t count, char** names, char** values,
                                int32_t strict);
int32_t wdgParamIndex(const widget_param_t* table, const char* name);
int32_t wdgParamBool(const char* text);
int32_t wdgParamEncoding(const char* text);
int32_t wdgParamAlign(const char* text);

// Drawing routines the kinds share.
uint32_t wdgPackColor(const wdgColor& color);
uint32_t wdgPackPixel(const wdgColor& color);
void wdgFillColor(void* pixels, int32_t bytes, const wdgColor& color);
void wdgDrawBackground(widget_item_p widget);
void wdgDrawBorder(widget_item_p widget);
void wdgDrawText(int32_t x, int32_t y, widget_item_p widget);

namespace widget {
// The colour value form: "334051FF" as RGBA floats.
wdgColor parseColor(const char* text);
// The two attribute tables (common and STYLE's own).
extern const widget_param_t kCommonParams[];
extern const widget_param_t kStyleParams[];
}  // namespace widget
