// The XML reader: event traces (start, data and end with their attributes)
// for small documents, malformed ones among them, and the open, set-up and
// close calls with their errors.
#include <string>
#include <vector>

#include "file_fixture.h"
#include "foundation_fixture.h"

namespace {

// Every callback appends one line: "start A x=1 y=2", "data A x=1 'text'",
// "end A".
struct Trace {
  std::vector<std::string> lines;
};

// Joins the two parallel arrays, where names[i] belongs to values[i]. Each pair brings its own
// leading blank, so a count of 0 adds nothing and a bare tag reads "start A" with no trailing
// blank.
std::string attrs(int32_t count, char** names, char** values) {
  std::string s;
  for (int32_t i = 0; i < count; ++i) s += std::string(" ") + names[i] + "=" + values[i];
  return s;
}

// The user pointer is the Trace given to SYS_XMLSetCB. The line is a copy of the strings, so the
// trace can be read after the parser is closed.
int32_t onStart(SYS_XML_p x, const char* tag, int32_t count, char** names, char** values) {
  static_cast<Trace*>(x->user)->lines.push_back("start " + std::string(tag) + attrs(count, names, values));
  return 0;
}

// The quotes round the text make empty and blank text visible: "data A ''" still differs from no
// data event.
int32_t onData(SYS_XML_p x, const char* tag, int32_t count, char** names, char** values, const char* text) {
  static_cast<Trace*>(x->user)->lines.push_back("data " + std::string(tag) + attrs(count, names, values) +
                                                " '" + text + "'");
  return 0;
}

int32_t onEnd(SYS_XML_p x, const char* tag) {
  static_cast<Trace*>(x->user)->lines.push_back("end " + std::string(tag));
  return 0;
}

// Parses a text in memory with all three callbacks and returns its trace.
std::vector<std::string> traceOf(const std::string& doc) {
  Trace t;
  SYS_XML_p x = SYS_XMLOpen(SYS_XML_BUFFER, doc.c_str());
  EXPECT_NE(x, nullptr);
  // An ASSERT macro returns without a value and so cannot be used in a function that returns the
  // lines. The check is made by hand, and a failed open gives an empty trace.
  if (!x) return {};
  EXPECT_EQ(SYS_XMLSetCB(x, onStart, onData, onEnd, &t), 0);
  EXPECT_EQ(SYS_XMLParse(x), 0);
  // The parser has to be closed here, because the fixture compares the number of live blocks after
  // the test.
  EXPECT_EQ(SYS_XMLClose(x), 0);
  return t.lines;
}

using Lines = std::vector<std::string>;

struct Case {
  const char* what;
  std::string doc;
  Lines trace;
};

// The first entry shows the rules for text. "<A ...>" gives the start event, and the data event,
// here with empty text, comes when the next tag begins. "<B/>" gives start and end but no data.
// "hi" follows a child and is dropped, then "</A>" gives the end. Hence "<A>tail" has a start
// event alone: no tag follows to deliver its text. A tag whose bracket is missing gives no event
// itself, yet its "<" still ends the text before it.
const Case kCases[] = {
    {"instruction, attributes, empty element, text after it",
     "<?xml version=\"1.0\"?><A x=\"1\" y = \"2\"><B/>hi</A>",
     {"start A x=1 y=2", "data A x=1 y=2 ''", "start B", "end B", "end A"}},
    {"element with text", "<LABEL text=\"OK\">Hello</LABEL>",
     {"start LABEL text=OK", "data LABEL text=OK 'Hello'", "end LABEL"}},
    {"whitespace and line ends between tags", "<A>\n  <B/>\r\n\t<C></C>\n</A>\n",
     {"start A", "data A '\n  '", "start B", "end B", "start C", "data C ''", "end C", "end A"}},
    {"tab before the equals sign", "<A x\t=\"1\"/>", {"start A x=1", "end A"}},
    {"blank before the end tag's bracket", "<A></A >", {"start A", "data A ''", "end A"}},
    {"attributes over several lines", "<A\r\n  x=\"1\"\n\ty=\"\"\n>", {"start A x=1 y="}},
    {"attribute name with inner whitespace", "<A \n na\tme \r= \"v\"/>", {"start A na me=v", "end A"}},
    {"slash inside a value of an empty element", "<IMG src=\"a/b.png\"/>",
     {"start IMG src=a/b.png", "end IMG"}},
    {"blank before the empty element's slash", "<B x=\"1\" />", {"start B x=1", "end B"}},
    {"children: text before the first child only", "<W><L t=\"a\">one</L>two<L/></W>",
     {"start W", "data W ''", "start L t=a", "data L t=a 'one'", "end L", "start L", "end L", "end W"}},
    {"no tags at all", "just text", {}},
    {"empty document", "", {}},
    {"instruction alone", "<?xml?>", {}},
    {"unclosed bracket", "<A x=\"1\"", {}},
    {"text after an unclosed bracket", "<A>text<B", {"start A", "data A 'text'"}},
    {"start tag at the end of the input", "<A>tail", {"start A"}},
    {"attribute without equals sign", "<A foo/>", {"start A", "end A"}},
    {"attribute without quotes", "<A x=1>t</A>", {"start A", "data A 't'", "end A"}},
    {"one quote only", "<A x=\"1>t</A>", {"start A", "data A 't'", "end A"}},
    {"pair kept, broken rest ignored", "<A x=\"1\" y z=>", {"start A x=1"}},
    {"closing bracket inside a quoted value", "<A t=\"a>b\">c</A>",
     {"start A", "data A 'b\">c'", "end A"}},
    {"bare brackets", "<>x</>", {"start ", "data  'x'", "end "}},
    {"stray closing bracket in text", "a>b<A>c>d</A>", {"start A", "data A 'c>d'", "end A"}},
    {"tag cut off mid-attribute", "<A x=\"1\"><B y=\"", {"start A x=1", "data A x=1 ''"}},
};

class XmlTest : public ::testing::Test {
 protected:
  // Blocks may already be live when a test starts, so the check in TearDown is against this count
  // and not against zero.
  void SetUp() override { blocks_ = base::testing::memLiveCount(); }
  void TearDown() override {
    errSetCallback(nullptr);
    EXPECT_EQ(base::testing::memLiveCount(), blocks_);  // every parser released all it held
  }
  size_t blocks_ = 0;
};

TEST_F(XmlTest, EventTraces) {
  for (const Case& c : kCases) EXPECT_EQ(traceOf(c.doc), c.trace) << c.what;
}

TEST_F(XmlTest, EveryTruncationOfADocumentIsSafe) {
  // A tag cut off anywhere ends the scan quietly; the events before it stand.
  const std::string doc = "<?x?><W a=\"1\" b = \"two\"><L t=\"x/y\">Hi</L><B/></W >";
  const Lines full = traceOf(doc);
  ASSERT_EQ(full, (Lines{"start W a=1 b=two", "data W a=1 b=two ''", "start L t=x/y", "data L t=x/y 'Hi'",
                         "end L", "start B", "end B", "end W"}));
  // Runs from the empty text to the whole document, both included. The first 23 characters stop
  // just short of W's closing bracket and give no event; with the 24th comes the start line.
  for (size_t n = 0; n <= doc.size(); ++n) {
    Lines t = traceOf(doc.substr(0, n));
    // A cut may lose events but not add any. This must be an ASSERT, since the loop below indexes
    // full with positions from t.
    ASSERT_LE(t.size(), full.size()) << n;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], full[i]) << "cut at " << n;
  }
}

TEST_F(XmlTest, ParsingTwiceGivesTheSameTrace) {
  Trace t;
  SYS_XML_p x = SYS_XMLOpen(SYS_XML_BUFFER, "<A x=\"1\">t</A>");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->kind, SYS_XML_BUFFER);
  EXPECT_EQ(x->path, nullptr);
  SYS_XMLSetCB(x, onStart, onData, onEnd, &t);
  SYS_XMLParse(x);
  // A copy is needed, because the second parse appends to the same trace.
  Lines first = t.lines;
  SYS_XMLParse(x);
  EXPECT_EQ(first.size() * 2, t.lines.size());
  // The document gives three lines a run, so the second run begins at index 3 of six. It matches
  // only if the first parse left the text and the parser's state fit for another.
  EXPECT_EQ(Lines(t.lines.begin() + long(first.size()), t.lines.end()), first);
  SYS_XMLClose(x);
}

TEST_F(XmlTest, UnsetCallbacksAreSkipped) {
  Trace t;
  SYS_XML_p x = SYS_XMLOpen(SYS_XML_BUFFER, "<A x=\"1\">t<B/></A>");
  ASSERT_NE(x, nullptr);
  // The data line still carries x=1 although no start callback is set, so attributes are collected
  // either way. B is an empty element and has no data event, which leaves a single line.
  SYS_XMLSetCB(x, nullptr, onData, nullptr, &t);
  EXPECT_EQ(SYS_XMLParse(x), 0);
  EXPECT_EQ(t.lines, (Lines{"data A x=1 't'"}));
  SYS_XMLClose(x);
}

TEST_F(XmlTest, WithoutEndCallbackTheAttributesBeforeAnEndTagStayCurrent) {
  Trace t;
  SYS_XML_p x = SYS_XMLOpen(SYS_XML_BUFFER, "<A x=\"1\" y=\"2\">t</A>");
  ASSERT_NE(x, nullptr);
  SYS_XMLSetCB(x, onStart, nullptr, nullptr, &t);
  SYS_XMLParse(x);
  // The parser keeps the attributes of the tag it parsed last. With no end callback "</A>" is
  // passed over, so the two from "<A>" are still there after the parse.
  ASSERT_EQ(x->count, 2);
  EXPECT_STREQ(x->names[1], "y");
  EXPECT_STREQ(x->values[1], "2");
  // Callbacks can be exchanged between parses of one open parser. With onEnd set the end tag is
  // parsed too, and having no attributes it brings the count to 0.
  SYS_XMLSetCB(x, onStart, nullptr, onEnd, &t);
  SYS_XMLParse(x);
  EXPECT_EQ(x->count, 0);  // the end tag was parsed this time
  SYS_XMLClose(x);
}

TEST_F(XmlTest, BadArguments) {
  // Any kind other than SYS_XML_BUFFER and SYS_XML_FILE is an argument error; 2 stands for such a
  // value.
  EXPECT_EQ(SYS_XMLOpen(2, "<A/>"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_XMLOpen(SYS_XML_BUFFER, nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_XMLSetCB(nullptr, onStart, onData, onEnd, nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_XMLParse(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_XMLClose(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

class XmlFileTest : public filetest::ScratchDir {};

// The error callback has no user pointer, so the path it receives is passed to the test through
// this global.
std::string gCallbackPath;
int32_t recordPath(int32_t, const char* path) {
  // A null path is stored as empty text, because a std::string cannot be assigned from null.
  gCallbackPath = path ? path : "";
  return 0;
}

// The file is read as text: its CR LF line ends reach the parser as LF.
TEST_F(XmlFileTest, FileGivesTheSameTraceAsText) {
  const std::string doc = "<?xml?>\r\n<A x=\"1\">\r\n  <B/>\r\n</A>\r\n";
  put("dlg.xml", doc);
  Trace t;
  SYS_XML_p x = SYS_XMLOpen(SYS_XML_FILE, "dlg.xml");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->kind, SYS_XML_FILE);
  EXPECT_STREQ(x->path, "dlg.xml");
  EXPECT_EQ(std::string(x->text), quelltest::unixText(doc));
  SYS_XMLSetCB(x, onStart, onData, onEnd, &t);
  SYS_XMLParse(x);
  SYS_XMLClose(x);
  // The expected trace comes from the converted text parsed in memory. Had the CR been kept, A's
  // data would read '\r\n  ' instead of '\n  '.
  EXPECT_EQ(t.lines, traceOf(quelltest::unixText(doc)));
}

TEST_F(XmlFileTest, MissingFileGoesThroughTheErrorCallback) {
  size_t blocks = base::testing::memLiveCount();
  // Cleared first, so a path left by an earlier call cannot satisfy the check below.
  gCallbackPath.clear();
  errSetCallback(recordPath);
  EXPECT_EQ(SYS_XMLOpen(SYS_XML_FILE, "none.xml"), nullptr);
  EXPECT_NE(errGetLastError(), SYS_ERR_NONE);
  EXPECT_EQ(gCallbackPath, "none.xml");
  errSetCallback(nullptr);
  EXPECT_EQ(base::testing::memLiveCount(), blocks);
}

TEST_F(XmlFileTest, EmptyFileIsRefused) {
  size_t blocks = base::testing::memLiveCount();
  put("empty.xml", "");
  // An empty file fails to open, whereas an empty text in memory opens and parses to no events, as
  // the table's empty document shows.
  EXPECT_EQ(SYS_XMLOpen(SYS_XML_FILE, "empty.xml"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOMEM);
  EXPECT_EQ(base::testing::memLiveCount(), blocks);
}

}  // namespace
