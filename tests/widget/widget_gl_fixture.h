// The fixture of the widget engine's GL tests: a real dialog window under
// Xvfb with Mesa, its back buffer read back, clicks pushed through the window
// system's queue, and a 4 x 4 red image in the loader's memory source.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/video/video.h"
#include "tests/base/temp_folder.h"
#include "tm/tm.h"
#include "widget_fixture.h"
#include "../tm/gl_window.h"
#include "wm/gl_stub.h"
#include "wm/internal.h"

namespace wdgtest {

struct Rgba {
  int r, g, b, a;
};

class GlDialog : public wdgtest::Engine {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set (source scripts/xvfb-env)";
    wm::testing::reset();
    vid::setBackend(vid::makeSdlBackend());
    ASSERT_EQ(wmInit(), 0);
    glu_stub();
    tmInit();
    opened_ = true;
    tl::memoryClear();
    txInit(tl::memoryFunctions());
    putRedImage("red.tga");
    Engine::SetUp();
  }
  void TearDown() override {
    if (!screenshot_.empty()) {
      if (HasFailure()) std::printf("the window's picture: %s\n", screenshot_.c_str());
      else std::filesystem::remove(screenshot_);
    }
    if (!opened_) return;
    // The renderer's driver stays loaded to the end, so the blocks it never
    // frees keep its name for the leak checker's suppression.
    gltest::pinDrivers();
    for (SYS_List_p s : sets_) wdgUnload(s);
    sets_.clear();
    tmDone();
    Engine::TearDown();
    tl::memoryClear();
    txInit(nullptr);
    wmDone();
    wm::testing::reset();
    vid::setBackend(nullptr);
  }
  // A 4 x 4 opaque red image, written by the loader's own TGA writer.
  static void putRedImage(const char* name) {
    pxBitmap b = txCreateDummy(0, 4, 4);
    auto* p = static_cast<uint8_t*>(b->image[0]);
    for (int i = 0; i < 16; ++i) p[i * 3] = 0, p[i * 3 + 1] = 0, p[i * 3 + 2] = 255;  // blue first
    const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);
    const std::string path = folder.file("red.tga");
    ASSERT_EQ(tgaWrite(path.c_str(), b), 0);
    txFree(&b);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    tl::memoryPut(name, bytes);
  }
  static widget_item_p windowOf(SYS_List_p set) { return wdgGetByType(set, WDG_WINDOW); }

  // One draw pass without the swap, then the back buffer read back, rows
  // top first as the window shows them.
  void drawAndRead(SYS_List_p set) {
    widget_item_p win = windowOf(set);
    wmMakeCurrent(win->window);
    for (widget_item_p w : items(set)) {
      wm_event_t ev{};
      ev.type = WDG_EVENT_DRAW;
      w->kind->event(w, &ev);
    }
    wm::gl::glFinish();
    W_ = win->width;
    H_ = win->height;
    std::vector<uint8_t> gl(size_t(W_ * H_ * 4));
    wm::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    wm::gl::glReadPixels(0, 0, W_, H_, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
    pixels_.assign(gl.size(), 0);
    for (int y = 0; y < H_; ++y)
      std::memcpy(&pixels_[size_t(y * W_ * 4)], &gl[size_t((H_ - 1 - y) * W_ * 4)], size_t(W_ * 4));
    wmSwapBuffers(win->window);
  }
  Rgba at(int x, int y) const {
    const uint8_t* p = &pixels_[size_t((y * W_ + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
  }
  // Keeps the last read-back as a PNG for a person to look at when the test
  // fails, beside the test log (folder "widget-pictures" in the build's
  // tests/widget, as the production's render tests keep theirs); removed in
  // TearDown when the test passed.
  void screenshot(const char* name) {
    pxBitmap b = txCreateDummy(2, W_, H_);
    std::memcpy(b->image[0], pixels_.data(), pixels_.size());
    txSwapRB(b);  // the writer takes this layout blue first
    std::error_code ec;
    std::filesystem::create_directories(pictures_, ec);
    screenshot_ = (pictures_ / name).string();
    txSave(TX_FILTER_PNG, screenshot_.c_str(), b);
    txFree(&b);
  }
  static void pushMouse(widget_item_p win, uint32_t type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(win->window->nativeWindow));
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  bool opened_ = false;
  int W_ = 0, H_ = 0;
  std::vector<uint8_t> pixels_;
  std::filesystem::path pictures_ = std::filesystem::current_path() / "widget-pictures";
  std::string screenshot_;  // the picture screenshot() kept, or ""
};

}  // namespace wdgtest
