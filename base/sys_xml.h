// The event-driven XML reader: a document (text in memory or a file read
// through the file layer) is scanned once for tags, and up to three callbacks
// hear about start tags with their attributes, the text after a start tag and
// end tags. Elements and double-quoted attributes only: no entities, comments,
// character data sections or single-quoted values; processing instructions
// are skipped.
#pragma once

#include <cstdint>

struct SYS_XML_t;
using SYS_XML_p = SYS_XML_t*;

// Source kinds of SYS_XMLOpen.
enum : int32_t { SYS_XML_BUFFER = 0, SYS_XML_FILE = 1 };

// The tag is its bare name (WINDOW for <WINDOW x="1">). names and values hold
// count attributes and stay valid until the next tag is parsed or the parser
// is closed. The parser ignores what the callbacks return.
using SYS_XMLStartCB_t = int32_t (*)(SYS_XML_p xml, const char* tag, int32_t count, char** names,
                                     char** values);
using SYS_XMLDataCB_t = int32_t (*)(SYS_XML_p xml, const char* tag, int32_t count, char** names,
                                    char** values, const char* text);
using SYS_XMLEndCB_t = int32_t (*)(SYS_XML_p xml, const char* tag);

struct SYS_XML_t {
  SYS_XMLStartCB_t startCB;
  SYS_XMLDataCB_t dataCB;
  SYS_XMLEndCB_t endCB;
  int32_t kind;
  char* text;      // owned, null-terminated copy of the document
  char* path;      // owned copy of the file path; null for a text in memory
  int32_t count;   // attributes of the tag parsed last
  char** names;
  char** values;
  void* user;      // the caller's pointer, for the callbacks
};

SYS_XML_p SYS_XMLOpen(int32_t kind, const char* source);
int32_t SYS_XMLSetCB(SYS_XML_p xml, SYS_XMLStartCB_t start, SYS_XMLDataCB_t data, SYS_XMLEndCB_t end,
                     void* user);
int32_t SYS_XMLParse(SYS_XML_p xml);
int32_t SYS_XMLClose(SYS_XML_p xml);
