// PNG previews of the set for a person to look at: a few movie frames from
// different sections and letter films, the flares, the greetings sheet, the
// captions and a drawing of every fiftieth tunnel outline.
#include <filesystem>

#include "base/base.h"
#include "tl/tl.h"
#include "tools/dataset/internal.h"
#include "tools/pack/packwriter.h"

namespace dataset {
namespace {

// Each preview picture passes through here: the image is encoded to PNG in memory first, so a
// failed encoding leaves no file behind. Either step's error code goes back unchanged, and
// writePreview stops at the first one.
int32_t writePng(const std::string& folder, const std::string& name, const Image& image) {
  Bytes png;
  if (int32_t rc = encodeImage(image, TX_FILTER_PNG, png); rc != 0) return rc;
  return packwriter::writeFile(folder + "/" + name, png);
}

// Reads the low byte first, the order put32 in tunnel.cpp writes. The caller keeps at + 3 inside
// the buffer.
int32_t get32(const Bytes& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

Image tunnelPicture() {
  Tunnel t = tunnelData();
  Image im;
  im.width = im.height = kFrameSide, im.channels = 3;
  im.pixels.assign(size_t(kFrameBytes) * 3, 0);
  for (int s = 0; s < kSlices; s += 50) {
    int count = get32(t.elements, size_t(s) * 4);
    // Later slices are paler: slice 0 gets 80, slice 250 gets 167 and slice 500 gets 255.
    uint8_t shade = uint8_t(80 + 175 * s / (kSlices - 1));
    for (int i = 0; i < count; ++i) {
      // Each slice owns kSlicePoints places of 8 bytes however few it fills, so the offset must
      // not be built from the counts.
      size_t at = (size_t(s) * kSlicePoints + size_t(i)) * 8;
      int y = get32(t.tunnel, at), x = get32(t.tunnel, at + 4);
      if (x < 0 || y < 0 || x >= kFrameSide || y >= kFrameSide) continue;
      bool stroke = t.vonal[size_t(s) * kSlicePoints + size_t(i)] == 1;
      uint8_t* p = &im.pixels[(size_t(y) * kFrameSide + size_t(x)) * 3];
      // Flagged points are red; the others run from blue to white with the shade.
      p[0] = stroke ? 255 : shade, p[1] = stroke ? 64 : shade, p[2] = stroke ? 64 : 255;
    }
  }
  return im;
}

}  // namespace

int32_t writePreview(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return SYS_ERR_CREATE;
  // The last two are 4430, the letter e drawn up to point 30, and 6299, slot 99 of w: strokes have
  // at most 90 points, so it shows the whole letter without a pen disc.
  for (int k : {0, 500, 1000, 1800, 2600, 3300, 3900, kLetterFirst + 4 * kLetterSlots + 30,
                kLetterFirst + 22 * kLetterSlots + 99}) {
    Image frame;
    frame.width = frame.height = kFrameSide, frame.channels = 1;
    frame.pixels.resize(kFrameBytes);
    movieFrame(k, frame.pixels);
    if (int32_t rc = writePng(folder, "frame" + std::to_string(k) + ".png", frame); rc != 0) return rc;
  }
  for (auto& [name, image] : textures())
    if (int32_t rc = writePng(folder, name.substr(0, name.size() - 4) + ".png", image); rc != 0) return rc;
  return writePng(folder, "tunnel.png", tunnelPicture());
}

}  // namespace dataset
