// Tests for the Atom feed: the whole feed, its order and limit, its texts and its authors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "collect/filelist.h"
#include "memstream.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/identity.h"

using namespace brindlemap;

namespace {

class AtomTest : public testing::Test {
 protected:
  void add(const char* name, const char* title, const char* author, const char* date,
           time_t mtime, const char* description = "") {
    FileEntry& e = list.add();
    e.filename = name;
    e.title = title;
    e.author = author;
    e.date = date;
    e.mtime.tv_sec = mtime;
    e.description = description;
  }

  std::string feed() {
    selection.plaintext = true;
    const Listing listing = makelisting(list, selection);
    MemStream stream;
    EXPECT_TRUE(writeatom(listing, options, stream.stream()).ok());
    return stream.text();
  }

  FileList list;
  Selection selection;
  FeedOptions options;
};

TEST_F(AtomTest, WholeFeedNewestFirst) {
  options.baseurl = "https://example.org/d";
  options.pagename = "out/my feed.atom";
  options.pagetitle = "News &amp; <b>notes</b>";
  add("old.html", "Old &#8212; <i>x</i>", "Ann", "", 1000000000, "x &lt; \"y\" <b>z</b>");
  add("new doc.html", "", "", "31/12/2024", 1000000000);
  add("same.html", "Same", "Bo", "2001-09-08", 0);  // a day before: cut by the limit
  options.author = "Site";
  options.limit = 2;
  EXPECT_EQ(feed(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
            "  <title type=\"text\">News &amp; notes</title>\n"
            "  <id>https://example.org/d/my%20feed.atom</id>\n"
            "  <updated>2024-12-31T00:00:00Z</updated>\n"
            "  <link rel=\"self\" type=\"application/atom+xml\" "
            "href=\"https://example.org/d/my%20feed.atom\"/>\n"
            "  <link rel=\"alternate\" type=\"text/html\" href=\"https://example.org/d/\"/>\n"
            "  <author><name>Site</name></author>\n"
            "  <generator uri=\"" BRINDLEMAP_HOMEPAGE "\" version=\"" BRINDLEMAP_VERSION
            "\">brindlemap</generator>\n"
            "  <entry>\n"
            "    <title type=\"text\">new doc.html</title>\n"
            "    <link rel=\"alternate\" type=\"text/html\" "
            "href=\"https://example.org/d/new%20doc.html\"/>\n"
            "    <id>https://example.org/d/new%20doc.html</id>\n"
            "    <updated>2024-12-31T00:00:00Z</updated>\n"
            "    <author><name>Site</name></author>\n"
            "  </entry>\n"
            "  <entry>\n"
            "    <title type=\"text\">Old \xe2\x80\x94 x</title>\n"
            "    <link rel=\"alternate\" type=\"text/html\" href=\"https://example.org/d/old.html\"/>\n"
            "    <id>https://example.org/d/old.html</id>\n"
            "    <updated>2001-09-09T01:46:40Z</updated>\n"
            "    <author><name>Ann</name></author>\n"
            "    <summary type=\"text\">x &lt; &quot;y&quot; z</summary>\n"
            "  </entry>\n"
            "</feed>\n");
}

TEST_F(AtomTest, EqualDatesKeepTheListOrder) {
  options.baseurl = "https://example.org/";
  add("b.html", "B", "", "", 5);
  add("a.html", "A", "Ann", "01/01/1970", 7);  // midnight: older than b's mtime
  add("c.html", "C", "Cy", "", 5);
  add("d.html", "D", "", "", 1);  // newer than a, which its day puts at second 0
  std::string text = feed();
  EXPECT_LT(text.find("b.html"), text.find("c.html"));
  EXPECT_LT(text.find("c.html"), text.find("d.html"));
  EXPECT_LT(text.find("d.html"), text.find("a.html"));
}

TEST_F(AtomTest, TheFeedTitleStandsForTheAuthorsNoEntryNames) {
  struct Case {
    const char* author;           // --author
    const char* firstauthor;      // the meta author of the first document
    const char* feedauthor;       // the feed's author element, empty: none
  };
  const Case cases[] = {
      {"", "", "  <author><name>Team &amp; docs</name></author>\n"},
      {"", "Ann", ""},  // every entry names its own
      {"Site", "", "  <author><name>Site</name></author>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.author + std::string("/") + c.firstauthor);
    list.clear();
    options.baseurl = "https://example.org/";
    options.author = c.author;
    options.pagetitle = "Team &amp; <i>docs</i>";
    add("a.html", "A", c.firstauthor, "", 5);
    add("b.html", "B", "Bo", "", 4);
    const std::string text = feed();
    const size_t generator = text.find("  <generator");
    const size_t link = text.find("/>\n", text.find("rel=\"alternate\"")) + 3;
    EXPECT_EQ(text.substr(link, generator - link), c.feedauthor);
    // An entry without an author takes the feed's: none of its own.
    EXPECT_EQ(text.find("<author><name></name></author>"), std::string::npos);
  }
}

TEST_F(AtomTest, EmptyFeedIsDatedByTheRun) {
  options.baseurl = "https://example.org/";
  options.generated = 1750000000;
  std::string text = feed();
  EXPECT_NE(text.find("  <updated>2025-06-15T15:06:40Z</updated>\n"), std::string::npos);
  EXPECT_EQ(text.find("<entry>"), std::string::npos);
  EXPECT_EQ(text.find("<author>"), std::string::npos);
}

}  // namespace
