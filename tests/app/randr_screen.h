// A test's own RandR view of an X server of its own (PrivateXServer): it
// offers a mode there beside the desktop's, as a display with more than one
// mode does, switches to one as a program does, and reads the mode and the
// screen size in force, through a connection of the test's own.
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace quelltest {

struct ScreenMode {
  int width = 0, height = 0;              // the mode the first lit CRTC shows
  int screenWidth = 0, screenHeight = 0;  // the screen's size
  bool operator==(const ScreenMode&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ScreenMode& m) {
  return os << m.width << "x" << m.height << " on a " << m.screenWidth << "x" << m.screenHeight << " screen";
}

class RandrScreen {
 public:
  explicit RandrScreen(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    auto version = take(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 3), nullptr));
    ok_ = version && (version->major_version > 1 || version->minor_version >= 3);
  }
  ~RandrScreen() { xcb_disconnect(c_); }
  RandrScreen(const RandrScreen&) = delete;
  RandrScreen& operator=(const RandrScreen&) = delete;

  bool ok() const { return ok_; }

  // Adds a width x height mode at 60 Hz to the server's first output, which
  // then offers it to every client; false when the server refused.
  bool addMode(int width, int height) {
    auto res = resources();
    if (!res || xcb_randr_get_screen_resources_current_outputs_length(res.get()) < 1) return false;
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(res.get())[0];
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_test";
    xcb_randr_mode_info_t info{};
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    info.hsync_start = static_cast<uint16_t>(width + 40);
    info.hsync_end = static_cast<uint16_t>(width + 168);
    info.htotal = static_cast<uint16_t>(width + 256);
    info.vsync_start = static_cast<uint16_t>(height + 1);
    info.vsync_end = static_cast<uint16_t>(height + 5);
    info.vtotal = static_cast<uint16_t>(height + 28);
    info.dot_clock = uint32_t{info.htotal} * info.vtotal * 60;
    info.name_len = static_cast<uint16_t>(name.size());
    info.mode_flags = XCB_RANDR_MODE_FLAG_HSYNC_POSITIVE | XCB_RANDR_MODE_FLAG_VSYNC_POSITIVE;
    auto made = take(xcb_randr_create_mode_reply(
        c_, xcb_randr_create_mode(c_, root_, info, static_cast<uint32_t>(name.size()), name.c_str()), nullptr));
    if (!made) return false;
    return !take(xcb_request_check(c_, xcb_randr_add_output_mode_checked(c_, output, made->mode)));
  }

  // Switches the first lit CRTC to the output's mode of that size, and the
  // screen to its size, as a program's switch does; false when the server
  // refused or has no such mode.
  bool setMode(int width, int height) {
    auto res = resources();
    if (!res) return false;
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.get());
    xcb_randr_mode_t mode = XCB_NONE;
    for (int i = 0, n = xcb_randr_get_screen_resources_current_modes_length(res.get()); i < n; ++i)
      if (modes[i].width == width && modes[i].height == height) mode = modes[i].id;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0, n = xcb_randr_get_screen_resources_current_crtcs_length(res.get()); i < n && mode; ++i) {
      auto crtc = take(xcb_randr_get_crtc_info_reply(c_, xcb_randr_get_crtc_info(c_, crtcs[i], res->config_timestamp),
                                                     nullptr));
      if (!crtc || crtc->mode == XCB_NONE) continue;
      auto geometry = take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
      if (!geometry) return false;
      // The screen is never smaller than what a CRTC shows: it grows first
      // and shrinks last.
      const auto size = [&] {
        return !take(xcb_request_check(
            c_, xcb_randr_set_screen_size_checked(c_, root_, uint16_t(width), uint16_t(height),
                                                  uint32_t(width) * 254 / 960, uint32_t(height) * 254 / 960)));
      };
      const bool grows = width > geometry->width || height > geometry->height;
      if (grows && !size()) return false;
      auto set = take(xcb_randr_set_crtc_config_reply(
          c_,
          xcb_randr_set_crtc_config(c_, crtcs[i], XCB_CURRENT_TIME, res->config_timestamp, 0, 0, mode, crtc->rotation,
                                    uint32_t(xcb_randr_get_crtc_info_outputs_length(crtc.get())),
                                    xcb_randr_get_crtc_info_outputs(crtc.get())),
          nullptr));
      if (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS) return false;
      return grows || size();
    }
    return false;
  }

  // The mode in force and the screen's size, as the server has them now.
  std::optional<ScreenMode> current() {
    auto res = resources();
    auto geometry = take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
    if (!res || !geometry) return std::nullopt;
    ScreenMode m;
    m.screenWidth = geometry->width;
    m.screenHeight = geometry->height;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
    for (int i = 0, n = xcb_randr_get_screen_resources_current_crtcs_length(res.get()); i < n; ++i) {
      auto crtc = take(xcb_randr_get_crtc_info_reply(c_, xcb_randr_get_crtc_info(c_, crtcs[i], res->config_timestamp),
                                                     nullptr));
      if (crtc && crtc->mode != XCB_NONE) {
        m.width = crtc->width;
        m.height = crtc->height;
        return m;
      }
    }
    return m;
  }

 private:
  template <typename T>
  static std::unique_ptr<T, decltype(&std::free)> take(T* p) {
    return {p, &std::free};
  }
  std::unique_ptr<xcb_randr_get_screen_resources_current_reply_t, decltype(&std::free)> resources() {
    return take(xcb_randr_get_screen_resources_current_reply(c_, xcb_randr_get_screen_resources_current(c_, root_),
                                                            nullptr));
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  bool ok_ = false;
};

}  // namespace quelltest
