// The base library's small text helpers. They work in place unless they say
// otherwise, keep no state, and treat a null text as nothing to do. A blank
// is the space character alone.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_mem.h"
#include "base/sys_str.h"

namespace base {
namespace {

// Field `field` of a tracked copy of the text, handed to a converter.
template <class Convert>
auto cutConvert(const char* text, char sep, int32_t field, Convert convert) -> decltype(convert("")) {
  if (!text) return convert("");
  char* copy = SYS_STRDUP(text);
  if (!copy) return convert("");
  // A separator of 0 skips the cut and converts the whole text. The copy is large enough for the
  // result, since a field is never longer than its text.
  if (sep) SYS_Cut(text, copy, sep, field);
  auto v = convert(copy);
  SYS_MEM_FREE(copy);
  return v;
}

// Leading digits only (an optional "+"), saturating at the range.
uint32_t toUint32(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  if (*s == '+') ++s;
  uint64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + static_cast<uint64_t>(*s - '0');
    // Tested after each digit, so v is at most 4294967295 before a step and at most 42949672959
    // after it, far inside 64 bits however many digits follow.
    if (v > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(v);
}

// Serves the digits that SYS_Str2Uri writes: '7' is 55 - 48 = 7 and 'F' is 70 - 55 = 15.
int hexValue(char c) { return (c >= '0' && c <= '9') ? c - 48 : c - 55; }

}  // namespace

// strtoll holds at the 64-bit range and the clamp at the 32-bit one, so "3000000000" gives
// 2147483647.
int32_t toInt32(const char* s) { return clampToInt32(std::strtoll(s, nullptr, 10)); }

}  // namespace base

char* SYS_TrimLeft(char* text) {
  if (!text) return nullptr;
  size_t skip = 0;
  while (text[skip] == ' ') ++skip;
  // The ranges overlap, hence memmove; the extra byte carries the terminator along. The start of
  // the text does not change, so the caller's pointer stays valid.
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

char* SYS_Trim(char* text) {
  if (!SYS_TrimLeft(text)) return nullptr;
  size_t n = std::strlen(text);
  while (n && text[n - 1] == ' ') text[--n] = 0;
  return text;
}

// Works in one direction: characters that already equal the target stay as they are.
char* SYS_StrSwap(char* text, char from, char to) {
  if (!text) return nullptr;
  for (char* p = text; *p; ++p)
    if (*p == from) *p = to;
  return text;
}

char* SYS_StrLwr(char* text) {
  if (!text) return nullptr;
  // Only the ASCII letters change, so the bytes of multi-byte UTF-8 characters stay whole.
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  return text;
}

char* SYS_StrUpr(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  return text;
}

// Counts separators, not fields: "a,b,c" gives 2, which is also the number of its last field for
// SYS_Cut.
int32_t SYS_Items(const char* text, char c) {
  if (!text) return 0;
  int32_t n = 0;
  for (const char* p = text; *p; ++p)
    if (*p == c) ++n;
  return n;
}

char* SYS_Cut(const char* text, char* out, char sep, int32_t field) {
  if (!text || !out || !sep) return nullptr;
  // Field n is the text between the n-th and the (n+1)-th separator.
  char* o = out;
  int32_t k = 0;
  // For field 1 of "a;b;c", the first ';' raises k to 1 and is not copied, 'b' is copied, and the
  // ';' after it ends the loop. A field beyond the last one leaves an empty result.
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] == sep) ++k;
    if (k >= field) {
      if (text[i] != sep) *o++ = text[i];
      if (text[i + 1] == sep) break;
    }
  }
  *o = 0;
  return out;
}

int32_t SYS_Cuti(const char* text, char sep, int32_t field) {
  return base::cutConvert(text, sep, field, base::toInt32);
}

uint32_t SYS_Cutu(const char* text, char sep, int32_t field) {
  return base::cutConvert(text, sep, field, base::toUint32);
}

float SYS_Cutf(const char* text, char sep, int32_t field) {
  // strtof takes its decimal point from the current C locale.
  return base::cutConvert(text, sep, field, [](const char* s) { return std::strtof(s, nullptr); });
}

char* SYS_Str2Uri(char* text, char* out) {
  if (!text || !out) return nullptr;
  // Returns the input and leaves the output buffer unwritten, so callers should use the returned
  // pointer.
  if (!*text) return text;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* o = out;
  for (const char* p = text; *p; ++p) {
    // Unsigned, so that the shift gives 0 to 15 for bytes above 127 as well. A blank (0x20)
    // becomes "%20"; the output may need three times the text's length plus one.
    auto ch = static_cast<unsigned char>(*p);
    bool keep = ch == '.' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (keep) {
      *o++ = static_cast<char>(ch);
    } else {
      *o++ = '%';
      *o++ = kDigits[ch >> 4];
      *o++ = kDigits[ch & 15];
    }
  }
  *o = 0;
  return out;
}

char* SYS_Uri2Str(char* text, char* out) {
  if (!text || !out) return nullptr;
  if (!*text) return text;
  char* o = out;
  for (const char* p = text; *p; ++p) {
    // A "%" without two characters after it is copied as it stands.
    if (*p == '%' && p[1] && p[2]) {
      *o++ = static_cast<char>((16 * base::hexValue(p[1]) + base::hexValue(p[2])) & 0xFF);
      // Skips the two digits, and the loop's own step passes the "%": "%41" gives 16 * 4 + 1 = 65,
      // an 'A'.
      p += 2;
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  return out;
}

char* SYS_StrRep(const char* text, const char* pattern, const char* replacement) {
  errClear();
  if (!text || !pattern || !replacement) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  std::string out;
  const size_t plen = std::strlen(pattern);
  try {
    if (plen == 0) {
      out = text;  // an empty pattern occurs nowhere
    } else {
      // Moves through the source only, so inserted text is not searched again: replacing "aa" with
      // "b" in "aaa" gives "ba".
      for (const char* p = text; *p;) {
        if (std::strncmp(p, pattern, plen) == 0) {
          out += replacement;
          p += plen;
        } else {
          out += *p++;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  // The result moves from the string into a block of the memory manager, which the caller
  // releases.
  auto* result = static_cast<char*>(SYS_MEM_GET(out.size() + 1, "SYS_StrRep: new buffer"));
  if (!result) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  std::memcpy(result, out.c_str(), out.size() + 1);
  return result;
}
