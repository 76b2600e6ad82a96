// Tests for the sitemap: the whole file, the numbered files' names and the cut at both limits.
#include "output/sitemapwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/filelist.h"
#include "memstream.h"
#include "output/writer.h"

using namespace brindlemap;

namespace {

class SitemapTest : public testing::Test {
 protected:
  void add(const char* name, const char* date = "", time_t mtime = 0) {
    FileEntry& e = list.add();
    e.filename = name;
    e.date = date;
    e.mtime.tv_sec = mtime;
  }

  std::string write(int32_t part) {
    MemStream stream;
    request.part = part;
    EXPECT_TRUE(writesitemap(list, request, stream.stream()).ok());
    return stream.text();
  }

  FileList list;
  PageRequest request;
};

TEST_F(SitemapTest, OneFileWithEscapedAbsoluteUrls) {
  request.baseurl = "https://example.org/a&b";
  request.list.outputname = "sitemap.xml";
  add("it's <new>.html", "03/02/2025", 1700000000);
  add("plain.html", "someday", 1700000000);
  add("unread.html");
  add("sitemap.xml");  // no document, but the output is left out like any old output
  EXPECT_TRUE(splitsitemap(list, request).empty());
  EXPECT_EQ(write(0),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url><loc>https://example.org/a&amp;b/it&apos;s%20%3Cnew%3E.html</loc>"
            "<lastmod>2025-02-03</lastmod></url>\n"
            "  <url><loc>https://example.org/a&amp;b/plain.html</loc>"
            "<lastmod>2023-11-14T22:13:20Z</lastmod></url>\n"
            "  <url><loc>https://example.org/a&amp;b/unread.html</loc></url>\n"
            "</urlset>\n");
}

TEST_F(SitemapTest, NumberedFilesAndTheirIndex) {
  request.baseurl = "https://example.org/";
  request.pagename = "maps/site.XML";
  for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html"}) add(name);
  // Too many URLs for one file of two: three files, filled in list order.
  EXPECT_EQ(plansitemap(list, request, 2), (std::vector<size_t>{2, 2, 1}));
  // Each URL line is 51 bytes and the urlset's frame 110, so a file of k URLs is 110 + k * 51.
  const size_t frame = 110, line = 51;
  EXPECT_EQ(plansitemap(list, request, 100, frame + 2 * line), (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(plansitemap(list, request, 100, frame + 3 * line - 1),
            (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(plansitemap(list, request, 100, frame + 3 * line), (std::vector<size_t>{3, 2}));
  EXPECT_EQ(plansitemap(list, request, 100, frame + 5 * line), (std::vector<size_t>{}));
  EXPECT_EQ(plansitemap(list, request, 100, frame + 5 * line - 1),
            (std::vector<size_t>{4, 1}));
  // A URL too long for any file still gets one to itself.
  EXPECT_EQ(plansitemap(list, request, 100, 10), (std::vector<size_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(plansitemap(list, request, 5), (std::vector<size_t>{}));

  FileList big;
  for (int k = 0; k < 50001; ++k) {
    big.add().filename = "x.html";
  }
  (big.begin() + 1)->date = "2024-01-02";
  big.begin()->mtime.tv_sec = 1700000000;
  EXPECT_EQ(splitsitemap(big, request), (std::vector<size_t>{50000, 1}));
  big.remove(&*(big.end() - 1));
  EXPECT_TRUE(splitsitemap(big, request).empty());
  MemStream stream;
  request.list.outputname = nullptr;
  EXPECT_TRUE(checksitemap(big, request).ok());
  big.add().filename = "y.html";
  request.parts = splitsitemap(big, request);
  EXPECT_EQ(checksitemap(big, request).message,
            "the sitemap needs 2 numbered files and an index, which standard output cannot "
            "take; name the output with -o\n");
  request.list.outputname = "site.XML";
  EXPECT_TRUE(checksitemap(big, request).ok());
  request.part = 0;
  ASSERT_TRUE(writesitemap(big, request, stream.stream()).ok());
  EXPECT_EQ(stream.text(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <sitemap><loc>https://example.org/site-1.XML</loc>"
            "<lastmod>2024-01-02T00:00:00Z</lastmod></sitemap>\n"
            "  <sitemap><loc>https://example.org/site-2.XML</loc></sitemap>\n"
            "</sitemapindex>\n");
  MemStream second;
  request.part = 2;
  ASSERT_TRUE(writesitemap(big, request, second.stream()).ok());
  EXPECT_EQ(second.text(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url><loc>https://example.org/y.html</loc></url>\n"
            "</urlset>\n");
}

TEST(SitemapNames, NumberBeforeTheXmlEnding) {
  struct Case {
    const char* output;
    int32_t part;
    const char* name;
  };
  const Case kCases[] = {
      {"sitemap.xml", 1, "sitemap-1.xml"},   {"out/map.XML", 12, "out/map-12.XML"},
      {"sitemap", 2, "sitemap-2"},           {"a.xml/map", 1, "a.xml/map-1"},
      {"dir/.xml", 3, "dir/.xml-3"},         {"map.xml.gz", 1, "map.xml.gz-1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(sitemapfilename(c.output, c.part), c.name);
  }
}

}  // namespace
