// Tests for the search index: the script it writes, awkward texts included.
#include "output/searchindex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace brindlemap;

namespace {

std::string written(const SearchIndex& index) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  index.write(out);
  // The buffer and its size are only certain to be current after a flush or close, so the stream
  // is closed before they are read. The block then belongs to the caller.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(SearchIndex, ScriptWithFoldersAndDocuments) {
  SearchIndex index;
  // An empty index is still a complete call, with an empty line where the documents would be.
  EXPECT_EQ(written(index), std::string(kSearchIndexMark) +
                                "brindlemapSearchIndex({\"folders\":[],\n\"documents\":[\n\n]});\n");
  const size_t start = index.addfolder("");
  const size_t sub = index.addfolder("std/col \"x\"");
  index.add(start, "a%20b.html", "A & B", "");
  // The byte \xff is not UTF-8 and comes out as U+FFFD. U+2028 must come out as an escape, since
  // older JavaScript ends a line at it inside a string.
  index.add(sub, "std/col%20%22x%22/c.html", "</script> \"q\" \\ \xff", "line\nend\u2028");
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(written(index),
            std::string(kSearchIndexMark) +
                "brindlemapSearchIndex({\"folders\":[\"\",\"std/col \\\"x\\\"\"],\n\"documents\":[\n"
                "[0,\"a%20b.html\",\"A & B\",\"\"],\n"
                "[1,\"std/col%20%22x%22/c.html\",\"</script> \\\"q\\\" \\\\ \ufffd\","
                "\"line\\nend\\u2028\"]\n]});\n");
}

}  // namespace
