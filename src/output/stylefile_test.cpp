// Tests for custom list style files: the four fields, long lines, and the fallback.
#include "output/stylefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "output/liststyle.h"
#include "scratchdir.h"

using namespace brindlemap;

namespace {

// Runs each test in a fresh directory of its own, with the custom style filled with junk that a
// load must replace.
class StyleFileTest : public testing::Test {
 protected:
  // The junk makes a field that a load leaves alone show up as a mismatch: even for an empty file
  // the load has to write four empty strings. It is put in once per test, so later cases of a
  // table start from the fields of the case before.
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    for (auto& field : custom.fields) std::strcpy(field, "junk");
  }
  // Loads name and returns what went to standard error.
  std::string load(const char* name) {
    // The capture has to start before the load and is closed by the read after it, so the string
    // holds what this one load reported and nothing from the setup.
    testing::internal::CaptureStderr();
    loadliststyle(name, verbose, custom);
    return testing::internal::GetCapturedStderr();
  }
  void expectfields(const char* a, const char* b, const char* c, const char* d) {
    EXPECT_STREQ(custom.fields[0], a);
    EXPECT_STREQ(custom.fields[1], b);
    EXPECT_STREQ(custom.fields[2], c);
    EXPECT_STREQ(custom.fields[3], d);
  }
  ScratchDir scratch_{"stylefile-test"};
  CustomStyle custom;
  bool verbose = false;
};

// A field takes at most 254 bytes and a newline is consumed only while the field still has room.
// With 253 bytes the newline is read as the 254th and ends the same field. With 254 the field is
// full first, so the newline is the first byte of the next field and leaves it empty: "b" then
// lands in the third.
TEST_F(StyleFileTest, FourLinesFillTheFourFields) {
  const std::string a254(254, 'a'), a253(253, 'a'), b46(46, 'b');
  struct {
    const char* label;
    std::string file;
    std::string want[4];
  } kCases[] = {
      {"newlines", "<dl>\n</dl>\n<dt>\n</dt>\n", {"<dl>", "</dl>", "<dt>", "</dt>"}},
      {"carriage returns kept",
       "<dl>\r\n</dl>\r\n<dt>\r\n</dt>\r\n",
       {"<dl>\r", "</dl>\r", "<dt>\r", "</dt>\r"}},
      {"two lines", "<dl>\n</dl>\n", {"<dl>", "</dl>", "", ""}},
      {"no final newline", "a\nb\nc\nd", {"a", "b", "c", "d"}},
      {"lines after the fourth unread", "a\nb\nc\nd\ne\n", {"a", "b", "c", "d"}},
      {"empty file", "", {"", "", "", ""}},
      {"empty lines and blanks kept", "\n \n x \n", {"", " ", " x ", ""}},
      {"253-byte line", a253 + "\nb\n", {a253, "b", "", ""}},
      {"254-byte line: its newline ends the next field", a254 + "\nb\nc\n", {a254, "", "b", "c"}},
      {"300-byte line: the rest fills the next field",
       a254 + b46 + "\nx\ny\n",
       {a254, b46, "x", "y"}},
      {"254 bytes at the very end", a254, {a254, "", "", ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    putfile("style", c.file);
    EXPECT_EQ(load("style"), "");
    expectfields(c.want[0].c_str(), c.want[1].c_str(), c.want[2].c_str(), c.want[3].c_str());
  }
}

TEST_F(StyleFileTest, VerboseNamesTheFileAndShowsTheFields) {
  verbose = true;
  // Three lines for four fields: the data ends before the last one, which is traced as an empty
  // pair of quotes.
  putfile("my.style", "<dl>\n</dl>\n<dt>\n");
  EXPECT_EQ(load("my.style"),
            "Loaded Custom Liststyle from file my.style:\n"
            "\tlist open  tag = \"<dl>\"\n"
            "\tlist close tag = \"</dl>\"\n"
            "\titem open  tag = \"<dt>\"\n"
            "\titem close tag = \"\"\n");
}

// Anything that is not a regular file counts as missing; a FIFO must not block the load.
TEST_F(StyleFileTest, UnreadableFileFallsBackToTheUnnumberedStyle) {
  // Opening a directory for reading succeeds, so it is the regular-file check that turns it away.
  // The FIFO has no writer, and a plain blocking open would hang here. The empty name fails in
  // open itself.
  ASSERT_EQ(mkdir("directory", 0777), 0);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  for (const char* name : {"missing", "directory", "fifo", ""}) {
    SCOPED_TRACE(name);
    for (bool on : {false, true}) {
      verbose = on;
      std::string want =
          std::string("could not open file ") + name + "\ndefaulting to standard liststyle\n";
      if (verbose) {
        want +=
            "\tlist open  tag = \"<ul>\"\n\tlist close tag = \"</ul>\"\n"
            "\titem open  tag = \"<li>\"\n\titem close tag = \"</li>\"\n";
      }
      // After the first pass the fields already hold the fallback texts, so one is spoiled again
      // to show that this load writes them too.
      std::strcpy(custom.fields[2], "junk");
      EXPECT_EQ(load(name), want);
      expectfields("<ul>", "</ul>", "<li>", "</li>");
    }
  }
}

}  // namespace
