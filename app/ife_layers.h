// Interface layers: stacks of textured, coloured quads whose place, size,
// rotation, colour and opacity are keyframed over a layer time, read from
// ".ife" text files and drawn in a 1280 x 720 space over the frame.
//
// Reading and key evaluation are plain functions (app::ife::parse,
// app::ife::evaluate) that need no GL; ifeLoad resolves the textures and
// ifeDraw draws with the production's GL entry points.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/txm_registry.h"
#include "base/base.h"

struct wm_window_t;

// One key.
struct ife_keys {
  int32_t frame;  // layer time of the key
  float x, y;     // centre of the quad, origin bottom left, y up
  uint8_t curve;  // way to the next key: 0 linear, 1 sine ease-out, 2 cosine ease-in
  float angle;    // degrees, counter-clockwise
  float width, height;
  float r, g, b, a;  // 0 to 255
};
using ife_keys_array = ife_keys*;

// One layer.
struct ife_layer {
  txmString name;   // the texture name as written
  txmString text2;  // stored, read by nothing
  txmString text3;  // stored, read by nothing
  int32_t texture;  // GL texture name, 0 when none
  int32_t keycount;
  uint8_t blend;  // 0 to 5
  ife_keys_array keys;
};
using ife_layer_array = ife_layer*;

// One loaded file.
struct ife_interface {
  int32_t count;
  int32_t header2;  // the file's second number; stored, read by nothing
  ife_layer_array layers;
};

// The array bounds of the file format: at most this many layers and keys.
inline constexpr int32_t IFE_MAX_LAYERS = 1001;
inline constexpr int32_t IFE_MAX_KEYS = 10001;

// Texture slots that layer files name "BUF0.JPG" to "BUF7.JPG"; a layer
// takes a slot's value when it is loaded.
extern int32_t ifeBufferTextures[8];

// Fills an interface from a layer file. Does not return when the file
// cannot be opened or read (the start-up error box ends the process).
void ifeLoad(ife_interface& iface, std::string_view path, std::string_view directory);
// Draws every layer at a layer time.
void ifeDraw(const ife_interface& iface, float t);
// Releases the layers' textures and frees the layers.
void ifeFree(ife_interface& iface);
// The shaped value between two key values at fraction u.
float ifeCurve(int32_t curve, float from, float to, float u);
// One step of the effect loader's loading screen.
void ifeLoadingFrame();

// Line reading: the next value line of a file (skipping "#" lines); false
// at the end of the file. A field of a line (from 1), trimmed; and the same
// field as a number (0 when it is none).
bool ifeReadLine(SYS_File_p file, txmString& out);
std::string ifeField(std::string_view line, int32_t n);
float ifeFieldFloat(std::string_view line, int32_t n);

namespace app::ife {

// A source of raw lines as the file layer's line read gives them: at most
// size - 1 bytes, up to and including a line end. Null at the end.
using ReadRaw = std::function<const char*(char* buf, int32_t size)>;

// Raw lines from bytes in memory, read as the file layer reads them.
class MemoryLines {
 public:
  explicit MemoryLines(std::string_view bytes) : bytes_(bytes) {}
  const char* operator()(char* buf, int32_t size);

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// Raw lines of a file opened through the file layer (the file stays the
// caller's to close).
class FileLines {
 public:
  explicit FileLines(SYS_File_p file) : file_(file) {}
  const char* operator()(char* buf, int32_t size) const { return SYS_FileGetStr(file_, buf, size); }

 private:
  SYS_File_p file_;
};

// The texture of a layer name (called as each layer's name is read).
using Resolve = std::function<int32_t(std::string_view name)>;

// How ifeLoad resolves the names of a file loaded with directory: the
// special names (white.tga, BUF0.JPG to BUF7.JPG, other BUF names, RT,
// GLOW) by their table, any other through txmLoad(directory + "/" + name,
// 1), or the bare name when the directory is empty; then the wrap modes
// GL_CLAMP on the texture bound to GL_TEXTURE_2D.
Resolve loadResolver(std::string_view directory);

// Reads a layer file into iface (tagged blocks; iface is overwritten). 0, or
// -1 with what went wrong in *error (iface is then empty). Every value line
// read is also passed to the log.
int32_t parse(const ReadRaw& read, ife_interface& iface, const Resolve& resolve, std::string* error);

// How a layer name draws.
enum class Kind { textured, untextured, flipped };
Kind kindOf(std::string_view name);

// A layer's values at a layer time.
struct Values {
  float x, y, angle, width, height, r, g, b, a;
};
// False for a layer without keys (it draws nothing).
bool evaluate(const ife_layer& layer, float t, Values& out);

// The window whose buffers ifeLoadingFrame swaps.
void setLoadingWindow(wm_window_t* window);

}  // namespace app::ife
