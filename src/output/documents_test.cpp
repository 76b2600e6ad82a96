// Tests for the listings' documents: which entries they hold and the dates they carry.
#include "output/documents.h"

#include <gtest/gtest.h>

#include <string>

#include "collect/filelist.h"
#include "output/writer.h"

using namespace brindlemap;

namespace {

// Checks date reading, date choice and entry selection on entries built in memory, with no files
// on disk. The first two tests run tables: one through readcalendarday, the other through
// documentdate and on into isodatetime. The last two fill a FileList by name, pass it through
// listedentries under varying ListOptions and join the resulting links or names into one string,
// so that a single comparison covers both which entries remain and their order.
TEST(Documents, CalendarDaysFromMetaDates) {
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
    // 7/7/7 is a value no row expects, so a failed read that still wrote to day would show up
    // below.
    CalendarDay day{7, 7, 7};
    EXPECT_EQ(readcalendarday(c.text, day), c.reads);
    const CalendarDay want = c.reads ? c.day : CalendarDay{7, 7, 7};
    EXPECT_EQ(day.year, want.year);
    EXPECT_EQ(day.month, want.month);
    EXPECT_EQ(day.day, want.day);
  }
}

TEST(Documents, DateFromTheMetaDateElseTheModificationTime) {
  FileEntry entry;
  // 1700000000 is 2023-11-14T22:13:20Z, the answer expected when the meta date cannot be read.
  entry.mtime.tv_sec = 1700000000;
  entry.mtime.tv_nsec = 5;
  struct Case {
    const char* date;
    std::string iso;
    bool dayonly;
  };
  // The rows include both ends of the accepted years, and 1000-03-01 gives negative seconds.
  // 1970-01-01 gives zero seconds and must still count as known, unlike an entry with no date at
  // all.
  const Case kCases[] = {
      {"03/02/2025", "2025-02-03T00:00:00Z", true},
      {"1970-01-01", "1970-01-01T00:00:00Z", true},
      {"9999-12-31", "9999-12-31T00:00:00Z", true},
      {"1000-03-01", "1000-03-01T00:00:00Z", true},
      {"soon", "2023-11-14T22:13:20Z", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.date);
    // The modification time stays set for all rows, so the first four also show that a readable
    // meta date wins over it.
    entry.date = c.date;
    const DocumentDate date = documentdate(entry);
    EXPECT_TRUE(date.known);
    EXPECT_EQ(date.dayonly, c.dayonly);
    EXPECT_EQ(isodatetime(date), c.iso);
  }
  // Neither date nor time is set, so known stays false and the text is that of the epoch.
  FileEntry unread;
  EXPECT_FALSE(documentdate(unread).known);
  EXPECT_EQ(isodatetime(documentdate(unread)), "1970-01-01T00:00:00Z");
}

TEST(Documents, DocumentsBelowTheListedDirectory) {
  FileList list;
  for (const char* name : {"a b/c#d.html", "a b/index.html", "sub/out.json", "out.json"}) {
    list.add().filename = name;
  }
  ListOptions options;
  // The output lies in a subdirectory here. Only the entry with that same path is dropped as
  // output; "out.json" at the top shares just its last part and stays.
  options.outputname = "sub/out.json";
  std::string links;
  for (const FileEntry* e : listedentries(list, options)) {
    links += documentlink(*e, PageRequest{}) + " ";
  }
  // "a b/index.html" is missing too, as the page of its own directory. The '#' is encoded, or a
  // browser would read the rest of the name as a fragment.
  EXPECT_EQ(links, "a%20b/c%23d.html out.json ");
  PageRequest request;
  request.baseurl = "https://example.org/";
  // Relies on the list keeping the order of adding: its first entry is "a b/c#d.html".
  EXPECT_EQ(documentaddress(*list.begin(), request), "https://example.org/a%20b/c%23d.html");
  EXPECT_EQ(outputaddress("maps/site map.xml", request), "https://example.org/site%20map.xml");
}

TEST(Documents, ListedEntriesAreTheOnesTheListShows) {
  FileList list;
  for (const char* name : {"a.html", "index.html", "news.html", "out.json", "b.html"}) {
    FileEntry& e = list.add();
    e.filename = name;
    e.category = std::string(name) == "news.html" ? "news" : "";
  }
  // Takes the options as a parameter, so each step below changes one set of options and lists the
  // same entries again.
  auto names = [&](const ListOptions& options) {
    std::string all;
    for (const FileEntry* e : listedentries(list, options)) all += std::string(e->filename.text) + " ";
    return all;
  };
  ListOptions options;
  options.outputname = "out.json";
  // Two entries go: "index.html" by its name and "out.json" as the file being written.
  EXPECT_EQ(names(options), "a.html news.html b.html ");
  options.outputname = nullptr;
  // Without an output name "out.json" is an ordinary document again, while "index.html" is still
  // skipped by name.
  EXPECT_EQ(names(options), "a.html news.html out.json b.html ");
  options.ignoreold = false;
  EXPECT_EQ(names(options), "a.html index.html news.html out.json b.html ");
  // Old output is let in since the step before, so the filter alone drops an entry here.
  options.filter.setfilter(SortKey::kCategory, "news", true);
  options.verbose = true;
  // Capturing starts just before the only verbose call, so the text compared below holds that
  // call's messages alone.
  testing::internal::CaptureStderr();
  EXPECT_EQ(names(options), "a.html index.html out.json b.html ");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "skipping news.html\n");
}

}  // namespace
