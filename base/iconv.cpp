// Character-set conversion: one converter per ISO-8859 part and target form,
// each a 256-entry table from byte to code point, written out big-endian.
#include <cstddef>
#include <span>

#include "base/iconv_tables.h"
#include "base/sys_err.h"
#include "base/sys_iconv.h"

namespace base::iconv {
namespace {

struct Converter {
  int32_t set;
  int32_t form;
  int32_t width;
  const uint16_t* table;
};

// Every part of the list gets one converter to each form.
#define SYS_ICONV_CONVERTERS(part) \
  {part, SYS_ICONV_UCS2, 2, kIso8859_##part}, {part, SYS_ICONV_UCS4, 4, kIso8859_##part},
constexpr Converter kConverters[] = {SYS_ICONV_SETS(SYS_ICONV_CONVERTERS)};
#undef SYS_ICONV_CONVERTERS
static_assert(std::size(kConverters) == 18);

const Converter* find(int32_t set, int32_t form) {
  for (const Converter& c : kConverters)
    if (c.set == set && c.form == form) return &c;
  return nullptr;
}

void convert(const Converter& c, std::span<const uint8_t> in, uint8_t* out) {
  for (uint8_t b : in) {
    uint32_t cp = c.table[b];
    for (int32_t k = c.width - 1; k >= 0; --k) *out++ = uint8_t(cp >> (8 * k));
  }
}

}  // namespace
}  // namespace base::iconv

int32_t SYS_IConvToUCS(int32_t set, int32_t form, const void* src, int32_t count, void* out,
                       int32_t outCapacity, int32_t* outSize) {
  using namespace base::iconv;
  errClear();
  const Converter* c = find(set, form);
  if (!c) {
    errSetLastError(SYS_ERR_UNSUPPORTED);
    return -1;
  }
  if (!outSize || count < 0 || (count > 0 && (!src || !out))) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  int64_t need = int64_t(count) * c->width;
  if (need > INT32_MAX || need > outCapacity) {
    *outSize = need > INT32_MAX ? INT32_MAX : int32_t(need);
    errSetLastError(SYS_ERR_RANGE);
    return -1;
  }
  convert(*c, {static_cast<const uint8_t*>(src), size_t(count)}, static_cast<uint8_t*>(out));
  *outSize = int32_t(need);
  return 0;
}
