// Tests for the Atom feed: the whole feed, its order and limit, and the author check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "collect/filelist.h"
#include "memstream.h"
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
    MemStream stream;
    EXPECT_TRUE(writeatom(list, request, stream.stream()).ok());
    return stream.text();
  }

  FileList list;
  PageRequest request;
};

TEST_F(AtomTest, WholeFeedNewestFirst) {
  request.baseurl = "https://example.org/d";
  request.pagename = "out/my feed.atom";
  request.pagetitle = "News & <b>notes</b>";
  add("old.html", "Old", "Ann", "", 1000000000, "x < \"y\"");
  add("new doc.html", "", "", "31/12/2024", 1000000000);
  add("same.html", "Same", "Bo", "2001-09-08", 0);  // a day before: cut by the limit
  request.author = "Site";
  request.limit = 2;
  EXPECT_TRUE(checkatom(list, request).ok());
  EXPECT_EQ(feed(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
            "  <title type=\"html\">News &amp; &lt;b&gt;notes&lt;/b&gt;</title>\n"
            "  <id>https://example.org/d/my%20feed.atom</id>\n"
            "  <updated>2024-12-31T00:00:00Z</updated>\n"
            "  <link rel=\"self\" type=\"application/atom+xml\" "
            "href=\"https://example.org/d/my%20feed.atom\"/>\n"
            "  <link rel=\"alternate\" type=\"text/html\" href=\"https://example.org/d/\"/>\n"
            "  <author><name>Site</name></author>\n"
            "  <generator uri=\"" BRINDLEMAP_HOMEPAGE "\" version=\"" BRINDLEMAP_VERSION
            "\">brindlemap</generator>\n"
            "  <entry>\n"
            "    <title type=\"html\">new doc.html</title>\n"
            "    <link rel=\"alternate\" type=\"text/html\" "
            "href=\"https://example.org/d/new%20doc.html\"/>\n"
            "    <id>https://example.org/d/new%20doc.html</id>\n"
            "    <updated>2024-12-31T00:00:00Z</updated>\n"
            "    <author><name>Site</name></author>\n"
            "  </entry>\n"
            "  <entry>\n"
            "    <title type=\"html\">Old</title>\n"
            "    <link rel=\"alternate\" type=\"text/html\" href=\"https://example.org/d/old.html\"/>\n"
            "    <id>https://example.org/d/old.html</id>\n"
            "    <updated>2001-09-09T01:46:40Z</updated>\n"
            "    <author><name>Ann</name></author>\n"
            "    <summary type=\"text\">x &lt; &quot;y&quot;</summary>\n"
            "  </entry>\n"
            "</feed>\n");
}

TEST_F(AtomTest, EqualDatesKeepTheListOrderAndEveryEntryNeedsAnAuthor) {
  request.baseurl = "https://example.org/";
  add("b.html", "B", "", "", 5);
  add("a.html", "A", "Ann", "01/01/1970", 7);  // midnight: older than b's mtime
  add("c.html", "C", "Cy", "", 5);
  add("d.html", "D", "", "", 1);  // newer than a, which its day puts at second 0
  std::string text = feed();
  EXPECT_LT(text.find("b.html"), text.find("c.html"));
  EXPECT_LT(text.find("c.html"), text.find("a.html"));
  EXPECT_EQ(checkatom(list, request).message,
            "a feed needs an author: b.html names none in a meta author; give --author=NAME\n");
  // Only the entries the feed holds need one.
  list.begin()->author = "Bo";
  EXPECT_FALSE(checkatom(list, request).ok());
  request.limit = 2;  // b and c, the newest
  EXPECT_TRUE(checkatom(list, request).ok());
  request.list.filter.setfilter(SortKey::kAuthor, "o", false);
  request.limit = 50;
  EXPECT_TRUE(checkatom(list, request).ok());
  // A name with control bytes is shown harmlessly in the message.
  list.begin()->author = "";
  list.begin()->filename = "b\x1b[2J.html";
  request.list.filter = Filter{};
  EXPECT_EQ(checkatom(list, request).message,
            "a feed needs an author: b\\x1b[2J.html names none in a meta author; "
            "give --author=NAME\n");
}

TEST_F(AtomTest, EmptyFeedIsDatedByTheRun) {
  request.baseurl = "https://example.org/";
  request.credits.generated = 1750000000;
  std::string text = feed();
  EXPECT_NE(text.find("  <updated>2025-06-15T15:06:40Z</updated>\n"), std::string::npos);
  EXPECT_EQ(text.find("<entry>"), std::string::npos);
  EXPECT_TRUE(checkatom(list, request).ok());
}

}  // namespace
