// What the engine and its kinds share behind the public edge: the log line
// helpers, event sending, the coordinate helpers, the caption bitmaps and the
// kind table entries.
#pragma once

#include <climits>

#include "base/saturate.h"
#include "tm/tm.h"
#include "widget/widget.h"
#include "wm/gl_stub.h"

// Every line of the engine is written, at the plain level; tag names the
// part of the engine that writes it ("[widget]", "[widget][label]" ...).
#define WDG_LOG_TAGGED(tag, fmt, ...) \
  SYS_DbgMessage(SYS_LOG_NORMAL, tag "[%s:%d:%s()]" fmt "\n", SYS_POS __VA_OPT__(, ) __VA_ARGS__)
// The same with the kind's tag known only at run time ("button" ...).
#define WDG_LOG_KIND(kind, fmt, ...)                                                  \
  SYS_DbgMessage(SYS_LOG_NORMAL, "[widget][%s][%s:%d:%s()]" fmt "\n", kind, SYS_POS \
                 __VA_OPT__(, ) __VA_ARGS__)
#define WDG_LOG(fmt, ...) WDG_LOG_TAGGED("[widget]", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace widget {

namespace gl = ::wm::gl;

// The kind table's entries, one per kind module.
extern widget_kind_t kindWindow, kindButton, kindImg, kindFrame, kindLine, kindLabel, kindFont,
    kindGroup, kindCheckbox, kindRadiobutton, kindStyle, kindProgress;

// Sets the last error and answers -1.
int32_t fail(int32_t code);

// Sends an engine event of this type (other fields zero) to one widget;
// the kind's answer, 0 for a widget without an event function.
int32_t send(widget_item_p w, int32_t type);

// The first widget of the set with this ID, or null; the last error is left
// as it was.
widget_item_p findById(SYS_List_p set, int32_t id);

// The deepest a set's groups may nest: a group event walks a chain of
// nested groups one call level per group, and every draw pass repeats the
// walk from each group. Real dialogs nest a few levels; 64 leaves them room
// and keeps the walk small.
inline constexpr int32_t kGroupNestingLimit = 64;

// True when no pass of a group event through the set's groups visits more
// than levels groups (groups that name each other count once each). Linear
// in the set and its member lists; walks nothing recursively.
bool groupsNestWithin(SYS_List_p set, int32_t levels);

// True once the framework's GL entry points are filled: drawing, showing and
// texture work are skipped before that (a set parsed with no display).
bool glReady();

// Places and sizes from a description may be any 32-bit values: the draw
// and load paths work them out in 64 bits, where a sum of a few of them is
// exact, and turn them into floats only at the vertex. So a widget far
// outside the window draws nothing, and one reaching into it from there
// ends where the exact sum puts it.

// The window height the widget's coordinates turn on (0 without a window),
// and its top edge in the upward-growing projection.
int32_t windowHeight(const widget_item_t* w);
inline int64_t topEdge(const widget_item_t* w) { return int64_t(windowHeight(w)) - w->y; }

// The offset that centres something inner long in something size long:
// (size - inner) / 2, truncating toward zero.
inline int64_t centring(int64_t size, int64_t inner) { return (size - inner) / 2; }

// The current colour.
void color(const wdgColor& c);
// One vertex at a window position.
void vertex(int64_t x, int64_t y);
// The corners (x0, y0), (x0, y1), (x1, y1), (x1, y0) of a quad, inside a
// glBegin(GL_QUADS); rect draws them as a quad of their own.
void quad(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
void rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// A textured quad from (left, top) to (right, bottom), the texture running
// from 0 to s1 across and from t0 at the top to t1 at the bottom; its
// corners in the order bottom-left, top-left, top-right, bottom-right.
void texturedQuad(int64_t left, int64_t top, int64_t right, int64_t bottom, float s1, float t0,
                  float t1);

// Strictly inside the widget, in window pixels with y growing downward.
bool hit(const widget_item_t* w, const wm_event_t* ev);

// The kinds' common start: kind number, default look, strict attributes.
int32_t initCommon(widget_item_p w, int32_t kindId, const widget_style_t& look, int32_t count,
                   char** names, char** values);

// A look from colours written as RRGGBBAA and the three flags.
widget_style_t look(const char* fg, const char* bg, const char* over, const char* text,
                    int32_t background, int32_t border, int32_t onMouse);

// Renders text (the title when null) into the caption bitmap with the
// widget's font, setting textWidth and textHeight; nothing without a bitmap,
// a font or a text.
void renderCaption(widget_item_p w, const char* text = nullptr);
// Makes the 512 x 64 caption bitmap and renders the title into it.
int32_t makeCaption(widget_item_p w);
// Hands the caption bitmap to the texture manager under the widget's own
// name (unique per widget): uploaded again when cached, loaded (one
// reference) otherwise. The bitmap stays the widget's.
void uploadCaption(widget_item_p w);
// The caption's quad in the text colour: textWidth x textHeight with its
// top-left corner at (left, top), row 0 of the bitmap at the top.
void drawCaptionQuad(int64_t left, int64_t top, widget_item_p w);
// wdgDrawText at any 64-bit place, for the kinds' own captions.
void drawText(int64_t left, int64_t top, widget_item_p w);
// Takes the caption's texture out of the cache, then frees the bitmap.
void releaseCaption(widget_item_p w);
// The widget's file texture: the first call loads it (one reference), later
// ones only bind it; the GL name or -1.
int32_t holdFileTexture(widget_item_p w, const char* name, int32_t mode);
// Gives the widget's reference to its file texture back; the texture
// manager frees the texture and its image with the last reference.
void releaseFileTexture(widget_item_p w, const char* name);

// Frees everything a widget record owns (not the record).
void releaseOwned(widget_item_p w);

// Replaces an owned text with a tagged copy of text (null clears it).
void setText(char*& field, const char* text);

}  // namespace widget
