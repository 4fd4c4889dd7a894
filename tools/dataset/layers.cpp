// The layer files: the loading bar and the 20 timeline layers. Each is
// keyed for the layer times its bar draws it at. The screen space is
// 1280 x 720 with the origin at the bottom left; BUF1.JPG is the movie frame
// and BUF0.JPG the 512 x 512 render target the bars draw into.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dataset/internal.h"

namespace dataset {
namespace {

struct Key {
  int frame;
  double x, y;
  int curve;
  double angle, w, h, r, g, b, a;
};

struct Layer {
  std::string texture;
  std::string label;  // the layer's second line, which the reader keeps unread
  int blend;
  std::vector<Key> keys;
};

// Blend modes of the layer player.
enum : int { kOpaque = 0, kAdd = 1, kAlpha = 2, kScreen = 4, kDarken = 5 };

std::string number(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// The text of a layer file: a comment line, the counts, then per layer its
// texture, two text lines, the key count, the blend mode and one line of
// eleven fields per key.
std::string formatLayers(std::string_view about, const std::vector<Layer>& layers) {
  std::string out = "# " + std::string(about) + "\n";
  out += std::to_string(layers.size()) + "\n0\n";
  for (const Layer& l : layers) {
    out += l.texture + "\n" + l.label + "\n-\n" + std::to_string(l.keys.size()) + "\n" + std::to_string(l.blend) + "\n";
    for (const Key& k : l.keys) {
      out += std::to_string(k.frame);
      for (double v : {k.x, k.y}) out += " " + number(v);
      out += " " + std::to_string(k.curve);
      for (double v : {k.angle, k.w, k.h, k.r, k.g, k.b, k.a}) out += " " + number(v);
      out += "\n";
    }
  }
  return out;
}

// A key of a grey layer (r = g = b = grey).
Key key(int frame, double x, double y, double w, double h, double grey, double alpha = 255, int curve = 0,
        double angle = 0) {
  return {frame, x, y, curve, angle, w, h, grey, grey, grey, alpha};
}

constexpr double kCx = 640, kCy = 360, kW = 1280, kH = 720;

// Copies of the render target side by side (dx) or one above the other (dy),
// spread by up to 12 units at layer time 1000 and not at all at 0, added up
// to nine tenths of the picture: over the black corner they make a blur, on
// the screen they lay a glow over the sharp picture. The last layer adds the
// unshifted copy once more.
std::vector<Layer> blurLayers(bool vertical) {
  std::vector<Layer> layers;
  for (int step : {-2, -1, 0, 1, 2}) {
    double spread = 12.0 * step;
    double x1 = kCx + (vertical ? 0 : spread), y1 = kCy + (vertical ? spread : 0);
    layers.push_back({"BUF0.JPG", "copy", kAdd, {key(0, kCx, kCy, kW, kH, 40), key(1000, x1, y1, kW, kH, 40)}});
  }
  layers.push_back({"BUF0.JPG", "glow", kAdd, {key(0, kCx, kCy, kW, kH, 30)}});
  return layers;
}

// A grid of tiles of the render target that come up one after another, one
// every `every` layer units, each in 100 units.
std::vector<Layer> tileLayers(int side, int every) {
  std::vector<Layer> layers;
  double cw = kW / side, ch = kH / side;
  for (int n = 0; n < side * side; ++n) {
    double x = cw * (n % side + 0.5), y = kH - ch * (n / side + 0.5);
    int t0 = n * every;
    layers.push_back({"BUF0.JPG", "tile " + std::to_string(n), kAdd,
                      {key(t0, x, y, cw * 0.7, ch * 0.7, 0), key(t0 + 100, x, y, cw * 0.94, ch * 0.94, 255, 255, 1)}});
  }
  return layers;
}

// A credit caption that slides in, holds and slides out over 0..1000, with
// a line drawn out under it.
std::vector<Layer> creditLayers(int n) {
  std::string tex = "credit" + std::to_string(n) + ".tga";
  return {
      {tex, "caption", kAdd,
       {key(0, 600, 620, 512, 128, 0), key(150, 640, 620, 512, 128, 255, 255, 1), key(850, 660, 620, 512, 128, 255),
        key(1000, 700, 620, 512, 128, 0)}},
      {"white.tga", "underline", kAdd,
       {key(0, 640, 560, 0, 3, 0), key(300, 640, 560, 600, 3, 140, 255, 1), key(850, 640, 560, 600, 3, 140),
        key(1000, 640, 560, 0, 3, 0)}},
  };
}

struct LayerFile {
  std::string about;  // the comment line at the top
  std::vector<Layer> layers;
};

LayerFile ifeText(std::string about, std::vector<Layer> layers) { return {std::move(about), std::move(layers)}; }

std::map<std::string, LayerFile> layerSets() {
  std::map<std::string, LayerFile> f;
  // Drawn at 18.2 per loading step: the bar grows over 0..1000 from the left
  // inside a darker trough. Loaded before the buffer slots are filled, so it
  // names no BUF texture.
  f["loadbar.ife"] = ifeText("loading bar",
                             {{"loading.tga", "caption", kAdd, {key(0, kCx, 420, 256, 64, 255)}},
                              {"white.tga", "trough", kAlpha, {key(0, kCx, 340, 808, 28, 70)}},
                              {"white.tga", "bar", kAlpha, {key(0, 240, 340, 0, 20, 230), key(1000, kCx, 340, 800, 20, 230)}}});

  // Bars 0 to 3, keyed over 0..2000 (bar 1's file is played backward from
  // 1000 to -1000).
  f["atmegy.ife"] = ifeText(
      "bar 0: the movie fades up, its glow grows, the title comes and goes",
      {{"BUF1.JPG", "movie", kOpaque, {key(0, kCx, kCy, 720, 720, 0), key(600, kCx, kCy, 720, 720, 255, 255, 2)}},
       {"BUF0.JPG", "glow", kAdd, {key(0, kCx, kCy, 760, 760, 0), key(2000, kCx, kCy, 760, 760, 160)}},
       {"title.tga", "title", kAdd,
        {key(200, kCx, kCy, 512, 128, 0), key(700, kCx, kCy, 512, 128, 255, 255, 1), key(1400, kCx, kCy, 512, 128, 255),
         key(1900, kCx, kCy, 512, 128, 0)}}});
  f["atmegy2.ife"] = ifeText(
      "bar 1: the blurred picture fills the screen, the movie grows and turns over it",
      {{"BUF0.JPG", "blurred", kOpaque, {key(0, kCx, kCy, kW, kH, 255)}},
       {"BUF1.JPG", "movie", kAdd,
        {key(-1000, kCx, kCy, 720, 720, 220, 255, 0, 10), key(1000, kCx, kCy, 360, 360, 220, 255, 0, 0)}}});
  f["atmegy3.ife"] = ifeText(
      "bar 2: the movie and its blurred copy slide apart",
      {{"BUF1.JPG", "movie", kOpaque, {key(0, 560, kCy, 480, 480, 255), key(2000, 380, kCy, 480, 480, 255, 255, 1)}},
       {"BUF0.JPG", "blurred", kAdd, {key(0, 720, kCy, 480, 480, 255), key(2000, 900, kCy, 480, 480, 255, 255, 1)}},
       {"BUF0.JPG", "glow", kAdd, {key(0, kCx, kCy, kW, kH, 60)}}});
  f["atmegy4.ife"] = ifeText(
      "bar 3: the movie zooms in and turns, the blurred copy screens over it",
      {{"BUF1.JPG", "movie", kOpaque,
        {key(0, kCx, kCy, 720, 720, 255), key(2000, kCx, kCy, 1280, 1280, 255, 255, 2, -8)}},
       {"BUF0.JPG", "blurred", kScreen, {key(0, kCx, kCy, kW, kH, 255)}}});

  f["h_blur.ife"] = ifeText("horizontal blur of the render target", blurLayers(false));
  f["v_blur.ife"] = ifeText("vertical blur of the render target", blurLayers(true));
  f["fade.ife"] = ifeText("white from nothing at 0 to full at 1000",
                          {{"white.tga", "white", kAlpha, {key(0, kCx, kCy, kW, kH, 255, 0), key(1000, kCx, kCy, kW, kH, 255, 255)}}});
  // Drawn from 1000 down past 0 after each flash starts: brightest at once,
  // then falling off quickly.
  f["fade2.ife"] = ifeText("a flash: bright at 1000, nothing at 0",
                           {{"white.tga", "flash", kAdd, {key(0, kCx, kCy, kW, kH, 0, 255, 2), key(1000, kCx, kCy, kW, kH, 200)}}});
  f["zoom.ife"] = ifeText("the render target zooming in (loaded, never drawn)",
                          {{"BUF0.JPG", "zoom", kAdd, {key(0, kCx, kCy, kW, kH, 128), key(1000, kCx, kCy, 2 * kW, 2 * kH, 128)}}});
  // Bar 6 draws each over 0..1290.
  f["kilenc.ife"] = ifeText("nine tiles of the render target", tileLayers(3, 120));
  f["tizenhat.ife"] = ifeText("sixteen tiles of the render target", tileLayers(4, 75));
  f["interlace.ife"] = ifeText("dark lines over the picture",
                               {{"interlace.tga", "lines", kDarken, {key(0, kCx, kCy, kW, kH, 255)}}});
  f["kicsi.ife"] = ifeText("a small framed copy of the render target",
                           {{"BUF0.JPG", "small", kAdd, {key(0, 1080, 150, 320, 180, 255)}},
                            {"frame.tga", "frame", kAdd, {key(0, 1080, 150, 336, 196, 180)}}});
  const char* credits[] = {"tarlo.ife", "vendix.ife", "krumbel.ife", "wafflet.ife", "yimo.ife"};
  for (int i = 0; i < 5; ++i) f[credits[i]] = ifeText("credit caption " + std::to_string(i + 1), creditLayers(i + 1));
  // The closing screens stand on the white of the fade layer, so their texts
  // darken it: black letters on white.
  f["vege1.ife"] = ifeText("first closing text, up over 300..700",
                           {{"vege1.tga", "text", kDarken,
                             {key(300, kCx, 400, 768, 192, 0), key(700, kCx, 400, 768, 192, 255, 255, 1)}}});
  f["vege2.ife"] = ifeText("second closing text, complete by 500",
                           {{"vege2.tga", "text", kDarken,
                             {key(0, kCx, 250, 768, 192, 0), key(500, kCx, 250, 768, 192, 255, 255, 1)}}});
  return f;
}

}  // namespace

std::map<std::string, std::string> layerFiles() {
  std::map<std::string, std::string> out;
  for (auto& [name, file] : layerSets()) out[name] = formatLayers(file.about, file.layers);
  return out;
}

std::set<std::string> layerTextureNames() {
  std::set<std::string> names;
  for (auto& [name, file] : layerSets())
    for (const Layer& l : file.layers)
      if (l.texture != "white.tga" && l.texture.rfind("BUF", 0) != 0) names.insert(l.texture);
  return names;
}

}  // namespace dataset
