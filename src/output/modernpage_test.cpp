// Tests for the modern page's data path: the link to the run's feed, and texts written as text.
#include "output/modernpage.h"

#include <gtest/gtest.h>

#include <string>

#include "collect/filelist.h"
#include "memstream.h"
#include "output/listing.h"

using namespace brindlemap;

namespace {

std::string modern(FileList& list, const ModernPageOptions& options) {
  MemStream stream;
  EXPECT_TRUE(writemodernpage(makelisting(list, Selection{}), options, stream.stream()).ok());
  return stream.text();
}

TEST(ModernPage, LinksTheFeedOfTheSameRunOnly) {
  FileList list;
  ModernPageOptions options;
  options.progress.quiet = true;
  EXPECT_EQ(modern(list, options).find("application/atom+xml"), std::string::npos);
  options.feedhref = "feed%20\"x\".atom";
  const std::string page = modern(list, options);
  EXPECT_NE(page.find("<title>Hypertext File Index</title>\n"
                      "<link rel=\"alternate\" type=\"application/atom+xml\" "
                      "href=\"feed%20&quot;x&quot;.atom\">\n"),
            std::string::npos);
}

TEST(ModernPage, TitlesAndDescriptionsAreText) {
  FileList list;
  FileEntry& e = list.add();
  e.filename = "a.html";
  e.title = "Script <script>x</script> &amp; co";
  e.description = "see |_this_| <b>";
  e.document.shown = "Script <script>x</script> & co";
  e.document.summary = "see |_this_| <b>";
  e.document.summarysource = SummarySource::kDescription;
  // A summary from the body is plain text: no marks, nothing left out.
  FileEntry& f = list.add();
  f.filename = "b.html";
  f.document.shown = "B";
  f.document.summary = "a *b* |c| & <d>";
  f.document.summarysource = SummarySource::kText;
  ModernPageOptions options;
  options.progress.quiet = true;
  const std::string page = modern(list, options);
  EXPECT_NE(page.find("<a href=\"a.html\">Script &lt;script&gt;x&lt;/script&gt; &amp; co</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"desc\">see <em>this</em> &lt;b&gt;</td>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"desc\">a *b* |c| &amp; &lt;d&gt;</td>"), std::string::npos);
}

TEST(ModernPage, SharedPrefixAndSuffixFoldedAndRedirectsCounted) {
  FileList list;
  for (const char* title : {"libstdc++: vector - Reference", "libstdc++: map - Reference"}) {
    FileEntry& e = list.add();
    e.filename = title;
    e.document.shown = title;
  }
  FileEntry& moved = list.add();
  moved.filename = "moved.html";
  moved.document.redirect = "elsewhere.html";
  Selection selection;
  selection.dropredirects = true;
  ModernPageOptions options;
  options.progress.quiet = true;
  MemStream stream;
  EXPECT_TRUE(writemodernpage(makelisting(list, selection), options, stream.stream()).ok());
  const std::string page = stream.text();
  EXPECT_NE(page.find("<p class=\"suffix\">libstdc++</p>\n<p class=\"suffix\">Reference</p>"),
            std::string::npos);
  EXPECT_NE(page.find(">vector</a>"), std::string::npos);
  EXPECT_NE(page.find("title=\"libstdc++: map - Reference\">map</a>"), std::string::npos);
  EXPECT_EQ(page.find("moved.html"), std::string::npos);
  EXPECT_NE(page.find("1 redirect page not listed"), std::string::npos);
}

}  // namespace
