// The XML reader: opening a document, the tag scan and the parsing of one
// tag into its name and attributes.
//
// Every search inside a tag is bounded by the tag's own bytes (from "<" to
// the first ">" after it), so an attribute without "=" or quotes, a ">" inside
// a quoted value or a tag cut off by the end of the document never makes the
// reader look beyond the tag or the buffer. Text inside a tag that is not a
// complete name="value" pair ends the attribute walk of that tag: the pairs
// before it are kept, the rest of the tag is ignored.
#include <cstring>
#include <string_view>

#include "base/sys_err.h"
#include "base/sys_file.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_xml.h"

namespace base::xml {
namespace {

int32_t level() { return 2 * sysDbg.xml; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void releaseAttributes(SYS_XML_p x) {
  for (int32_t i = 0; i < x->count; ++i) {
    if (x->names) SYS_MEM_FREE(x->names[i]);
    if (x->values) SYS_MEM_FREE(x->values[i]);
  }
  SYS_MEM_FREE(x->names);
  SYS_MEM_FREE(x->values);
  x->count = 0;
}

// Appends one attribute; false (nothing changed) when memory ran out.
bool addAttribute(SYS_XML_p x, const char* name, const char* value) {
  char* n = SYS_STRDUP(name);
  char* v = SYS_STRDUP(value);
  size_t bytes = size_t(x->count + 1) * sizeof(char*);
  if (!n || !v || !SYS_MEM_REALLOC(x->names, bytes, "XML attrs") ||
      !SYS_MEM_REALLOC(x->values, bytes, "XML values")) {
    SYS_MEM_FREE(n);
    SYS_MEM_FREE(v);
    return false;
  }
  x->names[x->count] = n;
  x->values[x->count] = v;
  ++x->count;
  return true;
}

// Copies from into a work buffer with tabs, CRs and LFs as blanks and the
// blanks at both ends removed.
void putTrimmedName(std::string_view from, char* out) {
  size_t b = 0, e = from.size();
  while (b < e && isSpace(from[b])) ++b;
  while (e > b && isSpace(from[e - 1])) --e;
  size_t n = 0;
  for (size_t i = b; i < e; ++i) out[n++] = isSpace(from[i]) ? ' ' : from[i];
  out[n] = '\0';
}

// Parses tag (from "<" to ">" inclusive, held in buf) into its bare name,
// which replaces buf's content, and the parser's current attributes.
// false when memory ran out.
bool parseTag(SYS_XML_p x, char* buf, size_t len) {
  std::string_view tag(buf, len);
  size_t work = 2 * len + 1;
  auto name = SYS_MEM_ALLOC(char, work, "XML tag name");
  auto attrName = SYS_MEM_ALLOC(char, work, "XML attr name");
  auto value = SYS_MEM_ALLOC(char, work, "XML value");
  if (!name || !attrName || !value) return false;

  // The name: "<" and "/" are passed over, whitespace or ">" ends it.
  size_t i = 0, n = 0;
  for (; i < tag.size(); ++i) {
    char c = tag[i];
    if (c == '<' || c == '/') continue;
    if (isSpace(c) || c == '>') break;
    name.get()[n++] = c;
  }
  name.get()[n] = '\0';

  releaseAttributes(x);
  bool ok = true;
  while (i < tag.size()) {
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
    size_t eq = tag.find('=', i);
    if (eq == std::string_view::npos) break;
    size_t open = tag.find('"', eq + 1);
    if (open == std::string_view::npos) break;
    size_t close = tag.find('"', open + 1);
    if (close == std::string_view::npos) break;
    putTrimmedName(tag.substr(i, eq - i), attrName.get());
    std::string_view v = tag.substr(open + 1, close - open - 1);
    std::memcpy(value.get(), v.data(), v.size());
    value.get()[v.size()] = '\0';
    if (!addAttribute(x, attrName.get(), value.get())) {
      ok = false;
      break;
    }
    i = close + 1;
  }
  std::memcpy(buf, name.get(), n + 1);
  return ok;
}

int32_t scan(SYS_XML_p x) {
  std::string_view doc(x->text);
  auto tagBuf = SYS_MEM_ALLOC(char, doc.size() + 1, "XML tag buffer");
  auto textBuf = SYS_MEM_ALLOC(char, doc.size() + 1, "XML value buffer");
  if (!tagBuf || !textBuf) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  char* tag = tagBuf.get();
  char* text = textBuf.get();
  auto fail = [] {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  };

  size_t pos = 0;
  for (;;) {
    size_t lt = doc.find('<', pos);
    if (lt == std::string_view::npos) break;
    size_t gt = doc.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    size_t len = gt - lt + 1;
    std::memcpy(tag, doc.data() + lt, len);
    tag[len] = '\0';
    pos = gt + 1;

    if (tag[1] == '/') {
      if (x->endCB) {
        if (!parseTag(x, tag, len)) return fail();
        x->endCB(x, tag);
      }
      continue;
    }
    if (tag[1] == '?') continue;
    if (tag[len - 2] == '/') {
      if (!parseTag(x, tag, len)) return fail();
      if (x->startCB) x->startCB(x, tag, x->count, x->names, x->values);
      if (x->endCB) x->endCB(x, tag);
      continue;
    }
    if (!parseTag(x, tag, len)) return fail();
    if (x->startCB) x->startCB(x, tag, x->count, x->names, x->values);
    size_t next = doc.find('<', pos);
    if (next == std::string_view::npos) break;
    size_t n = next - pos;
    std::memcpy(text, doc.data() + pos, n);
    text[n] = '\0';
    if (x->dataCB) x->dataCB(x, tag, x->count, x->names, x->values, text);
    pos = next;
  }
  return 0;
}

// The file's bytes with a terminator after them, or null with the error set.
char* readWholeFile(const char* path) {
  SYS_File_p f = SYS_FileOpen(path, SYS_FILE_TEXT);
  if (!f) return nullptr;
  SYS_DbgMessage(level(), "[xml][%s:%d:%s()] open input file: %s\n", SYS_POS, path);
  int32_t size = SYS_FileSize(path);
  char* buf = size > 0 ? static_cast<char*>(SYS_MEM_GET(size_t(size) + 1, "buffer")) : nullptr;
  if (buf) {
    // The buffer comes zeroed, so a file shorter than its reported size still
    // ends in a terminator.
    SYS_FileRead(f, buf, size);
  }
  SYS_FileClose(f);
  if (!buf) errSetLastError(SYS_ERR_NOMEM);
  return buf;
}

}  // namespace
}  // namespace base::xml

SYS_XML_p SYS_XMLOpen(int32_t kind, const char* source) {
  using namespace base::xml;
  errClear();
  if ((kind != SYS_XML_BUFFER && kind != SYS_XML_FILE) || !source) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  auto x = SYS_MEM_ALLOC(SYS_XML_t, 1, "new xml handle");
  if (!x) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  x->kind = kind;
  if (kind == SYS_XML_BUFFER) {
    size_t n = std::strlen(source);
    x->text = static_cast<char*>(SYS_MEM_GET(n + 1, "buffer"));
    if (!x->text) {
      errSetLastError(SYS_ERR_NOMEM);
      return nullptr;
    }
    std::memcpy(x->text, source, n);
    SYS_DbgMessage(level(), "[xml][%s:%d:%s()] open input buffer: %p\n", SYS_POS,
                   static_cast<const void*>(source));
    return x.release();
  }
  x->text = readWholeFile(source);
  if (!x->text) return nullptr;
  x->path = SYS_STRDUP(source);
  if (!x->path) {
    SYS_MEM_FREE(x->text);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  return x.release();
}

int32_t SYS_XMLSetCB(SYS_XML_p xml, SYS_XMLStartCB_t start, SYS_XMLDataCB_t data, SYS_XMLEndCB_t end,
                     void* user) {
  errClear();
  if (!xml) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  xml->startCB = start;
  xml->dataCB = data;
  xml->endCB = end;
  xml->user = user;
  return 0;
}

int32_t SYS_XMLParse(SYS_XML_p xml) {
  errClear();
  if (!xml || !xml->text) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  return base::xml::scan(xml);
}

int32_t SYS_XMLClose(SYS_XML_p xml) {
  errClear();
  if (!xml) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  base::xml::releaseAttributes(xml);
  SYS_MEM_FREE(xml->text);
  SYS_MEM_FREE(xml->path);
  SYS_MEM_FREE(xml);
  return 0;
}
