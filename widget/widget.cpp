// The widget engine: the kind table, loading a dialog description into a
// flat widget set, the widget handles, event dispatch from the window
// manager, the draw pass and the set and single-widget calls.
#include <cstring>
#include <strings.h>

#include <utility>

#include "widget/internal.h"

widget_kind_t* const widget_kinds[] = {
    &widget::kindWindow,   &widget::kindButton,   &widget::kindImg,      &widget::kindFrame,
    &widget::kindLine,     &widget::kindLabel,    &widget::kindFont,     &widget::kindGroup,
    &widget::kindCheckbox, &widget::kindRadiobutton, &widget::kindStyle, &widget::kindProgress,
    nullptr};

namespace widget {
namespace {

// Every load takes the next base; widgets number from base + 0 in order.
int32_t gHandleBase = 100000000;
int32_t gHandleCounter = 0;

widget_item_p item(SYS_List_p n) { return static_cast<widget_item_p>(n->data); }

widget_item_p firstOfKind(SYS_List_p set, int32_t kindId) {
  for (SYS_List_p n = set; n; n = n->next)
    if (item(n) && item(n)->kindId == kindId && item(n)->kind) return item(n);
  return nullptr;
}

// What the loader keeps at hand while its reader builds a set: the set's
// last node, so each new widget is linked in without a walk of the set, and
// its first WINDOW once one went in. XML_open handed to any other reader
// (or finding the reader's list changed) walks the list for both instead.
struct Building {
  SYS_XML_p xml = nullptr;
  SYS_List_p head = nullptr;  // the reader's user list as the last append left it
  SYS_List_p tail = nullptr;
  widget_item_p window = nullptr;
};
Building* gBuilding = nullptr;

Building* buildingFor(SYS_XML_p xml) {
  Building* b = gBuilding;
  return b && b->xml == xml && b->head == static_cast<SYS_List_p>(xml->user) ? b : nullptr;
}

SYS_List_p lastNode(SYS_List_p head) {
  SYS_List_p tail = head;
  while (tail && tail->next) tail = tail->next;
  return tail;
}

// Appends data after tail, the last node of its list (null for an empty
// list): the new node, or null when the list had no memory for it. From its
// tail a list is a list of one node, so the list's own append links the new
// node there in one step; it hands back the node it was given, with the new
// node as its next, or with none when the node could not be made.
SYS_List_p appendAfter(SYS_List_p tail, void* data) {
  if (!tail) return SYS_ListAddLast(nullptr, data);
  SYS_ListAddLast(tail, data);
  return tail->next;
}

int32_t ignoreData(SYS_XML_p, const char*, int32_t, char**, char**, const char*) { return 0; }
int32_t ignoreEnd(SYS_XML_p, const char*) { return 0; }

void freeWidget(widget_item_p w) {
  releaseOwned(w);
  SYS_MEM_FREE(w);
}

}  // namespace

int32_t fail(int32_t code) {
  errSetLastError(code);
  return -1;
}

int32_t send(widget_item_p w, int32_t type) {
  if (!w || !w->kind || !w->kind->event) return 0;
  wm_event_t ev{};
  ev.type = type;
  return w->kind->event(w, &ev);
}

widget_item_p findById(SYS_List_p set, int32_t id) {
  for (SYS_List_p n = set; n; n = n->next)
    if (item(n) && item(n)->id == id) return item(n);
  return nullptr;
}

void releaseOwned(widget_item_p w) {
  for (char** text : {&w->name, &w->title, &w->src, &w->bg, &w->valueText, &w->ownFontPath})
    if (*text) SYS_MEM_FREE(*text);
  if (w->members) SYS_MEM_FREE(w->members);
  w->memberCount = 0;
  if (w->ownFont) ftFreeFont(w->ownFont);
  w->ownFont = nullptr;
  if (w->bitmap && w->kindId != WDG_IMG) txFree(&w->bitmap);
  w->bitmap = nullptr;
}

}  // namespace widget

using namespace widget;

int32_t XML_open(SYS_XML_p xml, const char* tag, int32_t count, char** names, char** values) {
  if (!xml || !tag) return 0;
  for (widget_kind_t* const* k = widget_kinds; *k; ++k) {
    if (strcasecmp((*k)->tag, tag) != 0) continue;
    auto list = static_cast<SYS_List_p>(xml->user);
    Building* building = buildingFor(xml);
    widget_item_p window = building ? building->window : firstOfKind(list, WDG_WINDOW);
    if (!window) errSetLastError(SYS_ERR_NOTINLIST);
    auto* w = static_cast<widget_item_p>(SYS_MEM_GET(sizeof(widget_item_t), "new widget"));
    if (!w) return 0;
    w->setWindow = window ? window->window : nullptr;
    w->kind = *k;
    w->setHead = list;
    w->handle = gHandleBase + gHandleCounter++;
    if ((*k)->init(w, count, names, values) != 0) {
      WDG_LOG("  ! error in initialization: %s", (*k)->tag);
      freeWidget(w);
      return 0;
    }
    SYS_List_p node = appendAfter(building ? building->tail : lastNode(list), w);
    if (!node) {
      send(w, WDG_EVENT_DESTROY);
      freeWidget(w);
      return 0;
    }
    SYS_List_p head = list ? list : node;
    xml->user = head;
    if (building) {
      building->head = head;
      building->tail = node;
      if (!building->window && w->kindId == WDG_WINDOW) building->window = w;
    }
    return 0;
  }
  return 0;
}

int32_t widget_wm_event(wm_event_t* event) {
  if (!event || !event->window) return 0;
  auto set = reinterpret_cast<SYS_List_p>(wmOptions(event->window, WM_OPT_GET_USERDATA, 0));
  for (SYS_List_p n = set; n; n = n->next) {
    widget_item_p w = item(n);
    if (w && w->kind && w->kind->event) w->kind->event(w, event);
  }
  return 0;
}

int32_t wdgInit() {
  errClear();
  return 0;
}

SYS_List_p wdgLoad(int32_t source, const char* pathOrText) {
  errClear();
  ++gHandleBase;
  gHandleCounter = 0;
  if (!pathOrText) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  SYS_XML_p xml = SYS_XMLOpen(source, pathOrText);
  if (!xml) return nullptr;
  SYS_XMLSetCB(xml, XML_open, ignoreData, ignoreEnd, nullptr);
  Building building{xml};
  Building* const outer = std::exchange(gBuilding, &building);
  const int32_t parsed = SYS_XMLParse(xml);
  gBuilding = outer;
  const int32_t code = errPeekLastError();
  auto set = static_cast<SYS_List_p>(xml->user);
  SYS_XMLClose(xml);
  if (parsed != 0) {
    // A malformed description gives no half-built dialog.
    if (set) wdgUnload(set);
    errSetLastError(code ? code : SYS_ERR_ARG);
    return nullptr;
  }
  if (set && !groupsNestWithin(set, kGroupNestingLimit)) {
    // Groups nested past the limit would take every show and draw pass
    // down a chain as long as the description: refused like a malformed one.
    WDG_LOG("  ! groups nest deeper than %d levels.", kGroupNestingLimit);
    wdgUnload(set);
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  widget_item_p window = firstOfKind(set, WDG_WINDOW);
  if (window && window->window) {
    wmOptions(window->window, WM_OPT_SET_USERDATA, reinterpret_cast<intptr_t>(set));
    errClear();
  } else {
    errSetLastError(SYS_ERR_NOTINLIST);
  }
  return set;
}

int32_t wdgUnload(SYS_List_p set) {
  errClear();
  if (!set) return fail(SYS_ERR_ARG);
  WDG_LOG("  - unload widget set.");
  // Textures are deleted while a context of their share group is current:
  // the set's window is made current and goes last, with its context.
  widget_item_p first = firstOfKind(set, WDG_WINDOW);
  if (first && first->window && first->window->glContext) wmMakeCurrent(first->window);
  for (bool windows : {false, true})
    for (SYS_List_p n = set; n; n = n->next)
      if (widget_item_p w = item(n); w && (w->kindId == WDG_WINDOW) == windows)
        send(w, WDG_EVENT_DESTROY);
  for (SYS_List_p n = set; n; n = n->next) {
    if (widget_item_p w = item(n)) freeWidget(w);
    n->data = nullptr;
  }
  SYS_ListRemove(set);
  return 0;
}

int32_t wdgShow(SYS_List_p set) {
  errClear();
  if (!set) return fail(SYS_ERR_ARG);
  for (SYS_List_p n = set; n; n = n->next) {
    item(n)->visible = 1;
    send(item(n), WDG_EVENT_SHOW);
  }
  return wdgDraw(set);
}

int32_t wdgHide(SYS_List_p set) {
  errClear();
  if (!set) return fail(SYS_ERR_ARG);
  for (SYS_List_p n = set; n; n = n->next) {
    item(n)->visible = 0;
    send(item(n), WDG_EVENT_HIDE);
  }
  return 0;
}

int32_t wdgDraw(SYS_List_p set) {
  errClear();
  if (!set) return fail(SYS_ERR_ARG);
  widget_item_p first = firstOfKind(set, WDG_WINDOW);
  if (!first) errSetLastError(SYS_ERR_NOTINLIST);
  else if (first->window && first->window->glContext) wmMakeCurrent(first->window);
  widget_item_p last = nullptr;
  for (SYS_List_p n = set; n; n = n->next) {
    send(item(n), WDG_EVENT_DRAW);
    if (item(n)->kindId == WDG_WINDOW) last = item(n);
  }
  if (last && last->window) wmSwapBuffers(last->window);
  return 0;
}

int32_t wdgProcess(SYS_List_p set) {
  errClear();
  if (!set) return fail(SYS_ERR_ARG);
  wmPumpMessages();
  return wdgDraw(set);
}

int32_t wdgSetCallback(SYS_List_p set, widget_callback_t callback) {
  errClear();
  if (!set || !callback) return fail(SYS_ERR_ARG);
  for (SYS_List_p n = set; n; n = n->next) item(n)->callback = callback;
  return 0;
}

widget_item_p wdgGetById(SYS_List_p set, int32_t id) {
  errClear();
  widget_item_p w = findById(set, id);
  if (!w) errSetLastError(SYS_ERR_NOTINLIST);
  return w;
}

widget_item_p wdgGetByType(SYS_List_p set, int32_t kind) {
  errClear();
  widget_item_p w = firstOfKind(set, kind);
  if (!w) errSetLastError(SYS_ERR_NOTINLIST);
  return w;
}

// The single-widget calls share their start: a null widget fails with 10.
#define WDG_CHECK(w)                     \
  errClear();                            \
  if (!(w)) return fail(SYS_ERR_ARG)

int32_t wdgUpdate(widget_item_p w) {
  WDG_CHECK(w);
  if (!w->kind) return fail(SYS_ERR_ARG);
  send(w, WDG_EVENT_UPDATE);
  return 0;
}

int32_t wdgSetTitle(widget_item_p w, const char* text) {
  WDG_CHECK(w && text);
  setText(w->title, text);
  send(w, WDG_EVENT_UPDATE);
  return 0;
}

int32_t wdgSetSrc(widget_item_p w, const char* text) {
  WDG_CHECK(w && text);
  setText(w->src, text);
  send(w, WDG_EVENT_UPDATE);
  return 0;
}

int32_t wdgGetPos(widget_item_p w, int32_t* x, int32_t* y) {
  WDG_CHECK(w);
  if (x) *x = w->x;
  if (y) *y = w->y;
  return 0;
}

int32_t wdgGetSize(widget_item_p w, int32_t* width, int32_t* height) {
  WDG_CHECK(w);
  if (width) *width = w->width;
  if (height) *height = w->height;
  return 0;
}

int32_t wdgSetPos(widget_item_p w, int32_t x, int32_t y) {
  WDG_CHECK(w);
  w->x = x;
  w->y = y;
  send(w, WDG_EVENT_UPDATE);
  return 0;
}

int32_t wdgSetSize(widget_item_p w, int32_t width, int32_t height) {
  WDG_CHECK(w);
  w->width = width;
  w->height = height;
  send(w, WDG_EVENT_UPDATE);
  return 0;
}

int32_t wdgSetItemCallback(widget_item_p w, widget_callback_t callback) {
  WDG_CHECK(w && callback);
  w->callback = callback;
  return 0;
}

// Flag changes followed by the event that tells the widget: (call, field,
// value, event).
#define WDG_FLAG_CALLS(X)                          \
  X(wdgShowItem, visible, 1, WDG_EVENT_SHOW)       \
  X(wdgHideItem, visible, 0, WDG_EVENT_HIDE)       \
  X(wdgEnable, disabled, 0, WDG_EVENT_ENABLE)      \
  X(wdgDisable, disabled, 1, WDG_EVENT_DISABLE)    \
  X(wdgEnableAndDraw, disabled, 0, WDG_EVENT_DRAW)

#define WDG_FLAG_CALL(fn, field, value, event) \
  int32_t fn(widget_item_p w) {                \
    WDG_CHECK(w);                              \
    w->field = value;                          \
    send(w, event);                            \
    return 0;                                  \
  }
WDG_FLAG_CALLS(WDG_FLAG_CALL)
#undef WDG_FLAG_CALL

int32_t wdgGetValueInt(widget_item_p w) {
  WDG_CHECK(w);
  return w->valueInt;
}

float wdgGetValueFloat(widget_item_p w) {
  errClear();
  if (!w) {
    errSetLastError(SYS_ERR_ARG);
    return -1.0f;
  }
  return w->valueFloat;
}

const char* wdgGetValueStr(widget_item_p w) {
  errClear();
  if (!w) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  return w->valueText;
}

#define WDG_COLOR_SETTERS(suffix, field)                                                     \
  int32_t wdgSet##suffix(widget_item_p w, const char* text) {                                \
    WDG_CHECK(w && text);                                                                    \
    w->style.field = parseColor(text);                                                       \
    send(w, WDG_EVENT_UPDATE);                                                               \
    return 0;                                                                                \
  }                                                                                          \
  int32_t wdgSet##suffix##RGBA(widget_item_p w, int32_t r, int32_t g, int32_t b, int32_t a) { \
    WDG_CHECK(w);                                                                            \
    constexpr float k = 1.0f / 255.0f;                                                       \
    w->style.field = {float(r & 0xFF) * k, float(g & 0xFF) * k, float(b & 0xFF) * k,         \
                      float(a & 0xFF) * k};                                                  \
    send(w, WDG_EVENT_UPDATE);                                                               \
    return 0;                                                                                \
  }
WDG_COLORS(WDG_COLOR_SETTERS)
#undef WDG_COLOR_SETTERS
