// Tests for the JSON listing: the whole object for an empty and an awkward list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "collect/filelist.h"
#include "memstream.h"
#include "output/writer.h"
#include "text/identity.h"

using namespace brindlemap;

namespace {

std::string json(FileList& list, const PageRequest& request) {
  MemStream stream;
  EXPECT_TRUE(writejson(list, request, stream.stream()).ok());
  return stream.text();
}

TEST(JsonWriter, EmptyListing) {
  FileList list;
  PageRequest request;
  request.directory = "docs/\"new\"";
  EXPECT_EQ(json(list, request),
            "{\n  \"generator\": \"brindlemap version " BRINDLEMAP_VERSION "\",\n  \"generated\": null,\n"
            "  \"directory\": \"docs/\\\"new\\\"\",\n  \"documents\": []\n}\n");
  request.credits.generated = 86400;
  request.credits.showdate = true;
  EXPECT_NE(json(list, request).find("\"generated\": \"1970-01-02T00:00:00Z\","),
            std::string::npos);
}

TEST(JsonWriter, EveryFieldOfEveryListedDocument) {
  FileList list;
  FileEntry& a = list.add();
  a.filename = "a \"b\"\\\xff.html";
  a.title = "T\x01\xc3\xa9\xe2\x80\xa8";
  a.description = "<d> & e";
  a.category = "c";
  a.author = "\xed\xa0\x80";  // an encoded surrogate is no UTF-8
  a.date = "1/2/2003";
  a.size = 12345678901;
  a.mtime = {1700000000, 999999999};
  list.add().filename = "index.html";  // the old output
  list.add().filename = "untitled.html";
  PageRequest request;
  EXPECT_EQ(json(list, request),
            "{\n  \"generator\": \"brindlemap version " BRINDLEMAP_VERSION "\",\n  \"generated\": null,\n"
            "  \"directory\": \".\",\n  \"documents\": [\n"
            "    {\"file\": \"a \\\"b\\\"\\\\\xef\xbf\xbd.html\", "
            "\"href\": \"a%20%22b%22%5C%FF.html\", \"title\": \"T\\u0001\xc3\xa9\\u2028\", "
            "\"description\": \"<d> & e\", \"category\": \"c\", "
            "\"author\": \"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\", \"date\": \"1/2/2003\", "
            "\"size\": 12345678901, \"mtime\": \"2023-11-14T22:13:20Z\"},\n"
            "    {\"file\": \"untitled.html\", \"href\": \"untitled.html\", \"title\": null, "
            "\"description\": \"\", \"category\": \"\", \"author\": \"\", \"date\": \"\", "
            "\"size\": 0, \"mtime\": null}\n"
            "  ]\n}\n");
}

}  // namespace
