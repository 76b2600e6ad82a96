// Tests for the JSON listing: the whole object for an empty and an awkward list.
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

std::string json(FileList& list, const JsonOptions& options, const char* directory = ".") {
  Selection selection;
  selection.plaintext = true;
  Listing listing = makelisting(list, selection);
  listing.directory = directory;
  MemStream stream;
  EXPECT_TRUE(writejson(listing, options, stream.stream()).ok());
  return stream.text();
}

TEST(JsonWriter, EmptyListing) {
  FileList list;
  JsonOptions options;
  EXPECT_EQ(json(list, options, "docs/\"new\""),
            "{\n  \"generator\": \"brindlemap version " BRINDLEMAP_VERSION "\",\n  \"generated\": null,\n"
            "  \"directory\": \"docs/\\\"new\\\"\",\n  \"documents\": []\n}\n");
  options.generated = 86400;
  options.showdate = true;
  EXPECT_NE(json(list, options, "docs/\"new\"").find("\"generated\": \"1970-01-02T00:00:00Z\","),
            std::string::npos);
}

TEST(JsonWriter, EveryFieldOfEveryListedDocument) {
  FileList list;
  FileEntry& a = list.add();
  a.filename = "a \"b\"\\\xff.html";
  a.title = "T\x01\xc3\xa9\xe2\x80\xa8 &lt;<b>b</b>";
  a.description = "<d> & e";
  a.inode = 7;
  a.category = "c";
  a.author = "\xed\xa0\x80";  // an encoded surrogate is no UTF-8
  a.date = "1/2/2003";
  a.size = 12345678901;
  a.mtime = {1700000000, 999999999};
  // What the reader understood (collect/document.h): the shown title and the summary.
  a.document.shown = "T\xc3\xa9 <b";
  a.document.summary = "<d> & e";
  a.document.summarysource = SummarySource::kDescription;
  list.add().filename = "index.html";  // the old output
  FileEntry& moved = list.add();  // a redirect page
  moved.filename = "old.html";
  moved.document.shown = "Redirection";
  moved.document.summary = "Moved to new.";
  moved.document.summarysource = SummarySource::kText;
  moved.document.redirect = "new.html";
  list.add().filename = "untitled.html";  // not read: no time
  FileEntry& epoch = list.add();  // read, and changed in the first second of 1970
  epoch.filename = "epoch.html";
  epoch.inode = 8;
  JsonOptions options;
  EXPECT_EQ(json(list, options),
            "{\n  \"generator\": \"brindlemap version " BRINDLEMAP_VERSION "\",\n  \"generated\": null,\n"
            "  \"directory\": \".\",\n  \"documents\": [\n"
            "    {\"file\": \"a \\\"b\\\"\\\\\xef\xbf\xbd.html\", "
            "\"href\": \"a%20%22b%22%5C%FF.html\", \"title\": \"T\xc3\xa9 <b\", "
            "\"title_html\": \"T\\u0001\xc3\xa9\\u2028 &lt;<b>b</b>\", "
            "\"description\": \"<d> & e\", \"description_source\": \"description\", "
            "\"description_html\": \"<d> & e\", \"category\": \"c\", "
            "\"author\": \"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\", \"date\": \"1/2/2003\", "
            "\"size\": 12345678901, \"mtime\": \"2023-11-14T22:13:20Z\"},\n"
            "    {\"file\": \"old.html\", \"href\": \"old.html\", \"title\": \"Redirection\", "
            "\"title_html\": null, \"description\": \"Moved to new.\", "
            "\"description_source\": \"text\", \"description_html\": \"\", "
            "\"redirect_to\": \"new.html\", \"category\": \"\", \"author\": \"\", \"date\": \"\", "
            "\"size\": 0, \"mtime\": null},\n"
            "    {\"file\": \"untitled.html\", \"href\": \"untitled.html\", "
            "\"title\": \"untitled.html\", \"title_html\": null, \"description\": \"\", "
            "\"description_source\": null, \"description_html\": \"\", "
            "\"category\": \"\", \"author\": \"\", \"date\": \"\", \"size\": 0, \"mtime\": null},\n"
            "    {\"file\": \"epoch.html\", \"href\": \"epoch.html\", \"title\": \"epoch.html\", "
            "\"title_html\": null, \"description\": \"\", \"description_source\": null, "
            "\"description_html\": \"\", "
            "\"category\": \"\", \"author\": \"\", \"date\": \"\", \"size\": 0, "
            "\"mtime\": \"1970-01-01T00:00:00Z\"}\n"
            "  ]\n}\n");
}

}  // namespace
