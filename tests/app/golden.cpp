// Golden pictures: the box-filter reduction, the PNG files and the check.
#include "tests/app/golden.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef QUELL_GOLDEN_DIR
// Shrinks a rendered frame by block averaging and checks it against a stored PNG within two
// tolerances. expectMatches drives the rest: it calls reduce, then either overwrites the golden in
// update mode or loads it with readPng and hands both pictures to compare. An empty string from
// compare means a match; other text becomes the test failure, after writePng has saved the actual
// picture for inspection. Pictures stay top-down and tightly packed throughout, so they go to and
// from libpng without reordering.
#define QUELL_GOLDEN_DIR "tests/app/golden"
#endif
// Beside the test log: the build's test folder (tests may change directory).
#ifndef QUELL_GOLDEN_ACTUAL_DIR
#define QUELL_GOLDEN_ACTUAL_DIR "golden-actual"
#endif

namespace golden {

namespace fs = std::filesystem;

Picture reduce(const uint8_t* rgb, int width, int height, Rows rows) {
  Picture out;
  // A refused input returns the default Picture; its empty rgb is the signal expectMatches tests
  // for.
  if (!rgb || width <= 0 || height <= 0 || width % kScale || height % kScale) return out;
  out.width = width / kScale;
  out.height = height / kScale;
  out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
  const size_t stride = size_t(width) * 3;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < kScale; ++dy) {
        const int top = y * kScale + dy;  // row counted from the top
        // For bottom-up input of height 576, top 0 reads row 575 and top 575 reads row 0.
        const int row = rows == Rows::TopDown ? top : height - 1 - top;
        const uint8_t* p = rgb + size_t(row) * stride + size_t(x) * kScale * 3;
        // Walks one row of the block byte by byte; dx % 3 picks the channel because the pixels are
        // packed RGB.
        for (int dx = 0; dx < kScale * 3; ++dx) sum[dx % 3] += p[dx];
      }
      uint8_t* q = &out.rgb[(size_t(y) * size_t(out.width) + size_t(x)) * 3];
      // Adding half the block's pixel count rounds to nearest: with 16 pixels, a sum of 2400 gives
      // 150 and 2409 gives 151. The largest sum, 4080, still gives 255.
      for (int c = 0; c < 3; ++c) q[c] = uint8_t((sum[c] + kScale * kScale / 2) / (kScale * kScale));
    }
  }
  return out;
}

std::string goldenPath(std::string_view name) { return std::string(QUELL_GOLDEN_DIR "/") + std::string(name) + ".png"; }

std::string actualPath(std::string_view name) {
  return std::string(QUELL_GOLDEN_ACTUAL_DIR "/") + std::string(name) + ".png";
}

bool readPng(const std::string& path, Picture& out, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  // Set after the header is read, since that step fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  // out is written only once decoding has succeeded, so a failed read leaves it as it was.
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb = std::move(pixels);
  return true;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
  std::error_code ec;
  // The error code is not checked here: if the folder can't be made, the write below fails and
  // reports it.
  fs::create_directories(fs::path(path).parent_path(), ec);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    return false;
  }
  return true;
}

std::string compare(const Picture& expected, const Picture& actual) {
  char text[256];
  // Must come before the loop, which indexes both buffers by the actual picture's size.
  if (expected.width != actual.width || expected.height != actual.height) {
    std::snprintf(text, sizeof text, "size %dx%d, the golden's %dx%d", actual.width, actual.height, expected.width,
                  expected.height);
    return text;
  }
  uint64_t sum[3] = {0, 0, 0};
  int worst = 0, worstX = 0, worstY = 0;
  for (size_t i = 0; i < actual.rgb.size(); ++i) {
    const int d = std::abs(int(actual.rgb[i]) - int(expected.rgb[i]));
    sum[i % 3] += uint64_t(d);
    // The strict comparison keeps the first position when several bytes tie for the largest
    // difference.
    if (d > worst) {
      worst = d;
      // At width 16, byte 100 belongs to pixel 33, which is x 1, y 2.
      worstX = int(i / 3 % size_t(actual.width));
      worstY = int(i / 3 / size_t(actual.width));
    }
  }
  const double pixels = double(actual.rgb.size() / 3);
  double mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = pixels > 0 ? double(sum[c]) / pixels : 0;
  // The worst channel decides, so an error in red alone isn't diluted by matching green and blue.
  const double meanMax = std::max({mean[0], mean[1], mean[2]});
  if (meanMax <= kMeanTolerance && worst <= kMaxTolerance) return "";
  std::snprintf(text, sizeof text,
                "mean difference R %.2f G %.2f B %.2f (at most %.2f), largest %d at (%d, %d) of the reduced "
                "picture, top-down (at most %d)",
                mean[0], mean[1], mean[2], kMeanTolerance, worst, worstX, worstY, kMaxTolerance);
  return text;
}

bool expectMatches(std::string_view name, const uint8_t* rgb, int width, int height, Rows rows) {
  const Picture actual = reduce(rgb, width, height, rows);
  if (actual.rgb.empty()) {
    ADD_FAILURE() << name << ": a " << width << "x" << height << " picture cannot be reduced by " << kScale;
    return false;
  }
  std::string error;
  const char* update = std::getenv("QUELL_GOLDEN_UPDATE");
  if (update && std::string_view(update) == "1") {
    const bool ok = writePng(goldenPath(name), actual, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  Picture expected;
  std::string difference;
  // An existing but unreadable golden takes this branch too; error tells the cases apart.
  if (!readPng(goldenPath(name), expected, error))
    difference = "no golden picture (" + error + "); make it with QUELL_GOLDEN_UPDATE=1 on this test, then commit " +
                 goldenPath(name);
  else
    difference = compare(expected, actual);
  if (difference.empty()) return true;
  const std::string written = actualPath(name);
  std::string writeError;
  const std::string where =
      writePng(written, actual, writeError) ? "actual picture: " + written : "actual picture not written: " + writeError;
  ADD_FAILURE() << "golden " << name << ": " << difference << "\n  " << where;
  return false;
}

}  // namespace golden
