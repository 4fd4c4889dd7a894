// The GROUP kind: shows, hides, enables and disables its member widgets
// together; drawn nowhere.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "widget/internal.h"

namespace widget {
namespace {

int32_t groupInit(widget_item_p w, int32_t count, char** names, char** values) {
  if (initCommon(w, WDG_GROUP, widget_style_t{}, count, names, values) != 0) return -1;
  int32_t members = 0;
  for (int32_t i = 0; i < count; ++i)
    if (names[i] && strcasecmp(names[i], "WID") == 0) ++members;
  if (members == 0) return fail(SYS_ERR_ARG);
  w->members = static_cast<int32_t*>(SYS_MEM_GET(sizeof(int32_t) * size_t(members), "WID list"));
  if (!w->members) return fail(SYS_ERR_NOMEM);
  w->memberCount = members;
  int32_t k = 0;
  for (int32_t i = 0; i < count; ++i)
    if (names[i] && strcasecmp(names[i], "WID") == 0)
      w->members[k++] = int32_t(std::strtol(values[i] ? values[i] : "", nullptr, 10));
  WDG_LOG_TAGGED("[widget][group]", "  - new widget: %s (%d) : id: %d", w->kind->tag, w->kindId,
                 w->id);
  return 0;
}

// The whole set, from any of its widgets.
SYS_List_p setOf(widget_item_p w) {
  if (w->setHead) return w->setHead;
  if (w->setWindow)
    return reinterpret_cast<SYS_List_p>(wmOptions(w->setWindow, WM_OPT_GET_USERDATA, 0));
  return nullptr;
}

int32_t groupEvent(widget_item_p w, wm_event_t* ev) {
  const int32_t type = ev->type;
  if (type != WDG_EVENT_DRAW && type != WDG_EVENT_SHOW && type != WDG_EVENT_HIDE &&
      type != WDG_EVENT_ENABLE && type != WDG_EVENT_DISABLE)
    return 0;
  // Groups may name each other: a group that is already passing this event
  // on does not hear it again, so each is visited once per pass.
  static std::vector<const widget_item_t*> passing;
  if (std::ranges::find(passing, w) != passing.end()) return 0;
  passing.push_back(w);
  struct Leave {
    ~Leave() { passing.pop_back(); }
  } leave;
  SYS_List_p set = setOf(w);
  for (int32_t i = 0; i < w->memberCount; ++i) {
    widget_item_p m = findById(set, w->members[i]);
    if (!m || m == w) continue;  // a member that names nothing (or the group) is skipped
    if (m->kindId == WDG_GROUP) {
      // A nested group hears the event and ends the walk.
      send(m, type);
      break;
    }
    switch (type) {
      case WDG_EVENT_HIDE: m->visible = 0; break;
      case WDG_EVENT_SHOW: m->visible = 1; break;
      case WDG_EVENT_ENABLE: m->disabled = 0; break;
      case WDG_EVENT_DISABLE: m->disabled = 1; break;
      default: break;
    }
  }
  return 0;
}

// The group a pass of an event through w moves on to: its first member that
// is a group other than itself, looked up the way the walk looks it up.
template <class Find>
widget_item_p nestedGroup(widget_item_p w, const Find& find) {
  if (!setOf(w)) return nullptr;
  for (int32_t i = 0; i < w->memberCount; ++i) {
    widget_item_p m = find(w->members[i]);
    if (!m || m == w) continue;
    if (m->kindId == WDG_GROUP) return m;
  }
  return nullptr;
}

}  // namespace

bool groupsNestWithin(SYS_List_p set, int32_t levels) {
  // The first widget of each ID, as findById finds it.
  std::unordered_map<int32_t, widget_item_p> byId;
  for (SYS_List_p n = set; n; n = n->next)
    if (auto* w = static_cast<widget_item_p>(n->data)) byId.emplace(w->id, w);
  const auto find = [&byId](int32_t id) {
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  };
  // Each group leads to at most one nested group, so the groups a pass
  // from g visits are the path from g up to its end or to a group already
  // on it. The count is kept per group (0 while its path is being
  // followed), so every group is followed once.
  std::unordered_map<const widget_item_t*, int32_t> visits;
  std::vector<widget_item_p> path;
  for (SYS_List_p n = set; n; n = n->next) {
    auto* g = static_cast<widget_item_p>(n->data);
    if (!g || g->kindId != WDG_GROUP || visits.contains(g)) continue;
    path.clear();
    widget_item_p at = g;
    for (; at && visits.try_emplace(at, 0).second; at = nestedGroup(at, find)) path.push_back(at);
    // path[tail..] are counted; the groups before it visit one more each.
    size_t tail = path.size();
    int32_t below = 0;
    if (at) {
      if (visits[at] != 0) {
        below = visits[at];
      } else {
        // A ring: each of its groups visits the whole ring and stops.
        tail = size_t(std::ranges::find(path, at) - path.begin());
        below = int32_t(path.size() - tail);
        for (size_t k = tail; k < path.size(); ++k) visits[path[k]] = below;
      }
    }
    for (size_t k = tail; k-- > 0;) visits[path[k]] = ++below;
    if (below > levels) return false;
  }
  return true;
}

widget_kind_t kindGroup = {"GROUP", WDG_GROUP, groupInit, groupEvent};

}  // namespace widget
