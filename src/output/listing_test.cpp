// Tests for the listing model: which entries it holds, how it links them, its texts and dates.
#include "output/listing.h"

#include <gtest/gtest.h>

#include <string>

#include "collect/filelist.h"
#include "output/href.h"

using namespace brindlemap;

namespace {

TEST(Listing, CalendarDaysFromMetaDates) {
  struct Case {
    const char* text;
    bool reads;
    CalendarDay day;
  };
  const Case kCases[] = {
      {"03/02/2025", true, {2025, 2, 3}},
      {"3/2/2025", true, {2025, 2, 3}},
      {"2025-02-03", true, {2025, 2, 3}},
      {"29/02/2024", true, {2024, 2, 29}},
      {"29-2-2000", true, {2000, 2, 29}},
      {" 1 / 12 / 1999 ", true, {1999, 12, 1}},  // runs of separators split once
      {"1 12 1999", true, {1999, 12, 1}},
      {"31/12/2024 23:59", true, {2024, 12, 31}},  // pieces past the third are ignored
      {"29/02/2023", false, {}},
      {"31/04/2025", false, {}},
      {"00/01/2025", false, {}},
      {"01/13/2025", false, {}},
      {"25/12/24", false, {}},    // a two-digit year names no one year
      {"2025/02/03", false, {}},  // read day/month/year: year 03
      {"12/2025", false, {}},
      {"2025", false, {}},
      {"", false, {}},
      {"3rd/02/2025", false, {}},
      {"+3/02/2025", false, {}},
      {"03/Feb/2025", false, {}},
      {"2025-2-3", false, {}},  // not ISO, and day/month/year gives year 3
      {"2025-02-30", false, {}},
      {"2025-02-03T10:00", false, {}},
      {"0999-01-01", false, {}},
      {"123/02/2025", false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    CalendarDay day{7, 7, 7};
    EXPECT_EQ(readcalendarday(c.text, day), c.reads);
    const CalendarDay want = c.reads ? c.day : CalendarDay{7, 7, 7};
    EXPECT_EQ(day.year, want.year);
    EXPECT_EQ(day.month, want.month);
    EXPECT_EQ(day.day, want.day);
  }
}

// The date the listing gives the one document made from entry. The listed document borrows
// its texts from the list, so the date is read while the list is alive.
DocumentDate dateof(const FileEntry& entry, bool* mtimeknown = nullptr) {
  FileList list;
  FileEntry& copy = list.add();
  copy = entry;
  const ListedDocument document = makelisting(list, Selection{}).documents.at(0);
  if (mtimeknown != nullptr) *mtimeknown = document.mtimeknown;
  return documentdate(document);
}

TEST(Listing, DateFromTheMetaDateElseTheModificationTime) {
  FileEntry entry;
  entry.filename = "a.html";
  entry.mtime.tv_sec = 1700000000;
  entry.mtime.tv_nsec = 5;
  struct Case {
    const char* date;
    std::string iso;
    bool dayonly;
  };
  const Case kCases[] = {
      {"03/02/2025", "2025-02-03T00:00:00Z", true},
      {"1970-01-01", "1970-01-01T00:00:00Z", true},
      {"9999-12-31", "9999-12-31T00:00:00Z", true},
      {"1000-03-01", "1000-03-01T00:00:00Z", true},
      {"soon", "2023-11-14T22:13:20Z", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.date);
    entry.date = c.date;
    const DocumentDate date = dateof(entry);
    EXPECT_TRUE(date.known);
    EXPECT_EQ(date.dayonly, c.dayonly);
    EXPECT_EQ(isodatetime(date), c.iso);
  }
  FileEntry unread;
  unread.filename = "u.html";
  EXPECT_FALSE(dateof(unread).known);
  EXPECT_EQ(isodatetime(dateof(unread)), "1970-01-01T00:00:00Z");
  // Read at the first second of 1970: a real time (its status was read: device and inode).
  unread.inode = 12;
  bool mtimeknown = false;
  EXPECT_EQ(isodatetime(dateof(unread, &mtimeknown)), "1970-01-01T00:00:00Z");
  EXPECT_TRUE(mtimeknown);
}

TEST(Listing, DocumentsBelowTheListedDirectory) {
  FileList list;
  for (const char* name : {"a b/c#d.html", "a b/index.html", "sub/out.json", "out.json"}) {
    list.add().filename = name;
  }
  Selection selection;
  selection.outputname = "sub/out.json";
  std::string links;
  for (const ListedDocument& d : makelisting(list, selection).documents) links += d.link + " ";
  EXPECT_EQ(links, "a%20b/c%23d.html out.json ");
  selection.links.baseurl = "https://example.org/";
  EXPECT_EQ(makelisting(list, selection).documents.at(0).link,
            "https://example.org/a%20b/c%23d.html");
  EXPECT_EQ(absoluteaddress("a%20b.html", "https://example.org/x"),
            "https://example.org/x/a%20b.html");
  EXPECT_EQ(absoluteaddress("https://e.org/a.html", "https://example.org/x"),
            "https://e.org/a.html");
  EXPECT_EQ(outputaddress("maps/site map.xml", "https://example.org/"),
            "https://example.org/site%20map.xml");
}

TEST(Listing, EntriesAreTheOnesTheListShowsEachSkipReportedOnce) {
  FileList list;
  for (const char* name : {"a.html", "index.html", "news.html", "out.json", "b.html"}) {
    FileEntry& e = list.add();
    e.filename = name;
    e.category = std::string(name) == "news.html" ? "news" : "";
  }
  auto names = [&](const Selection& selection) {
    std::string all;
    for (const ListedDocument& d : makelisting(list, selection).documents) {
      all += std::string(d.file()) + " ";
    }
    return all;
  };
  Selection selection;
  selection.outputname = "out.json";
  EXPECT_EQ(names(selection), "a.html news.html b.html ");
  // The old output by name is a page of the site; the output itself is not.
  EXPECT_EQ(makelisting(list, selection).pages.size(), 1u);
  selection.outputname.clear();
  EXPECT_EQ(names(selection), "a.html news.html out.json b.html ");
  selection.ignoreold = false;
  EXPECT_EQ(names(selection), "a.html index.html news.html out.json b.html ");
  EXPECT_TRUE(makelisting(list, selection).pages.empty());
  selection.filter.setfilter(SortKey::kCategory, "news", true);
  selection.verbose = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(names(selection), "a.html index.html out.json b.html ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "skipping news.html\n");
  // Kept for the list writer's progress instead, with where it stood.
  selection.reportwithitems = true;
  testing::internal::CaptureStderr();
  const Listing kept = makelisting(list, selection);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(kept.skipped.size(), 1u);
  EXPECT_EQ(kept.skipped[0].file, "news.html");
  EXPECT_EQ(kept.skipped[0].before, 2u);
}

TEST(Listing, PlainTextOnlyWhenAskedFor) {
  FileList list;
  FileEntry& e = list.add();
  e.filename = "a.html";
  e.title = "A &amp; <b>B</b>";
  e.description = "x &lt;y&gt;";
  EXPECT_EQ(makelisting(list, Selection{}).documents.at(0).title(), "");
  Selection selection;
  selection.plaintext = true;
  const ListedDocument d = makelisting(list, selection).documents.at(0);
  EXPECT_EQ(d.title(), "A & B");
  EXPECT_EQ(d.titlehtml(), "A &amp; <b>B</b>");
  EXPECT_EQ(d.description(), "x <y>");
}

}  // namespace
