// Text output shared by the engine's text files: reals with four decimals in
// the "C" form whatever the locale, CR LF line ends, and whole-file writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace q3d {

// x in fixed notation with four decimals, no padding.
std::string real4(float x);
// Appends the text and CR LF.
void line(std::string& out, std::string_view text);
// Writes the bytes to a created (or emptied) file: 0, or -1.
int32_t writeFile(std::string_view path, std::string_view bytes);

}  // namespace q3d
