// The textures of the main pack: the three flares, the greetings sheet and
// the pictures the layer files name (captions, closing texts, the interlace
// lines and the picture-in-picture frame). All are drawn white or grey on
// black, since the show lays them on additively or multiplies with them.
#include <cmath>
#include <cstdio>

#include "tools/dataset/internal.h"

namespace dataset {
namespace {

Image blank(int w, int h) {
  Image im;
  im.width = w, im.height = h, im.channels = 3;
  im.pixels.assign(size_t(w) * size_t(h) * 3, 0);
  return im;
}

// An image from a function of the position relative to the centre in units
// of the half side (-1..1), returning an RGB triple 0..1.
template <typename F>
Image radial(int side, F f) {
  Image im = blank(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double u = (x + 0.5) / side * 2 - 1, v = (y + 0.5) / side * 2 - 1;
      auto [r, g, b] = f(u, v, std::hypot(u, v));
      uint8_t* p = &im.pixels[(size_t(y) * size_t(side) + size_t(x)) * 3];
      p[0] = clampByte(r * 255), p[1] = clampByte(g * 255), p[2] = clampByte(b * 255);
    }
  return im;
}

struct Rgb {
  double r, g, b;
};

// A caption: lines of white text centred on black.
Image caption(int w, int h, std::initializer_list<std::string_view> lines, int size) {
  Image im = blank(w, h);
  Bytes grey(size_t(w) * size_t(h), 0);
  int n = int(lines.size()), i = 0;
  for (std::string_view line : lines) {
    int baseline = int(h * (i + 0.5) / n + size * 0.35);
    drawText(grey, w, h, line, size, w / 2.0, baseline);
    ++i;
  }
  for (size_t p = 0; p < grey.size(); ++p) im.pixels[p * 3] = im.pixels[p * 3 + 1] = im.pixels[p * 3 + 2] = grey[p];
  return im;
}

constexpr std::string_view kGreetings[] = {
    "greetings to everyone watching",  "hello to the people who draw",   "hello to the people who code",
    "hello to the people who compose", "a wave to the party crowd",      "respect to the tracker folk",
    "respect to the pixel folk",       "a nod to the shader folk",       "thanks to the hosts",
    "thanks to the organisers",        "hello to the late night crew",   "hello to the early risers",
    "greetings to the old school",     "greetings to the new school",    "cheers to the sound people",
    "cheers to the light people",      "a smile to the first timers",    "a smile to the regulars",
    "hello to the bus drivers",        "hello to the coffee makers",     "greetings to the archive keepers",
    "greetings to the testers",        "hello to whoever reads this",    "see you at the next one",
    "end of greetings",
};

}  // namespace

std::span<const std::string_view> greetings() { return kGreetings; }

std::map<std::string, Image> textures() {
  std::map<std::string, Image> t;
  // A soft round glow with a bright core.
  t["flare.tga"] = radial(128, [](double, double, double r) {
    double v = std::exp(-r * r * 9) + 0.35 * std::exp(-r * r * 60);
    return Rgb{v, v, v};
  });
  // A ring with a dark middle: the highlight the lit box and the cubes
  // mirror.
  t["antiflare.tga"] = radial(128, [](double, double, double r) {
    double v = std::exp(-std::pow((r - 0.6) / 0.18, 2)) * 0.9;
    return Rgb{v, v, v * 1.1};
  });
  // A glow with four long streaks and two faint diagonals.
  t["flare3.tga"] = radial(128, [](double u, double v, double r) {
    double glow = std::exp(-r * r * 14);
    double streaks = std::exp(-std::abs(u) * 40) * (1 - std::abs(v)) + std::exp(-std::abs(v) * 40) * (1 - std::abs(u));
    double diag = 0.4 * (std::exp(-std::abs(u - v) * 30) + std::exp(-std::abs(u + v) * 30)) * std::max(0.0, 1 - r);
    double s = glow + 0.8 * streaks + diag;
    return Rgb{s, s * 0.95, s * 0.85};
  });

  // 25 lines of 40 rows on a 256 x 1024 sheet: strip I of the tunnel shows
  // rows 40 I to 40 I + 39, one line each.
  {
    constexpr int w = 256, h = 1024, pitch = 40;
    Image im = blank(w, h);
    Bytes grey(size_t(w) * h, 0);
    for (size_t i = 0; i < std::size(kGreetings); ++i)
      drawText(grey, w, h, kGreetings[i], 17, w / 2.0, int(pitch * i) + 26);
    for (size_t p = 0; p < grey.size(); ++p) im.pixels[p * 3] = im.pixels[p * 3 + 1] = im.pixels[p * 3 + 2] = grey[p];
    t["greets.tga"] = std::move(im);
  }

  t["loading.tga"] = caption(256, 64, {"loading"}, 32);
  t["title.tga"] = caption(512, 128, {"stand-in data set", "procedural content"}, 34);
  for (int i = 1; i <= 5; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "credits  %d / 5", i);
    t["credit" + std::to_string(i) + ".tga"] = caption(512, 128, {line}, 44);
  }
  t["vege1.tga"] = caption(512, 128, {"the end"}, 64);
  t["vege2.tga"] = caption(512, 128, {"thank you for watching"}, 40);

  // Every other pair of rows mid grey: multiplied in as one minus the
  // colour, it darkens the picture in lines.
  {
    Image im = blank(256, 256);
    for (int y = 0; y < 256; ++y)
      if ((y / 2) % 2)
        for (int x = 0; x < 256 * 3; ++x) im.pixels[size_t(y) * 256 * 3 + size_t(x)] = 110;
    t["interlace.tga"] = std::move(im);
  }
  // A white frame eight pixels wide around black: the border of the small
  // picture.
  {
    Image im = blank(256, 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        if (x < 8 || y < 8 || x >= 248 || y >= 248)
          for (int c = 0; c < 3; ++c) im.pixels[(size_t(y) * 256 + size_t(x)) * 3 + size_t(c)] = 255;
    t["frame.tga"] = std::move(im);
  }
  return t;
}

}  // namespace dataset
