// The production's texture registry: a table of 1001 entries mapping an
// image name and a filter mode to a GL texture shared by reference count.
// It loads, shrinks to the renderer's maximum size and uploads itself,
// through the production's GL entry points (app::gl).
#pragma once

#include <cstdint>
#include <string_view>

#include "tl/tl.h"

// A length-prefixed text of up to 255 characters. A longer text is refused
// by assign, never cut.
struct txmString {
  uint8_t length = 0;
  char text[255] = {};

  static constexpr size_t kMax = 255;
  bool assign(std::string_view s);
  // Keeps the first 255 characters (for texts read from files, where the
  // field's limit is part of the format).
  void assignCut(std::string_view s);
  std::string_view view() const { return {text, length}; }
};

// One entry of the table.
struct txNode {
  txmString name;    // "empty" after a reset
  int32_t id;        // GL texture name
  bool uploaded;     // the texture holds the image
  bool free;         // the entry may be taken by a new load
  int32_t mode;      // filter mode 0 to 3 (3 after a reset)
  int32_t refs;      // references held by callers
  int32_t bits;      // bits per pixel of the image as loaded
};

inline constexpr int32_t TXM_NODES = 1001;
extern txNode txmNodes[TXM_NODES];

// Resets every entry (name "empty", id 0, not uploaded, free, mode 3, no
// references; bits kept). Deletes no texture.
void txmInit();
// The GL texture of name and mode, shared or newly loaded. Does not return
// when the image cannot be had (the start-up error box ends the process):
// a missing or unreadable file, a name longer than 255 characters, or a
// table with no free entry.
int32_t txmLoad(std::string_view name, int32_t mode);
// Drops one reference; the last deletes the texture and frees the entry.
void txmRelease(int32_t id);
// bits of the in-use, uploaded entry of a GL name (the last in table
// order), 0 when none.
int32_t txmBitDepth(int32_t id);
// Puts a bitmap into the texture bound to GL_TEXTURE_2D.
void txmUpload(pxBitmap bitmap, bool singleLevel);
void txmDump(std::string_view path);
void txmFreeAll();
void txmReloadAll();
// The unit's part of the process start: the table's defaults.
void txmUnitSetup();
