// Character-set conversion: every byte of all eighteen converters against the
// system's iconv, the worked examples, and the errors (unknown set or form,
// an output buffer too small, bad arguments).
#include <iconv.h>

#include <array>
#include <string>
#include <vector>

#include "foundation_fixture.h"

namespace {

// The system's conversion of every byte value, one byte at a time; an empty
// entry for a byte it refuses.
std::vector<std::vector<uint8_t>> systemConvert(int part, const char* to) {
  std::string from = "ISO-8859-" + std::to_string(part);
  iconv_t cd = iconv_open(to, from.c_str());
  EXPECT_NE(cd, iconv_t(-1)) << from << " -> " << to;
  std::vector<std::vector<uint8_t>> all(256);
  // With no converter the table stays empty, so the comparisons fail instead of calling iconv on a
  // bad handle.
  if (cd == iconv_t(-1)) return all;
  for (int b = 0; b < 256; ++b) {
    // One byte per call, so a byte the system refuses does not stop those after it.
    char in[1] = {char(b)};
    std::array<uint8_t, 8> out{};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out.data());
    size_t il = 1, ol = out.size();
    // ol counts down the room left: a UCS-2 result leaves 6 of 8, so 2 bytes are kept.
    if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1))
      all[size_t(b)].assign(out.begin(), out.begin() + long(out.size() - ol));
  }
  iconv_close(cd);
  return all;
}

TEST(IconvTest, EveryByteOfEveryConverterMatchesTheSystem) {
  // SYS_ICONV_SETS applies PART to each set number and so produces the list. A set added there is
  // tested without a change here, but the total of 18, nine sets in two forms, has to follow.
  const int parts[] = {
#define PART(n) n,
      SYS_ICONV_SETS(PART)
#undef PART
  };
  struct Form {
    int32_t form;
    const char* name;
    int32_t width;
  };
  // The system's names carry BE because the converters write the high byte first.
  const Form forms[] = {{SYS_ICONV_UCS2, "UCS-2BE", 2}, {SYS_ICONV_UCS4, "UCS-4BE", 4}};
  int converters = 0;
  for (int part : parts) {
    for (const Form& f : forms) {
      ++converters;
      std::array<uint8_t, 256> all{};
      for (int b = 0; b < 256; ++b) all[size_t(b)] = uint8_t(b);
      std::vector<uint8_t> out(256 * size_t(f.width));
      int32_t size = -1;
      ASSERT_EQ(SYS_IConvToUCS(part, f.form, all.data(), 256, out.data(), int32_t(out.size()), &size), 0);
      ASSERT_EQ(size, 256 * f.width);
      std::vector<std::vector<uint8_t>> system = systemConvert(part, f.name);
      for (int b = 0; b < 256; ++b) {
        const std::vector<uint8_t>& want = system[size_t(b)];
        // Cuts out the bytes for b: at width 4, byte 161 is at 644 to 647.
        std::vector<uint8_t> got(out.begin() + long(b * f.width), out.begin() + long((b + 1) * f.width));
        EXPECT_EQ(got, want) << "ISO-8859-" << part << " byte " << b << " to " << f.name;
      }
    }
  }
  EXPECT_EQ(converters, 18);
}

TEST(IconvTest, WorkedExamples) {
  struct Case {
    int32_t set, form;
    std::string in;
    std::vector<uint8_t> out;
  };
  // Byte A1 in set 2 is U+0104, A4 in set 15 is the euro sign U+20AC, and B0 in set 5 is U+0410.
  // The plain letters show that each character takes a full unit.
  const Case cases[] = {
      {2, SYS_ICONV_UCS2, "\xA1", {0x01, 0x04}},
      {15, SYS_ICONV_UCS4, "\xA4", {0x00, 0x00, 0x20, 0xAC}},
      {1, SYS_ICONV_UCS2, "abc", {0, 'a', 0, 'b', 0, 'c'}},
      {5, SYS_ICONV_UCS2, "\xB0", {0x04, 0x10}},
  };
  for (const Case& c : cases) {
    // Four spare bytes hold a marker, while the capacity passed is exactly the size needed. An
    // exact fit must succeed without touching the spare bytes.
    std::vector<uint8_t> out(c.out.size() + 4, 0xEE);
    int32_t size = -1;
    ASSERT_EQ(SYS_IConvToUCS(c.set, c.form, c.in.data(), int32_t(c.in.size()), out.data(),
                             int32_t(c.out.size()), &size),
              0);
    EXPECT_EQ(size, int32_t(c.out.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(c.out.size())), c.out);
    for (size_t i = c.out.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE);  // nothing past it
  }
}

TEST(IconvTest, Errors) {
  uint8_t out[8] = {};
  int32_t size = 123;
  struct Case {
    const char* what;
    int32_t set, form, count, capacity;
    bool withSize;
    int32_t code;
  };
  // For the small buffer, 2 characters of 4 bytes need 8 and only 7 are offered.
  const Case cases[] = {
      {"set 3 has no converter", 3, SYS_ICONV_UCS2, 1, 8, true, SYS_ERR_UNSUPPORTED},
      {"set 0", 0, SYS_ICONV_UCS4, 1, 8, true, SYS_ERR_UNSUPPORTED},
      {"form 20 (UTF-8) has no table", 1, 20, 1, 8, true, SYS_ERR_UNSUPPORTED},
      {"output one byte too small", 1, SYS_ICONV_UCS4, 2, 7, true, SYS_ERR_RANGE},
      {"no output size", 1, SYS_ICONV_UCS2, 1, 8, false, SYS_ERR_ARG},
      {"negative count", 1, SYS_ICONV_UCS2, -1, 8, true, SYS_ERR_ARG},
  };
  for (const Case& c : cases) {
    // Marked afresh for each row, so a failed call that had already written part of its output
    // would be noticed.
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(SYS_IConvToUCS(c.set, c.form, "ab", c.count, out, c.capacity, c.withSize ? &size : nullptr), -1)
        << c.what;
    EXPECT_EQ(errGetLastError(), c.code) << c.what;
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE) << c.what;
  }
  // A buffer too small learns the size it needs.
  SYS_IConvToUCS(1, SYS_ICONV_UCS4, "ab", 2, out, 7, &size);
  // The size is reported even though the call fails, so a caller can allocate 8 bytes and try
  // again.
  EXPECT_EQ(size, 8);
}

TEST(IconvTest, EmptyTextWritesNothing) {
  int32_t size = 99;
  // Null pointers are accepted when the count is 0, and the size is still written: 99 becomes 0.
  EXPECT_EQ(SYS_IConvToUCS(9, SYS_ICONV_UCS2, nullptr, 0, nullptr, 0, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NONE);
}

}  // namespace
