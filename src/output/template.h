// Templates: copying a template to the page and parsing its insert tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "text/sstring.h"

// tagtype values: what the latest call of nexttag (or open) left.
inline constexpr int32_t kListTag = 0;
inline constexpr int32_t kCreditsTag = 1;
inline constexpr int32_t kTemplateOpened = 2;
inline constexpr int32_t kNoTag = 3;  // not a tag, or the end of the template

// The longest span text that is read as one piece; the rest of a longer span is plain text.
inline constexpr size_t kMaxSpan = 254;
// How much of the template is read at a time.
inline constexpr size_t kTemplateBuffer = 65536;

// The arguments of the latest insert tag. A list tag resets the list fields, a credits tag its
// two flags; the other group keeps what an earlier tag left.
struct TemplateTag {
  int32_t tagtype = kTemplateOpened;
  int32_t sortkey = 0;           // list: SortKey to sort by
  int32_t sortdir = 0;           // list: 1 descending, 0 ascending
  int32_t filterkey = 0;         // list: SortKey the filter tests (3, 4 or 5), 0 without a filter
  SString filtertext;            // list: the filter value, empty without a filter
  unsigned char filterexcl = 0;  // list: 1 for the "!=" forms and "olderthan="
  int32_t liststyle = 0;         // list: ListStyle number 0 to 4
  unsigned char meta = 0;        // list: link texts from meta descriptions
  unsigned char showdate = 0;    // credits
  unsigned char showurl = 0;     // credits
};

// Parses the text that follows "!insert" in a span into tag (a NUL ends the text). Loads the
// custom list style at once for a "liststyle=" argument. Returns true for a list or credits
// tag; false, with tagtype 3 and "\tnot a template Tag!\n" on standard error, otherwise.
bool parsetag(const char* text, TemplateTag& tag);

// A template being copied to a page, stopping at each insert tag. Owns its file.
class TemplateFile {
 public:
  // Copies name and opens the file. When that fails, reports on standard error and ends the
  // process with status 1.
  explicit TemplateFile(const char* name);
  ~TemplateFile();  // closes the file; tagtype becomes 3
  TemplateFile(const TemplateFile&) = delete;
  TemplateFile& operator=(const TemplateFile&) = delete;

  // Opens the named regular file for reading, never creating it and never blocking. Returns
  // true (tagtype 2), or false (tagtype 3) after the system error report for the name.
  bool open();

  // Copies the template to page up to the next list or credits tag and returns its tagtype
  // (0 or 1) with its arguments in tag; or copies the rest and returns 3 at the end.
  int32_t nexttag(FILE* page);

  TemplateTag tag;
  SString name;

 private:
  void close();
  int getbyte();  // the next byte, or EOF at the end of the template (read errors included)
  bool fill();    // refills the buffer; false at the end

  int fd_ = -1;
  size_t pos_ = 0;
  size_t len_ = 0;
  unsigned char buf_[kTemplateBuffer];
};
