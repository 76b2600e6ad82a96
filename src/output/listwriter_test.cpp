// Tests for the list writer: styles, the skip rules, filters, links and the progress output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "memstream.h"
#include "output/listing.h"
#include "output/liststyle.h"
#include "output/writer.h"

using namespace brindlemap;

namespace {

// Cases fill this by position, so the order of the fields matters: a category needs the title and
// description before it, as in {"a.html", "t", "", "news"}. Fields left off the end are empty
// texts.
struct Doc {
  const char* filename;
  const char* title = "";
  const char* description = "";
  const char* category = "";
  const char* date = "";
  const char* author = "";
};

constexpr SortKey kCategory = SortKey::kCategory;
constexpr SortKey kDate = SortKey::kDate;
constexpr SortKey kAuthor = SortKey::kAuthor;

// What a list is written with: the selection's, the link's and the progress's settings.
struct Options {
  ListStyle style = kBuiltinStyles[0];
  Filter filter;
  bool usemeta = false;
  bool verbose = false;
  bool quiet = false;
  bool ignoreold = true;
  const char* ignorename = "index.html";
  const char* outputname = "index.html";  // null: standard output
  bool escapetext = false;
  const char* itemstyle = nullptr;
  // While this is set, writelist goes item by item on one thread whatever jobs says. The threaded
  // path needs it off and no progress shown.
  bool flushlines = true;
  int jobs = 1;
};

// Fixture that turns the entries and options a test sets up into a page and its standard error
// text. Each test starts with a fresh object, but within one test the list and options carry over
// from one write() to the next, while page and err are replaced.
class ListWriterTest : public testing::Test {
 protected:
  void add(const Doc& doc) {
    FileEntry* e = &list.add();
    e->filename = doc.filename;
    e->title = doc.title;
    e->description = doc.description;
    e->category = doc.category;
    e->date = doc.date;
    e->author = doc.author;
  }

  // Runs writelist; the page goes to page, standard error to err.
  void write() {
    MemStream stream;
    // A failed ASSERT leaves only write(), not the test that called it, so the checks after it
    // would then compare the page and err of an earlier run.
    ASSERT_TRUE(stream.ok());
    Selection selection;
    selection.filter = options.filter;
    selection.ignoreold = options.ignoreold;
    selection.ignorename = options.ignorename;
    // An empty name stands for standard output, so no entry is left out for bearing the output's
    // name. ignorename still applies.
    selection.outputname = options.outputname != nullptr ? options.outputname : "";
    selection.verbose = options.verbose;
    // Skips are reported by ListProgress between the dots, where the entries stood. Without this,
    // makelisting would report them all before the first dot and the expected err texts would
    // change.
    selection.reportwithitems = true;
    // The terminal field keeps its default of true, so the spinner is drawn into the captured text
    // wherever the tests run.
    Progress progress;
    progress.verbose = options.verbose;
    progress.quiet = options.quiet;
    progress.flushlines = options.flushlines;
    // Capturing starts before makelisting, so whatever it reports lands in err too. Only one
    // capture can be open at a time, so each has to be fetched before the next write() starts
    // another.
    testing::internal::CaptureStderr();
    const Listing listing = makelisting(list, selection);
    writelist(listing, options.style, LinkLook{options.usemeta, options.escapetext},
              options.itemstyle, progress, stream.stream(), options.jobs);
    err = testing::internal::GetCapturedStderr();
    page = stream.text();
  }

  // Takes 0 to 4; any other number would index past kBuiltinStyles. For 4 the style points into
  // the fixture's custom buffers, so text put there later shows up without another call.
  void setstyle(int number) { options.style = liststyle(static_cast<ListStyleId>(number), custom); }

  // The href of every item line on the page, in page order.
  std::vector<std::string> hrefs() const {
    std::vector<std::string> out;
    for (size_t at = page.find("href=\""); at != std::string::npos;
         at = page.find("href=\"", at + 1)) {
      // Skips the six characters of href=" to reach the value, which runs to the next quote. A
      // quote inside a file name is written as %22, so it can't end the value early.
      size_t start = at + 6;
      out.push_back(page.substr(start, page.find('"', start) - start));
    }
    return out;
  }

  FileList list;
  Options options;
  // Owns the texts that options.style points to in the custom style, so it has to live as long as
  // the options do.
  CustomStyle custom;
  std::string page;
  std::string err;
};

// With no entries writelist returns before it opens the list or builds a ListProgress, so the
// style plays no part and not even the closing progress line is written.
TEST_F(ListWriterTest, EmptyListGivesOnlyTheNoticeInEveryStyle) {
  for (int style = 0; style <= 4; ++style) {
    SCOPED_TRACE(style);
    setstyle(style);
    write();
    EXPECT_EQ(page, "\n<div><p>(no files)</p></div>\n");
    EXPECT_EQ(err, "");
  }
}

TEST_F(ListWriterTest, Styles) {
  // The fields follow ListStyle's order: list open, list close, item open, item close. Each text
  // has to fit in kCustomFieldSize bytes with its terminating zero.
  std::strcpy(custom.fields[0], "<table>");
  std::strcpy(custom.fields[1], "</table>");
  std::strcpy(custom.fields[2], "<tr><td>");
  std::strcpy(custom.fields[3], "</td></tr>");
  struct {
    int style;
    const char* want;
  } kCases[] = {
      {0,
       "\n<ul>\n\t<li><a href=\"a.html\">A</a></li>\n\t<li><a href=\"b.html\">B</a></li>\n</ul>\n"},
      {1,
       "\n<ol>\n\t<li><a href=\"a.html\">A</a></li>\n\t<li><a href=\"b.html\">B</a></li>\n</ol>\n"},
      {2,
       "\n<div>\n\t<p><a href=\"a.html\">A</a></p>\n\t<p><a href=\"b.html\">B</a></p>\n</div>\n"},
      {3,
       "\n<ul>\n\t<li><em>--- NEW! ---</em> &nbsp;<a href=\"a.html\">A</a></li>\n"
       "\t<li><em>--- NEW! ---</em> &nbsp;<a href=\"b.html\">B</a></li>\n</ul>\n"},
      {4,
       "\n<table>\n\t<tr><td><a href=\"a.html\">A</a></td></tr>\n"
       "\t<tr><td><a href=\"b.html\">B</a></td></tr>\n</table>\n"},
  };
  add({"a.html", "A"});
  add({"b.html", "B"});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.style);
    setstyle(c.style);
    write();
    EXPECT_EQ(page, c.want);
  }
}

TEST_F(ListWriterTest, SpinnerAdvancesPerListedEntryAndRestartsPerList) {
  const std::string frames[] = {"\r  -\t", "\r  \\\t", "\r  |\t", "\r  /\t"};
  const std::string end = "\r   \t\n";
  const char* names[] = {"1.html", "2.html", "index.html", "3.html", "4.html", "5.html"};
  // Six names give five documents. The four frames are used up by 1.html to 4.html, so 5.html
  // wraps round to the first frame again.
  for (const char* name : names) add({name, "t"});
  write();
  // index.html is skipped and does not advance the spinner.
  std::string want = frames[0] + frames[1] + frames[2] + frames[3] + frames[0] + end;
  EXPECT_EQ(err, want);
  // Each writelist call builds its own ListProgress, whose frame counter starts at zero, so the
  // second text equals the first instead of going on from the second frame.
  write();
  EXPECT_EQ(err, want);

  list.clear();
  add({"only.html", "t"});
  write();
  EXPECT_EQ(err, frames[0] + end);
}

TEST_F(ListWriterTest, VerboseTracesSkipsAndDotsQuietWritesNothing) {
  add({"a.html", "A"});
  add({"index.html", "old"});
  add({"b.html", "B"});
  options.verbose = true;
  write();
  // a.html gives the first dot. The skip stands before document 1, so it is reported ahead of
  // b.html's dot, on a line of its own; end() then adds the closing text.
  EXPECT_EQ(err, ".\nskipping index.html\n.\r   \t\n");

  options.verbose = false;
  options.quiet = true;
  // Lines are still flushed here, so the items still pass through ListProgress; quiet has to
  // silence its closing line as well as the spinner.
  write();
  EXPECT_EQ(err, "");
  EXPECT_EQ(hrefs(), (std::vector<std::string>{"a.html", "b.html"}));
}

// Only when all entries are skipped does the list still get its markup and closing progress.
TEST_F(ListWriterTest, EveryEntrySkippedStillFramesTheList) {
  // The skipped entry still counts in listing.entries, so the "(no files)" branch isn't taken. The
  // loop over documents runs zero times and end() alone writes to standard error.
  add({"index.html", "old"});
  write();
  EXPECT_EQ(page, "\n<ul>\n</ul>\n");
  EXPECT_EQ(err, "\r   \t\n");
}

// Names are compared with their letter case, so Index.html stays when index.html goes. Both
// ignorename and the output's name are left out, and turning ignoreold off brings both back. The
// fixture sets no device or inode, so names alone decide.
TEST_F(ListWriterTest, OldOutputIsNeverListed) {
  struct {
    const char* what;
    unsigned char ignoreold;
    unsigned char tostdout;
    const char* ignorename;
    const char* outputname;
    const char* filter;  // a category filter, or null
    std::vector<std::string> want;
  } kCases[] = {
      {"defaults",
       1,
       0,
       "index.html",
       "index.html",
       nullptr,
       {"Index.html", "INDEX.HTML", "other.html", "old.html"}},
      {"no-ignore",
       0,
       0,
       "index.html",
       "index.html",
       nullptr,
       {"index.html", "Index.html", "INDEX.HTML", "other.html", "old.html"}},
      {"output to another file",
       1,
       0,
       "index.html",
       "other.html",
       nullptr,
       {"Index.html", "INDEX.HTML", "old.html"}},
      {"another output to stdout",
       1,
       1,
       "index.html",
       "other.html",
       nullptr,
       {"Index.html", "INDEX.HTML", "other.html", "old.html"}},
      {"named old output",
       1,
       1,
       "old.html",
       "index.html",
       nullptr,
       {"index.html", "Index.html", "INDEX.HTML", "other.html"}},
      {"named old output, page to a file",
       1,
       0,
       "old.html",
       "index.html",
       nullptr,
       {"Index.html", "INDEX.HTML", "other.html"}},
      {"while a filter passes the old output",
       1,
       0,
       "index.html",
       "other.html",
       "x",
       {"Index.html", "INDEX.HTML", "old.html"}},
      {"no-ignore with a filter",
       0,
       0,
       "index.html",
       "index.html",
       "x",
       {"index.html", "Index.html", "INDEX.HTML", "other.html", "old.html"}},
  };
  for (const char* name : {"index.html", "Index.html", "INDEX.HTML", "other.html", "old.html"}) {
    // Every entry has category "x", so the cases that filter on "x" pass them all and show that
    // the old output is left out even when the filter would keep it.
    add({name, "t", "", "x"});
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    options.ignoreold = c.ignoreold != 0;
    options.ignorename = c.ignorename;
    options.outputname = c.tostdout ? nullptr : c.outputname;
    // An empty text means no filter, so cases without one list every entry that isn't an old
    // output.
    options.filter.setfilter(kCategory, c.filter ? c.filter : "", false);
    write();
    EXPECT_EQ(hrefs(), c.want);
  }
}

class FilterTest : public ListWriterTest {
 protected:
  // The four entries differ in letter case ("news", "News"), in substring ("oldnews") and in
  // having no meta data at all (bare.html), so each filter rule has an entry that tells it apart.
  void SetUp() override {
    ListWriterTest::SetUp();
    add({"news.html", "t", "", "news", "25/12/2024", "Ann Lee"});
    add({"oldnews.html", "t", "", "oldnews", "01/01/2025", "ann"});
    add({"News.html", "t", "", "News", "15/06/2025", "Bob"});
    add({"bare.html", "t"});
  }

  struct Case {
    const char* what;
    SortKey key;
    const char* text;
    bool exclude;
    std::vector<std::string> want;
  };

  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Each call replaces the filter before it. The "author=" case expects news.html although the
      // case before it excluded that category.
      options.filter.setfilter(c.key, c.text, c.exclude);
      write();
      EXPECT_EQ(hrefs(), c.want);
    }
  }
};

// "news" is found inside "oldnews" but not in "News". An excluding filter keeps bare.html, since
// its empty category contains nothing to match.
TEST_F(FilterTest, SubstringsWithLetterCase) {
  check({
      {"category=", kCategory, "news", false, {"news.html", "oldnews.html"}},
      {"category!=", kCategory, "news", true, {"News.html", "bare.html"}},
      {"author=", kAuthor, "Ann", false, {"news.html"}},
      {"author!=", kAuthor, "Ann", true, {"oldnews.html", "News.html", "bare.html"}},
      {"no filter", kCategory, "", true, {"news.html", "oldnews.html", "News.html", "bare.html"}},
  });
}

// For dates the exclude flag picks the direction: false keeps newer, true keeps older.
// oldnews.html, dated 01/01/2025, passes both ways. A bare year sorts before the days in it, so
// 01/01/2025 is newer than 2025, and an undated document counts as older than any date.
TEST_F(FilterTest, DatesKeepTheFilterDateItself) {
  check({
      {"newerthan=", kDate, "01/01/2025", false, {"oldnews.html", "News.html"}},
      {"olderthan=", kDate, "01/01/2025", true, {"news.html", "oldnews.html", "bare.html"}},
      {"newerthan= a year", kDate, "2025", false, {"oldnews.html", "News.html"}},
      {"olderthan= a year: 25/12/2024 is later than 2024", kDate, "2024", true, {"bare.html"}},
  });
}

TEST_F(ListWriterTest, FilterStaysInForceForLaterLists) {
  add({"a.html", "t", "", "news"});
  add({"b.html", "t", "", "misc"});
  options.filter.setfilter(kCategory, "news", false);
  write();
  write();
  EXPECT_EQ(hrefs(), std::vector<std::string>{"a.html"});
}

TEST_F(ListWriterTest, LinkTexts) {
  struct {
    const char* what;
    unsigned char usemeta;
    // In a description, two bars enclose the part that becomes the link: "see |_this_| page" links
    // only "this". Three bars, as in "|x|y|z", are malformed, and the link text falls back to the
    // title, then to the file name.
    Doc doc;
    const char* want;  // the item line
    const char* err;   // besides the progress
  } kCases[] = {
      {"title",
       0,
       {"a.html", "The <b>A</b> & co"},
       "\t<li><a href=\"a.html\">The <b>A</b> & co</a></li>\n",
       ""},
      {"no title: the file name, escaped",
       0,
       {"<b>&\"x\".html"},
       "\t<li><a href=\"%3Cb%3E%26%22x%22.html\">&lt;b&gt;&amp;&quot;x&quot;.html</a></li>\n",
       ""},
      {"meta description",
       1,
       {"a.html", "A", "see |_this_| page"},
       "\t<li>see <a href=\"a.html\"><em>this</em></a> page</li>\n",
       ""},
      {"meta description without a bar, despite a title",
       1,
       {"a.html", "A", "All of *it*"},
       "\t<li><a href=\"a.html\">All of <strong>it</strong></a></li>\n",
       ""},
      {"empty description: the title",
       1,
       {"a.html", "A"},
       "\t<li><a href=\"a.html\">A</a></li>\n",
       ""},
      {"only bars: the title",
       1,
       {"a.html", "A", "||"},
       "\t<li><a href=\"a.html\">A</a></li>\n",
       ""},
      {"malformed: reported, then the title",
       1,
       {"a b.html", "A", "|x|y|z"},
       "\t<li><a href=\"a%20b.html\">A</a></li>\n",
       "something's wrong...  bad meta info in a b.html\n"},
      {"malformed without a title: the file name",
       1,
       {"a&b.html", "", "|x|y|z"},
       "\t<li><a href=\"a%26b.html\">a&amp;b.html</a></li>\n",
       "something's wrong...  bad meta info in a&b.html\n"},
      {"usemeta off ignores the description",
       0,
       {"a.html", "A", "x|y"},
       "\t<li><a href=\"a.html\">A</a></li>\n",
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    list.clear();
    add(c.doc);
    options.usemeta = c.usemeta != 0;
    write();
    EXPECT_EQ(page, std::string("\n<ul>\n") + c.want + "</ul>\n");
    // The report comes out while the item is being formatted, before dots.item draws its frame, so
    // it precedes the spinner text.
    EXPECT_EQ(err, std::string(c.err) + "\r  -\t\r   \t\n");
  }
}

TEST_F(ListWriterTest, SkippedNamesAreShownHarmlessly) {
  add({"a.html", "A"});
  // The raw bytes form a sequence that a terminal takes as an order to set its window title, so
  // the report has to spell them out as \x1b and \x07. The entry follows the last document, so
  // end() reports it.
  add({"b\x1b]0;x\x07.html", "B", "", "other"});
  options.verbose = true;
  options.filter.setfilter(kCategory, "other", true);
  write();
  EXPECT_EQ(err, ".\nskipping b\\x1b]0;x\\x07.html\n\r   \t\n");
}

// A page of many items is formatted on several threads when nothing is shown on the way:
// the same page as on one thread, with every kind of item and a filter leaving some out.
TEST_F(ListWriterTest, ManyItemsGiveTheSamePageOnAnyCountOfThreads) {
  std::vector<std::string> names, titles;
  for (int i = 0; i < 9000; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "d%d.html", i);
    names.push_back(text);
    std::snprintf(text, sizeof text, "T<b>%d</b> & x", i);
    titles.push_back(i % 5 == 0 ? "" : text);
  }
  // A second loop, because the c_str() pointers are good only once the vectors have stopped
  // growing; a reallocation could move the short texts.
  for (int i = 0; i < 9000; ++i) {
    // The remainders by 5, 3 and 2 repeat together every 30 items, so titles, descriptions and
    // categories occur in every combination.
    add({names[i].c_str(), titles[i].c_str(), i % 3 == 0 ? "a *b* desc" : "",
         i % 2 == 0 ? "keep" : "drop"});
  }
  options.quiet = true;
  // Together with quiet, this sends writelist to writeranges; with either one missing, jobs would
  // be ignored and both runs would take the same one-thread path.
  options.flushlines = false;
  options.filter.setfilter(kCategory, "drop", true);
  struct Variant {
    bool usemeta, escapetext;
    const char* itemstyle;
  };
  for (const Variant& v : {Variant{false, false, nullptr}, Variant{true, false, nullptr},
                           Variant{true, true, nullptr}, Variant{false, false, "{link} {file}"}}) {
    SCOPED_TRACE(testing::Message() << v.usemeta << v.escapetext << (v.itemstyle != nullptr));
    options.usemeta = v.usemeta;
    options.escapetext = v.escapetext;
    options.itemstyle = v.itemstyle;
    options.jobs = 1;
    write();
    const std::string one = page;
    // Odd numbers are dropped, leaving 4500 of 9000. The count also keeps two equally empty pages
    // from passing as equal.
    EXPECT_EQ(hrefs().size(), 4500u);
    options.jobs = 8;
    write();
    EXPECT_EQ(page, one);
    EXPECT_EQ(err, "");
  }
}

}  // namespace
