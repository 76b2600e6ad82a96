// Tests for the built-in page: the whole layout, the head's style sheet, credits and the date.
#include "output/pagewriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "collect/filelist.h"
#include "memstream.h"
#include "scopedenv.h"
#include "output/liststyle.h"
#include "output/writer.h"
#include "text/identity.h"

using namespace brindlemap;

namespace {


// The search resumes after the inserted text, so a replacement that itself holds the marker is not
// expanded again and the loop comes to an end. The marker must not be empty: an empty string is
// found at every position and the loop would never stop.
std::string replaceall(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The built-in style sheet as the default page carries it, from "\n\t<style>" to "</style>".
// Its text is pinned by the end-to-end golden pages; here it only has to stand where it belongs.
std::string builtinsheet() {
  FileList list;
  ClassicPageOptions options;
  MemStream stream;
  writepage(makelisting(list, Selection{}), options, stream.stream());
  const std::string page = stream.text();
  const size_t begin = page.find("\n\t<style><!--\n");
  const size_t end = page.find("\t--></style>");
  if (begin == std::string::npos || end == std::string::npos) return "(no style sheet)";
  return page.substr(begin, end + 12 - begin);
}

// The page around the list: @TITLE@, @STYLE@, @LIST@ and @CREDITS@ mark what varies.
const char kLayout[] =
    "<html>\n"
    "<head>\n"
    "\t<title>@TITLE@</title>\n"
    "\t<meta name=\"description\" content=\"@TITLE@\">\n"
    "\t<meta name=\"generator\" content=\"brindlemap version " BRINDLEMAP_VERSION "\">@STYLE@\n"
    "</head>\n"
    "<body>\n"
    "<h1>@TITLE@</h1>\n"
    "\n"
    "\n"
    "<hr noshade>\n"
    "@LIST@"
    "\n"
    "\n"
    "<hr noshade>\n"
    "@CREDITS@"
    "\n"
    "</body>\n"
    "</html>\n";

std::string layout(const std::string& title, const std::string& style, const std::string& list,
                   const std::string& credits) {
  // The markers are filled in turn, and each pass also reads the text put in before it: a title
  // containing @LIST@ would be expanded two steps later. Values must therefore be free of the
  // markers that are still to come.
  std::string page = replaceall(kLayout, "@TITLE@", title);
  page = replaceall(page, "@STYLE@", style);
  page = replaceall(page, "@LIST@", list);
  return replaceall(page, "@CREDITS@", credits);
}

// An empty date stands for a block written without one; the spaces on both sides of it stay,
// giving "generated  by" with two.
std::string credits(const std::string& date, bool url) {
  std::string out = "\n<div>\n\t<p align=center><em>generated " + date;
  out += " by <tt>brindlemap</tt> version " BRINDLEMAP_VERSION "</em></p>";
  if (url) {
    out += "\n\t<p align=center><a href=\"";
    out.append(kHomePage).append("\">").append(kHomePage).append("</a></p>");
  }
  return out + "\n</div>\n";
}

class PageWriterTest : public testing::Test {
 protected:
  void add(const char* filename, const char* title) {
    FileEntry& e = list.add();
    e.filename = filename;
    e.title = title;
  }

  // Runs writepage (or writecredits); the page goes to page, standard error to err.
  void write(bool creditsonly = false) {
    MemStream stream;
    ASSERT_TRUE(stream.ok());
    testing::internal::CaptureStderr();
    if (creditsonly) {
      writecredits(options.credits, stream.stream());
    } else {
      EXPECT_TRUE(writepage(makelisting(list, Selection{}), options, stream.stream()).ok());
    }
    err = testing::internal::GetCapturedStderr();
    page = stream.text();
  }

  FileList list;
  ClassicPageOptions options;
  std::string page;
  std::string err;
};

// The sample site's five documents, in the order a directory scan lists them.
TEST_F(PageWriterTest, WholePageForTheSampleSite) {
  options.credits.generated = 1750000000;
  ScopedEnv tz("TZ", "UTC");
  add("faq.html", "Frequently asked questions");
  add("getting-started.html", "Getting started");
  add("reference.html", "Command reference");
  add("release-notes.html", "Release notes");
  add("troubleshooting.html", "Troubleshooting");
  options.credits.showdate = true;
  write();
  std::string want = std::string(
                         "<html>\n"
                         "<head>\n"
                         "\t<title>Hypertext File Index</title>\n"
                         "\t<meta name=\"description\" content=\"Hypertext File Index\">\n"
                         "\t<meta name=\"generator\" content=\"brindlemap version " BRINDLEMAP_VERSION "\">") +
                     builtinsheet() +
                     std::string(
                         "\n"
                         "</head>\n"
                         "<body>\n"
                         "<h1>Hypertext File Index</h1>\n"
                         "\n"
                         "\n"
                         "<hr noshade>\n"
                         "\n"
                         "<ul>\n"
                         "\t<li><a href=\"faq.html\">Frequently asked questions</a></li>\n"
                         "\t<li><a href=\"getting-started.html\">Getting started</a></li>\n"
                         "\t<li><a href=\"reference.html\">Command reference</a></li>\n"
                         "\t<li><a href=\"release-notes.html\">Release notes</a></li>\n"
                         "\t<li><a href=\"troubleshooting.html\">Troubleshooting</a></li>\n"
                         "</ul>\n"
                         "\n"
                         "\n"
                         "<hr noshade>\n"
                         "\n"
                         "<div>\n"
                         "\t<p align=center><em>generated Sun Jun 15 15:06:40 2025 by "
                         "<tt>brindlemap</tt> version " BRINDLEMAP_VERSION "</em></p>\n"
                         "\t<p align=center><a href=\"@HOME@\">@HOME@</a></p>\n"
                         "</div>\n"
                         "\n"
                         "</body>\n"
                         "</html>\n");
  EXPECT_EQ(page, replaceall(want, "@HOME@", kHomePage));
  EXPECT_EQ(err, "\r  -\t\r  \\\t\r  |\t\r  /\t\r  -\t\r   \t\n");
}

TEST_F(PageWriterTest, EmptyListStillGetsTheFullLayout) {
  write();
  // With the request untouched the credits carry the address but no date.
  EXPECT_EQ(page, layout("Hypertext File Index", builtinsheet(), "\n<div><p>(no files)</p></div>\n",
                         credits("", true)));
  // No documents means no progress sign either, not even the closing newline.
  EXPECT_EQ(err, "");
}

TEST_F(PageWriterTest, StyleSheet) {
  const char* link = "<link rel=\"stylesheet\" type=\"text/css\" href=\"../a b/site.css?v=1&x\">\n";
  struct {
    const char* what;
    unsigned char usestyle;
    const char* styleurl;
    std::string style;
  } kCases[] = {
      {"inline by default", 1, "", builtinsheet()},
      {"external address, written unchanged", 1, "../a b/site.css?v=1&x", link},
      {"none", 0, "", ""},
      {"none, even with an address", 0, "../a b/site.css?v=1&x", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    options.look.usestyle = c.usestyle;
    options.look.styleurl = c.styleurl;
    write();
    EXPECT_EQ(page, layout("Hypertext File Index", c.style, "\n<div><p>(no files)</p></div>\n",
                           credits("", true)));
  }
}

TEST_F(PageWriterTest, TitleWithMarkupIsWrittenUnchangedInAllThreePlaces) {
  const char* title = "My <i>\"Docs\"</i> & more";
  options.look.pagetitle = title;
  write();
  EXPECT_EQ(page,
            layout(title, builtinsheet(), "\n<div><p>(no files)</p></div>\n", credits("", true)));
}

TEST_F(PageWriterTest, ListStyleComesFromTheOptions) {
  add("a.html", "A");
  options.style = kBuiltinStyles[static_cast<int>(ListStyleId::kNumbered)];
  write();
  EXPECT_NE(page.find("\n<ol>\n\t<li><a href=\"a.html\">A</a></li>\n</ol>\n"), std::string::npos);
}

TEST_F(PageWriterTest, Credits) {
  options.credits.generated = 0;
  ScopedEnv tz("TZ", "UTC");
  struct {
    unsigned char showdate;
    unsigned char showurl;
    std::string want;
  } kCases[] = {
      {0, 1, credits("", true)},
      {1, 1, credits("Thu Jan  1 00:00:00 1970", true)},
      {0, 0, credits("", false)},
      {1, 0, credits("Thu Jan  1 00:00:00 1970", false)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "showdate " << int(c.showdate) << " showurl " << int(c.showurl));
    options.credits.showdate = c.showdate != 0;
    options.credits.showurl = c.showurl != 0;
    write(true);
    EXPECT_EQ(page, c.want);
  }
  EXPECT_EQ(credits("", false),
            "\n<div>\n\t<p align=center><em>generated  by <tt>brindlemap</tt> "
            "version " BRINDLEMAP_VERSION "</em></p>\n</div>\n");
}

TEST(DateStamp, GivenTime) {
  struct {
    // The two large values are neighbours: the last second of the year 9999 and the first of
    // 10000, where the text changes to the unknown form.
    time_t generated;
    // In this POSIX notation the sign counts hours west of UTC, so XYZ-10 lies ten hours ahead:
    // 15:06:40 on Sunday becomes 01:06:40 on Monday.
    const char* tz;
    const char* want;
  } kCases[] = {
      {0, "UTC", "Thu Jan  1 00:00:00 1970"},
      {1750000000, "UTC", "Sun Jun 15 15:06:40 2025"},
      {1750000000, "XYZ-10", "Mon Jun 16 01:06:40 2025"},
      {253402300799, "UTC", "Fri Dec 31 23:59:59 9999"},
      // A year of five digits does not fit the layout.
      {253402300800, "UTC", "(date and time unknown) "},
      {-1, "UTC", "(date and time unknown) "},  // the clock could not be read
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.generated);
    ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(datestamp(c.generated), c.want);
  }
}

}  // namespace
