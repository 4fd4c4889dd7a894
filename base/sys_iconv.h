// Character-set conversion: 8-bit ISO-8859 text to big-endian UCS-2 or UCS-4,
// one output character per input byte, through fixed 256-entry tables.
#pragma once

#include <cstdint>

// The ISO-8859 parts served, one list: (part).
#define SYS_ICONV_SETS(X) X(1) X(2) X(4) X(5) X(9) X(10) X(13) X(14) X(15)

// Target forms: output bytes per character 2 and 4, big-endian.
enum : int32_t { SYS_ICONV_UCS2 = 30, SYS_ICONV_UCS4 = 31 };

// Converts count bytes of ISO-8859-set text into out, which holds outCapacity
// bytes; *outSize receives the bytes written (count x width). A set and form
// that no converter serves gives error 11; an output buffer too small for the
// whole text gives error 6 with nothing written and *outSize set to the size
// needed; a negative count or a missing buffer gives error 10. 0 or -1.
int32_t SYS_IConvToUCS(int32_t set, int32_t form, const void* src, int32_t count, void* out,
                       int32_t outCapacity, int32_t* outSize);
