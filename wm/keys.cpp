// The framework's key codes: the keys of a PC keyboard numbered row by row,
// left to right, looked up by virtual key in a table of 256 entries. A key
// without a code gives 0 and is still delivered.
#include <array>

#include "wm/wm.h"

namespace wm {
namespace {

// (virtual key, framework code)
#define WM_KEY_CODES(X)                                                                     \
  /* Escape, F1 to F12, Scroll Lock, Pause */                                               \
  X(0x1B, 1) X(0x70, 2) X(0x71, 3) X(0x72, 4) X(0x73, 5) X(0x74, 6) X(0x75, 7) X(0x76, 8)   \
  X(0x77, 9) X(0x78, 10) X(0x79, 11) X(0x7A, 12) X(0x7B, 13) X(0x91, 15) X(0x13, 16)        \
  /* the key left of 1, digits 1 to 9 and 0, minus, equals, Backspace */                    \
  X(0xC0, 17) X('1', 18) X('2', 19) X('3', 20) X('4', 21) X('5', 22) X('6', 23) X('7', 24)  \
  X('8', 25) X('9', 26) X('0', 27) X(0xBD, 28) X(0xBB, 29) X(0x08, 30)                      \
  /* Insert, Home, Page Up, Num Lock, keypad divide, multiply, subtract */                  \
  X(0x2D, 31) X(0x24, 32) X(0x21, 33) X(0x90, 34) X(0x6F, 35) X(0x6A, 36) X(0x6D, 37)       \
  /* Tab, Q to P, brackets, Return, Delete, End, Page Down, keypad 7 8 9 add */             \
  X(0x09, 38) X('Q', 39) X('W', 40) X('E', 41) X('R', 42) X('T', 43) X('Y', 44) X('U', 45)  \
  X('I', 46) X('O', 47) X('P', 48) X(0xDB, 49) X(0xDD, 50) X(0x0D, 51) X(0x2E, 52)          \
  X(0x23, 53) X(0x22, 54) X(0x67, 55) X(0x68, 56) X(0x69, 57) X(0x6B, 58)                   \
  /* Caps Lock, A to L, semicolon, quote, the ISO extra key, keypad 4 5 6 */                \
  X(0x14, 59) X('A', 60) X('S', 61) X('D', 62) X('F', 63) X('G', 64) X('H', 65) X('J', 66)  \
  X('K', 67) X('L', 68) X(0xBA, 69) X(0xDE, 70) X(0xE2, 71) X(0x64, 72) X(0x65, 73)         \
  X(0x66, 74)                                                                               \
  /* left Shift, backslash, Z to M, comma, period, slash, right Shift, Up */                \
  X(0xA0, 75) X(0xDC, 76) X('Z', 77) X('X', 78) X('C', 79) X('V', 80) X('B', 81)            \
  X('N', 82) X('M', 83) X(0xBC, 84) X(0xBE, 85) X(0xBF, 86) X(0xA1, 87) X(0x26, 88)         \
  /* keypad 1 2 3, Space, Left, Down, Right, keypad 0 and decimal point */                  \
  X(0x61, 89) X(0x62, 90) X(0x63, 91) X(0x20, 95) X(0x25, 98) X(0x28, 99) X(0x27, 100)      \
  X(0x60, 101) X(0x6E, 102)                                                                 \
  /* Shift, Control, both Windows keys, Alt */                                              \
  X(0x10, 106) X(0x11, 107) X(0x5B, 108) X(0x5C, 108) X(0x12, 109)

constexpr std::array<int32_t, 256> makeTable() {
  std::array<int32_t, 256> t{};
#define WM_KEY_ENTRY(vk, code) t[vk] = code;
  WM_KEY_CODES(WM_KEY_ENTRY)
#undef WM_KEY_ENTRY
  return t;
}

constexpr auto kKeyTable = makeTable();

}  // namespace
}  // namespace wm

int32_t wmKeyCode(int32_t virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  return wm::kKeyTable[static_cast<size_t>(virtualKey)];
}
