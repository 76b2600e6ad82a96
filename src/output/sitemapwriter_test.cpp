// Tests for the sitemap: the whole file, the site's index pages, the numbered files' names and
// places, and the cut at both limits.
#include "output/sitemapwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/identity.h"
#include "collect/filelist.h"
#include "memstream.h"
#include "output/listing.h"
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

  Listing listing() { return makelisting(list, selection); }

  std::string write(const Listing& made) {
    MemStream stream;
    EXPECT_TRUE(writesitemap(made, options, further, stream.stream()).ok());
    return stream.text();
  }

  FileList list;
  Selection selection;
  SitemapOptions options;
  const FurtherFiles* further = nullptr;  // the numbered files the index names
};

TEST_F(SitemapTest, OneFileWithEscapedAbsoluteUrlsAndTheIndexPage) {
  options.baseurl = "https://example.org/a%26b";
  selection.outputname = "sitemap.xml";
  add("it's <new>.html", "03/02/2025", 1700000000);
  add("index.html", "", 1700000000);  // the directory's page: a page of the site
  add("plain.html", "someday", 1700000000);
  add("unread.html");
  add("sitemap.xml");  // the output itself
  const Listing made = listing();
  EXPECT_TRUE(plansitemap(made, options, "sitemap.xml").names.empty());
  EXPECT_EQ(write(made),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- generator: " BRINDLEMAP_NAME " -->\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <url><loc>https://example.org/a%26b/it&apos;s%20%3Cnew%3E.html</loc>"
            "<lastmod>2025-02-03</lastmod></url>\n"
            "  <url><loc>https://example.org/a%26b/index.html</loc>"
            "<lastmod>2023-11-14T22:13:20Z</lastmod></url>\n"
            "  <url><loc>https://example.org/a%26b/plain.html</loc>"
            "<lastmod>2023-11-14T22:13:20Z</lastmod></url>\n"
            "  <url><loc>https://example.org/a%26b/unread.html</loc></url>\n"
            "</urlset>\n");
  // Listed as a document (-I), the index page comes once; filtered out, not at all.
  selection.ignoreold = false;
  selection.outputname.clear();
  EXPECT_EQ(sitepages(listing()).size(), 5u);
  selection.ignoreold = true;
  selection.outputname = "sitemap.xml";
  selection.filter.setfilter(SortKey::kFilename, "i", false);
  EXPECT_EQ(sitepages(listing()).size(), 3u);  // it's, index, plain
}

TEST_F(SitemapTest, NumberedFilesWhereTheyAreWrittenAndTheirIndex) {
  options.baseurl = "https://example.org/";
  for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html"}) add(name);
  const Listing made = listing();
  auto counts = [&](size_t urls, size_t bytes) {
    return plansitemap(made, options, "site.XML", urls, bytes).counts;
  };
  // Too many URLs for one file of two: three files, filled in list order.
  EXPECT_EQ(counts(2, kSitemapMaxBytes), (std::vector<size_t>{2, 2, 1}));
  // Each URL line is 51 bytes and the urlset's frame (with the generator comment) 141, so a
  // file of k URLs is 141 + k * 51.
  const size_t frame = 141, line = 51;
  EXPECT_EQ(counts(100, frame + 2 * line), (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(counts(100, frame + 3 * line - 1), (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(counts(100, frame + 3 * line), (std::vector<size_t>{3, 2}));
  EXPECT_EQ(counts(100, frame + 5 * line), (std::vector<size_t>{}));
  EXPECT_EQ(counts(100, frame + 5 * line - 1), (std::vector<size_t>{4, 1}));
  // A URL too long for any file still gets one to itself.
  EXPECT_EQ(counts(100, 10), (std::vector<size_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(counts(5, kSitemapMaxBytes), (std::vector<size_t>{}));

  // The files go beside the output as it is written (a link followed: the driver gives the
  // target), and the index names each by the address of that place.
  const FurtherFiles files = plansitemap(made, options, "maps/site.XML", 2);
  EXPECT_EQ(files.names,
            (std::vector<std::string>{"maps/site-1.XML", "maps/site-2.XML", "maps/site-3.XML"}));
  further = &files;
  options.tostdout = true;
  EXPECT_EQ(checksitemap(options, files).message,
            "the sitemap needs 3 numbered files and an index, which standard output cannot "
            "take; name the output with -o\n");
  options.tostdout = false;
  EXPECT_TRUE(checksitemap(options, files).ok());
  EXPECT_EQ(write(made),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- generator: " BRINDLEMAP_NAME " -->\n"
            "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "  <sitemap><loc>https://example.org/maps/site-1.XML</loc></sitemap>\n"
            "  <sitemap><loc>https://example.org/maps/site-2.XML</loc></sitemap>\n"
            "  <sitemap><loc>https://example.org/maps/site-3.XML</loc></sitemap>\n"
            "</sitemapindex>\n");
  // Every page in exactly one file, in list order.
  std::string all;
  for (size_t k = 0; k < files.names.size(); ++k) {
    MemStream part;
    ASSERT_TRUE(writesitemappart(made, options, files, k, part.stream()).ok());
    all += part.text();
  }
  for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html"}) {
    const std::string loc = std::string("<loc>https://example.org/") + name + "</loc>";
    SCOPED_TRACE(name);
    EXPECT_NE(all.find(loc), std::string::npos);
    EXPECT_EQ(all.find(loc), all.rfind(loc));
  }
  EXPECT_FALSE(writesitemappart(made, options, files, 3, MemStream().stream()).ok());
}

TEST_F(SitemapTest, FiftyThousandUrlsFitOneFile) {
  options.baseurl = "https://example.org/";
  for (int k = 0; k < 50001; ++k) list.add().filename = "x.html";
  (list.begin() + 1)->date = "2024-01-02";
  EXPECT_EQ(plansitemap(listing(), options, "sitemap.xml").counts,
            (std::vector<size_t>{50000, 1}));
  list.remove(&*(list.end() - 1));
  EXPECT_TRUE(plansitemap(listing(), options, "sitemap.xml").names.empty());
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
