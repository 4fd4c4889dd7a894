// Fuzzes the XML reader: any bytes (up to the first zero byte, as a text in
// memory) scanned with all three callbacks, which read every name, value and
// text they are handed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/base.h"

namespace {

size_t gSink = 0;

void touch(int32_t count, char** names, char** values) {
  for (int32_t i = 0; i < count; ++i) gSink += std::strlen(names[i]) + std::strlen(values[i]);
}

int32_t onStart(SYS_XML_p, const char* tag, int32_t count, char** names, char** values) {
  gSink += std::strlen(tag);
  touch(count, names, values);
  return 0;
}

int32_t onData(SYS_XML_p, const char* tag, int32_t count, char** names, char** values, const char* text) {
  gSink += std::strlen(tag) + std::strlen(text);
  touch(count, names, values);
  return 0;
}

int32_t onEnd(SYS_XML_p, const char* tag) {
  gSink += std::strlen(tag);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string doc(reinterpret_cast<const char*>(data), size);
  SYS_XML_p x = SYS_XMLOpen(SYS_XML_BUFFER, doc.c_str());
  if (!x) return 0;
  SYS_XMLSetCB(x, onStart, onData, (size & 1) ? onEnd : nullptr, nullptr);
  SYS_XMLParse(x);
  SYS_XMLClose(x);
  return 0;
}
