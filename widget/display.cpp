// The kinds that only show something: LINE, IMG and FRAME, with the start
// every kind's init shares.
#include <algorithm>

#include "widget/internal.h"

namespace widget {

widget_style_t look(const char* fg, const char* bg, const char* over, const char* text,
                    int32_t background, int32_t border, int32_t onMouse) {
  widget_style_t s{};
  if (fg) s.fgColor = parseColor(fg);
  if (bg) s.bgColor = parseColor(bg);
  if (over) s.overColor = parseColor(over);
  if (text) s.textColor = parseColor(text);
  s.background = background;
  s.border = border;
  s.onMouse = onMouse;
  return s;
}

int32_t initCommon(widget_item_p w, int32_t kindId, const widget_style_t& style, int32_t count,
                   char** names, char** values) {
  w->kindId = kindId;
  w->style = style;
  return wdgProcessDefaultParams(w, count, names, values, 1);
}

namespace {

#define DSP_LOG(tag, fmt, ...) WDG_LOG_TAGGED("[widget][" tag "]", fmt __VA_OPT__(, ) __VA_ARGS__)

// LINE -------------------------------------------------------------------

int32_t lineInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->depth = 1.0f;
  if (initCommon(w, WDG_LINE, look("79818EFF", nullptr, nullptr, nullptr, 0, 0, 0), count, names,
                 values) != 0)
    return -1;
  DSP_LOG("line", "  - new widget: %s (%d) : %d, %d %d, %d %f", w->kind->tag, w->kindId, w->x,
          w->y, w->x2, w->y2, double(w->depth));
  return 0;
}

// Mesa's renderer drops a line with an end beyond about 2^30 pixels, so a
// line reaching into the window from further out is first cut to a square
// that holds any viewport (GL's are a few ten thousand pixels at most) with
// room to spare for the line's width. The segment from (x0, y0) to (x1, y1),
// cut in place; false when none of it is inside. A line inside the square
// keeps its ends as they are.
constexpr double kLineReach = 1 << 20;

bool cutToReach(double& x0, double& y0, double& x1, double& y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  // Inside where p * t <= q for each side: left, right, bottom, top.
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {x0 + kLineReach, kLineReach - x0, y0 + kLineReach, kLineReach - y0};
  double enter = 0, leave = 1;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
    } else if (p[i] < 0) {
      enter = std::max(enter, q[i] / p[i]);
    } else {
      leave = std::min(leave, q[i] / p[i]);
    }
  }
  if (enter > leave) return false;
  const double ax = x0, ay = y0;
  if (enter > 0) x0 = ax + enter * dx, y0 = ay + enter * dy;
  if (leave < 1) x1 = ax + leave * dx, y1 = ay + leave * dy;
  return true;
}

int32_t lineEvent(widget_item_p w, wm_event_t* ev) {
  if (ev->type != WDG_EVENT_DRAW || !w->visible || !glReady()) return 0;
  const int64_t H = windowHeight(w);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  gl::glLineWidth(w->depth);
  color(w->style.fgColor);
  // Exact in double: every value here is below 2^33.
  double x0 = double(w->x), y0 = double(H - w->y), x1 = double(w->x2), y1 = double(H - w->y2);
  if (!cutToReach(x0, y0, x1, y1)) return 0;
  gl::glBegin(GL_LINES);
  gl::glVertex2f(float(x0), float(y0));
  gl::glVertex2f(float(x1), float(y1));
  gl::glEnd();
  return 0;
}

// IMG --------------------------------------------------------------------

int32_t imgInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->aspect = 1.0f;
  if (initCommon(w, WDG_IMG, widget_style_t{}, count, names, values) != 0) return -1;
  if (!w->src) DSP_LOG("img", "  ! widget_img: texture is not defined.");
  DSP_LOG("img", "  - new widget: %s (%d) : %s %d, %d, %d %dx%d %d", w->kind->tag, w->kindId,
          w->src ? w->src : "", w->x, w->y, w->handle, w->width, w->height, w->bgFilter);
  return 0;
}

void imgShow(widget_item_p w) {
  if (!w->visible || !w->src || !glReady()) return;
  holdFileTexture(w, w->src, w->bgFilter);
  w->bitmap = tmGetBitmap(w->src);
  if (!w->bitmap || w->bitmap->width <= 0) return;
  const txBitmap& b = *w->bitmap;
  if (w->width == 0) {
    w->width = b.width;
    if (w->height == 0) w->height = b.height;
  } else if (w->height == 0) {
    w->height = base::truncToInt32(double(float(w->width) / float(b.width) * float(b.height) * w->aspect));
    if (w->height == 0) w->height = b.height;
  }
}

void imgDraw(widget_item_p w) {
  if (!w->visible || !w->src || !glReady()) return;
  const int64_t x = w->x, top = topEdge(w);
  gl::glEnable(GL_TEXTURE_2D);
  tmBind(w->src);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  color(w->style.fgColor);
  texturedQuad(x, top, x + w->width, top - w->height, 1, 0, 1);
  gl::glDisable(GL_BLEND);
}

int32_t imgEvent(widget_item_p w, wm_event_t* ev) {
  switch (ev->type) {
    case WDG_EVENT_SHOW: imgShow(w); return 0;
    case WDG_EVENT_DRAW: imgDraw(w); return 0;
    case WM_EVENT_MOUSE:
      if (!w->visible || w->disabled) return 0;
      w->hover = 0;
      if (!hit(w, ev)) return 0;
      // The pointer relative to the image, in the shared record: the widgets
      // after this one see it so too. Strictly inside, each difference lies
      // between 1 and the size less 1, so neither overflows.
      ev->mouse.x = ev->mouse.x - w->x - 1;
      ev->mouse.y = ev->mouse.y - w->y - 1;
      w->hover = 1;
      if (w->callback) w->callback(w, ev);
      return 1;
    case WDG_EVENT_DESTROY:
      // The image belongs to the texture manager's node.
      w->bitmap = nullptr;
      releaseFileTexture(w, w->src);
      return 0;
    default: return 0;
  }
}

// FRAME ------------------------------------------------------------------

int32_t frameInit(widget_item_p w, int32_t count, char** names, char** values) {
  w->aspect = 1.0f;
  if (initCommon(w, WDG_FRAME, look("79818EFF", "334051FF", nullptr, nullptr, 1, 1, 0), count,
                 names, values) != 0)
    return -1;
  DSP_LOG("frame", "  - new widget: %s (%d) : %d, %d, %d %dx%d", w->kind->tag, w->kindId, w->x,
          w->y, w->handle, w->width, w->height);
  return 0;
}

int32_t frameEvent(widget_item_p w, wm_event_t* ev) {
  switch (ev->type) {
    case WDG_EVENT_SHOW:
      if (w->width && !w->height) w->height = base::truncToInt32(double(float(w->width) * w->aspect));
      return 0;
    case WDG_EVENT_DRAW:
      if (!w->visible || !glReady()) return 0;
      gl::glDisable(GL_TEXTURE_2D);
      gl::glBlendFunc(GL_SRC_COLOR, GL_DST_COLOR);
      wdgDrawBackground(w);
      wdgDrawBorder(w);
      return 0;
    default: return 0;
  }
}

}  // namespace

widget_kind_t kindLine = {"LINE", WDG_LINE, lineInit, lineEvent};
widget_kind_t kindImg = {"IMG", WDG_IMG, imgInit, imgEvent};
widget_kind_t kindFrame = {"FRAME", WDG_FRAME, frameInit, frameEvent};

}  // namespace widget
