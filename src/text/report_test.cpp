// Tests for the writer of standard error: messages on lines of their own, names made visible,
// the program's prefix.
#include "text/report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace brindlemap;

namespace {

// Runs the calls of each row with standard error captured and compares the exact bytes with the
// row's text. The rows turn on whether a line is still open: a report after progress dots first
// ends their line, and an end with nothing open adds nothing. Some rows finish on an open line, so
// the writer is reset before each row and after the last.
TEST(Report, EveryMessageStartsOnItsOwnLine) {
  struct Case {
    const char* name;
    std::function<void()> write;
    const char* want;
  } kCases[] = {
      {"message", [] { report("x.html: Is a directory\n"); }, "x.html: Is a directory\n"},
      {"after dots", [] { reportprogress(".."); report("skipping a\n"); reportprogress("."); },
       "..\nskipping a\n."},
      {"dots then the end of a list", [] { reportprogress(".."); endprogress(false); }, "..\n"},
      {"an end with nothing open", [] { report("a\n"); endprogress(false); endline(); }, "a\n"},
      {"a spinner's end on a terminal", [] { reportprogress("\r  -\t"); endprogress(true); },
       "\r  -\t\r   \t\n"},
      {"empty message", [] { reportprogress("."); report(""); }, "."},
      {"names made visible",
       [] { report(named("a\x1b[2J\t.html"), ": ", "reason\twith tab\n"); },
       "a\\x1b[2J\\x09.html: reason\twith tab\n"},
      {"program prefix",
       [] {
         setreportname("prog\n");
         reportprogram("-C ", named("d\r"), ": No such file or directory\n");
         // The dot leaves a line open, so the next message must begin with a line feed, seen in
         // the wanted text as ".\nprog".
         reportprogress(".");
         reportprogramfixed("out of memory\n");
         setreportname("brindlemap");
       },
       "prog\\x0a: -C d\\x0d: No such file or directory\n.\nprog\\x0a: out of memory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    resetreport();
    testing::internal::CaptureStderr();
    c.write();
    // GetCapturedStderr also ends the capture, so it is called once for each CaptureStderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
  }
  resetreport();
}

}  // namespace
