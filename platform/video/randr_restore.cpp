// The desktop's RandR configuration, saved and put back on a libxcb
// connection of its own (see randr_restore.h).
#include "platform/video/randr_restore.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vid {
namespace {

// A reply or error from libxcb, which hands them out to be freed with free().
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T* p) {
  return Reply<T>(p, &std::free);
}

}  // namespace

RandrRestore::~RandrRestore() {
  int held = kHeld, empty = kEmpty;
  // A put-back under way on another thread keeps its connection.
  if (state_.compare_exchange_strong(held, kBusy) || state_.compare_exchange_strong(empty, kBusy)) disconnect();
}

void RandrRestore::disconnect() {
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
  crtcs_.clear();
}

bool RandrRestore::save(const char* displayName) {
  int expected = kEmpty;
  if (!state_.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) return expected == kHeld;
  disconnect();
  const auto learn = [&]() -> bool {
    int screenNumber = 0;
    connection_ = xcb_connect(displayName, &screenNumber);
    xcb_connection_t* c = connection_;
    if (xcb_connection_has_error(c)) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return false;
    // The connection is new, so its screen record holds the size in force.
    const xcb_screen_t* screen = screens.data;
    root_ = screen->root;
    width_ = screen->width_in_pixels;
    height_ = screen->height_in_pixels;
    widthMm_ = screen->width_in_millimeters;
    heightMm_ = screen->height_in_millimeters;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) return false;
    // The current resources (RandR 1.3) are read without probing the outputs.
    auto version = owned(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 3))
      return false;
    auto resources =
        owned(xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root_), nullptr));
    if (!resources) return false;
    configTime_ = resources->config_timestamp;
    const xcb_randr_crtc_t* ids = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    for (int i = 0; i < count; ++i) {
      Crtc crtc;
      if (!readCrtc(ids[i], crtc)) return false;
      if (crtc.mode != XCB_NONE) crtcs_.push_back(std::move(crtc));  // one that is off has nothing to give back
    }
    return !crtcs_.empty();
  };
  const bool held = learn();
  if (!held) disconnect();
  state_.store(held ? kHeld : kEmpty, std::memory_order_release);
  return held;
}

void RandrRestore::forget() {
  int expected = kHeld;
  if (!state_.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) return;
  disconnect();
  state_.store(kEmpty, std::memory_order_release);
}

bool RandrRestore::putBack() {
  int expected = kHeld;
  if (!state_.compare_exchange_strong(expected, kPutting, std::memory_order_acquire)) return false;
  // The screen takes its saved size before the CRTCs their modes: a CRTC at
  // the desktop's size does not fit the screen of a smaller switched mode.
  // Where the screen refuses that size (a switched mode larger than the
  // desktop's screen is still on), the CRTCs go off first.
  const bool back = send(false) || send(true);
  disconnect();
  state_.store(kEmpty, std::memory_order_release);
  return back;
}

int RandrRestore::fd() const {
  return state_.load(std::memory_order_acquire) == kHeld ? xcb_get_file_descriptor(connection_) : -1;
}

bool RandrRestore::connected() {
  if (state_.load(std::memory_order_acquire) != kHeld) return false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  return !xcb_connection_has_error(connection_);
}

bool RandrRestore::readCrtc(uint32_t id, Crtc& crtc) {
  xcb_connection_t* c = connection_;
  auto info = owned(xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, id, configTime_), nullptr));
  if (!info || info->status != XCB_RANDR_SET_CONFIG_SUCCESS) return false;
  const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(info.get());
  const int outputCount = xcb_randr_get_crtc_info_outputs_length(info.get());
  crtc = Crtc{id, info->x, info->y, info->mode, info->rotation, std::vector<uint32_t>(outputs, outputs + outputCount)};
  return true;
}

bool RandrRestore::setCrtc(const Crtc& crtc) {
  xcb_connection_t* c = connection_;
  const bool on = crtc.mode != XCB_NONE;
  xcb_generic_error_t* error = nullptr;
  auto reply = owned(xcb_randr_set_crtc_config_reply(
      c,
      xcb_randr_set_crtc_config(c, crtc.id, XCB_CURRENT_TIME, configTime_, crtc.x, crtc.y, crtc.mode,
                                on ? crtc.rotation : uint16_t{XCB_RANDR_ROTATION_ROTATE_0},
                                on ? static_cast<uint32_t>(crtc.outputs.size()) : 0,
                                on ? crtc.outputs.data() : nullptr),
      &error));
  std::free(error);
  return reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
}

bool RandrRestore::send(bool crtcsOffFirst) {
  xcb_connection_t* c = connection_;
  // The CRTCs as they are now (the switched mode), to light them again if
  // the screen refuses its size even with them off.
  std::vector<Crtc> before(crtcsOffFirst ? crtcs_.size() : 0);
  const auto relight = [&] {
    for (const Crtc& crtc : before) setCrtc(crtc);
  };
  if (crtcsOffFirst) {
    for (size_t i = 0; i < crtcs_.size(); ++i)
      if (!readCrtc(crtcs_[i].id, before[i])) return false;
    for (const Crtc& crtc : crtcs_)
      if (!setCrtc(Crtc{crtc.id, 0, 0, XCB_NONE, XCB_RANDR_ROTATION_ROTATE_0, {}})) {
        relight();
        return false;
      }
  }
  if (auto error = owned(xcb_request_check(
          c, xcb_randr_set_screen_size_checked(c, root_, width_, height_, widthMm_, heightMm_)))) {
    relight();
    return false;
  }
  bool all = true;
  for (const Crtc& crtc : crtcs_) all = setCrtc(crtc) && all;
  return all;
}

}  // namespace vid
