// SDL scancodes to the keyboard's virtual keys. The framework's key table is
// indexed by virtual key, so the video layer hands it the same numbers the
// framework was written against: by physical position, independent of the
// keyboard layout, with the common Shift, Control and Alt keys for either side.
#include <SDL_scancode.h>

#include <array>

#include "platform/video/video.h"

namespace vid {
namespace {

// (scancode suffix, virtual key)
#define VID_SCANCODE_KEYS(KEY_)                                                               \
  KEY_(ESCAPE, 0x1B) KEY_(F1, 0x70) KEY_(F2, 0x71) KEY_(F3, 0x72) KEY_(F4, 0x73) KEY_(F5, 0x74) KEY_(F6, 0x75)  \
  KEY_(F7, 0x76) KEY_(F8, 0x77) KEY_(F9, 0x78) KEY_(F10, 0x79) KEY_(F11, 0x7A) KEY_(F12, 0x7B)              \
  KEY_(PRINTSCREEN, 0x2C) KEY_(SCROLLLOCK, 0x91) KEY_(PAUSE, 0x13)                                  \
  KEY_(GRAVE, 0xC0) KEY_(1, 0x31) KEY_(2, 0x32) KEY_(3, 0x33) KEY_(4, 0x34) KEY_(5, 0x35) KEY_(6, 0x36)         \
  KEY_(7, 0x37) KEY_(8, 0x38) KEY_(9, 0x39) KEY_(0, 0x30) KEY_(MINUS, 0xBD) KEY_(EQUALS, 0xBB)               \
  KEY_(BACKSPACE, 0x08) KEY_(INSERT, 0x2D) KEY_(HOME, 0x24) KEY_(PAGEUP, 0x21)                         \
  KEY_(NUMLOCKCLEAR, 0x90) KEY_(KP_DIVIDE, 0x6F) KEY_(KP_MULTIPLY, 0x6A) KEY_(KP_MINUS, 0x6D)          \
  KEY_(TAB, 0x09) KEY_(Q, 0x51) KEY_(W, 0x57) KEY_(E, 0x45) KEY_(R, 0x52) KEY_(T, 0x54) KEY_(Y, 0x59)           \
  KEY_(U, 0x55) KEY_(I, 0x49) KEY_(O, 0x4F) KEY_(P, 0x50) KEY_(LEFTBRACKET, 0xDB) KEY_(RIGHTBRACKET, 0xDD)   \
  KEY_(RETURN, 0x0D) KEY_(KP_ENTER, 0x0D) KEY_(DELETE, 0x2E) KEY_(END, 0x23) KEY_(PAGEDOWN, 0x22)         \
  KEY_(KP_7, 0x67) KEY_(KP_8, 0x68) KEY_(KP_9, 0x69) KEY_(KP_PLUS, 0x6B) KEY_(CAPSLOCK, 0x14)             \
  KEY_(A, 0x41) KEY_(S, 0x53) KEY_(D, 0x44) KEY_(F, 0x46) KEY_(G, 0x47) KEY_(H, 0x48) KEY_(J, 0x4A)             \
  KEY_(K, 0x4B) KEY_(L, 0x4C) KEY_(SEMICOLON, 0xBA) KEY_(APOSTROPHE, 0xDE) KEY_(NONUSBACKSLASH, 0xE2)     \
  KEY_(KP_4, 0x64) KEY_(KP_5, 0x65) KEY_(KP_6, 0x66) KEY_(LSHIFT, 0x10) KEY_(BACKSLASH, 0xDC)             \
  KEY_(NONUSHASH, 0xDC) KEY_(Z, 0x5A) KEY_(X, 0x58) KEY_(C, 0x43) KEY_(V, 0x56) KEY_(B, 0x42) KEY_(N, 0x4E)     \
  KEY_(M, 0x4D) KEY_(COMMA, 0xBC) KEY_(PERIOD, 0xBE) KEY_(SLASH, 0xBF) KEY_(RSHIFT, 0x10) KEY_(UP, 0x26)     \
  KEY_(KP_1, 0x61) KEY_(KP_2, 0x62) KEY_(KP_3, 0x63) KEY_(LCTRL, 0x11) KEY_(RCTRL, 0x11) KEY_(LGUI, 0x5B)    \
  KEY_(RGUI, 0x5C) KEY_(LALT, 0x12) KEY_(RALT, 0x12) KEY_(APPLICATION, 0x5D) KEY_(SPACE, 0x20)            \
  KEY_(LEFT, 0x25) KEY_(DOWN, 0x28) KEY_(RIGHT, 0x27) KEY_(KP_0, 0x60) KEY_(KP_PERIOD, 0x6E)

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> makeTable() {
  std::array<uint8_t, SDL_NUM_SCANCODES> t{};
#define VID_KEY_ENTRY(name, vk) t[SDL_SCANCODE_##name] = vk;
  VID_SCANCODE_KEYS(VID_KEY_ENTRY)
#undef VID_KEY_ENTRY
  return t;
}

constexpr auto kTable = makeTable();

}  // namespace

int32_t vkFromScancode(int32_t scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return kTable[static_cast<size_t>(scancode)];
}

}  // namespace vid
