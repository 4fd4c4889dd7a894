// PNG and JPEG files made in memory with libpng and libjpeg, for the tests
// and the benchmark, and PNG chunks of the tests' own laid into them.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tltest::codec {

struct PngSpec {
  int width, height, colorType, depth;
  std::vector<uint8_t> rows;      // as libpng takes them, row after row
  std::vector<uint8_t> palette = {};  // RGB triples
  std::vector<uint8_t> trns = {};     // palette alpha
  bool interlace = false;
};

inline std::vector<uint8_t> makePng(const PngSpec& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, uint32_t(s.width), uint32_t(s.height), s.depth, s.colorType,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (size_t i = 0; i + 2 < s.palette.size(); i += 3)
    pal.push_back(png_color{s.palette[i], s.palette[i + 1], s.palette[i + 2]});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  if (!s.trns.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(s.trns.data()), int(s.trns.size()), nullptr);
  png_write_info(png, info);
  const size_t rowBytes = s.rows.size() / size_t(s.height);
  std::vector<png_bytep> rows(size_t(s.height));
  for (int r = 0; r < s.height; ++r) rows[size_t(r)] = const_cast<png_bytep>(s.rows.data()) + size_t(r) * rowBytes;
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// One PNG chunk: its length word (the data's length unless `declared` says
// otherwise), its type, the data and the CRC of type and data.
// The type is four letters.
inline std::vector<uint8_t> pngChunk(std::string_view type, const std::vector<uint8_t>& data,
                                     int64_t declared = -1) {
  const uint32_t length = declared >= 0 ? uint32_t(declared) : uint32_t(data.size());
  std::vector<uint8_t> out(8 + data.size() + 4);
  std::memcpy(out.data() + 4, type.data(), 4);
  if (!data.empty()) std::memcpy(out.data() + 8, data.data(), data.size());
  const uLong crc = crc32(0, out.data() + 4, uInt(4 + data.size()));
  for (int i = 0; i < 4; ++i) {
    out[size_t(i)] = uint8_t(length >> (24 - 8 * i));
    out[8 + data.size() + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  }
  return out;
}

// Where a chunk goes in a file makePng wrote: ahead of the image header,
// straight after it, or ahead of the end chunk (after the image data).
enum class At { beforeHeader, afterHeader, beforeEnd };

inline std::vector<uint8_t> withChunk(std::vector<uint8_t> file, At at, const std::vector<uint8_t>& chunk) {
  const size_t offset = at == At::beforeHeader ? 8 : at == At::afterHeader ? 8 + 25 : file.size() - 12;
  file.insert(file.begin() + long(offset), chunk.begin(), chunk.end());
  return file;
}

// zlib's stream of the bytes, as compressed chunks carry it.
inline std::vector<uint8_t> zlibStream(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress(out.data(), &size, bytes.data(), uLong(bytes.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

inline std::vector<uint8_t> makeJpeg(int w, int h, int comps, const std::vector<uint8_t>& px,
                                     bool progressive, int quality = 90) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = comps;
  c.in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.data() + size_t(c.next_scanline) * size_t(w * comps));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

// A smooth w x h picture of comps channels (JPEG keeps it close).
inline std::vector<uint8_t> smooth(int w, int h, int comps) {
  std::vector<uint8_t> px(size_t(w) * h * comps);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < comps; ++k)
        px[(size_t(y) * w + x) * comps + k] = uint8_t(20 + x * 120 / w + y * 60 / h + k * 20);
  return px;
}

}  // namespace tltest::codec
