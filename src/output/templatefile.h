// TemplateFile: a template being copied to a page, stopping at each insert tag.
#pragma once

#include <cstddef>
#include <cstdio>

#include "output/liststyle.h"
#include "output/templatetag.h"
#include "text/sstring.h"

namespace brindlemap {

// The longest span text that is read as one piece; the rest of a longer span is plain text.
inline constexpr size_t kMaxSpan = 254;
// How much of the template is read at a time.
inline constexpr size_t kTemplateBuffer = 65536;

// Calling sequence: construct, open(), then nexttag() until it returns kNoTag. Owns its file.
class TemplateFile {
 public:
  // Copies name; opens nothing yet. With verbose, open() and the tags trace on standard error.
  explicit TemplateFile(const char* name, bool verbose = false);
  ~TemplateFile();  // closes the file; tagtype becomes kNoTag
  TemplateFile(const TemplateFile&) = delete;
  TemplateFile& operator=(const TemplateFile&) = delete;

  // Opens the named regular file for reading, never creating it and never blocking. Returns
  // true (tagtype kTemplateOpened), or false (tagtype kNoTag) after the system error report
  // for the name.
  bool open();

  // Copies the template to page up to the next list or credits tag and returns its tagtype
  // with its arguments in tag; or copies the rest and returns kNoTag at the end.
  TagKind nexttag(FILE* page);

  TemplateTag tag;
  SString name;
  // The custom list style: what the caller put here, then what each "liststyle=" argument
  // loads, at the moment its tag is read.
  CustomStyle customstyle;

 private:
  void close();
  int getbyte();  // the next byte, or EOF at the end of the template (read errors included)
  bool fill();    // refills the buffer; false at the end

  bool verbose_ = false;
  int fd_ = -1;
  size_t pos_ = 0;
  size_t len_ = 0;
  unsigned char buf_[kTemplateBuffer];
};

}  // namespace brindlemap
