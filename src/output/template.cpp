// Templates: the template reader, the insert-tag parser and the page written from a template.
#include "output/template.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "driver/settings.h"
#include "output/stylefile.h"
#include "output/tagargs.h"

namespace {

constexpr size_t kMaxArgs = 9;

bool isseparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The keyword and at most nine arguments of a tag text.
std::vector<std::string> splitwords(const char* text) {
  std::vector<std::string> words;
  const char* p = text;
  while (words.size() < kMaxArgs + 1) {
    while (*p != '\0' && isseparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !isseparator(*p)) ++p;
    words.emplace_back(start, p);
  }
  return words;
}

bool startswith(const std::string& word, const char* prefix) {
  return strncasecmp(word.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool is(const std::string& word, const char* name) {
  return strcasecmp(word.c_str(), name) == 0;
}

int32_t sortkeynamed(const SString& name) {
  static const char* const kNames[] = {"Filename", "title", "description",
                                       "category", "Date",  "Author"};
  for (int32_t key = 0; key < 6; ++key) {
    if (strcasecmp(name.text, kNames[key]) == 0) return key;
  }
  return 0;
}

// One list-tag argument; the first rule that takes it wins.
void applylistarg(const std::string& arg, TemplateTag& tag) {
  if (is(arg, "meta")) {
    tag.meta = 1;
  } else if (is(arg, "numbered")) {
    tag.liststyle = 1;
  } else if (is(arg, "unnumbered")) {
    tag.liststyle = 0;
  } else if (is(arg, "other") || is(arg, "paragraph")) {
    tag.liststyle = 2;
  } else if (is(arg, "newlist")) {
    tag.liststyle = 3;
  } else if (startswith(arg, "liststyle=")) {
    tag.liststyle = 4;
    loadliststyle(argvalue(arg.c_str()).text);
  } else if (is(arg, "sortreverse")) {
    tag.sortdir = 1;
  } else if (arg.find("sortby") != std::string::npos) {
    tag.sortkey = sortkeynamed(argvalue(arg.c_str()));
  } else {
    int32_t key = 0;
    SString value;
    bool exclude = false;
    if (parsefilter(arg.c_str(), key, value, exclude)) {
      tag.filterkey = key;
      tag.filtertext = value;
      tag.filterexcl = exclude ? 1 : 0;
    }
  }
}

void tracetag(const TemplateTag& tag) {
  std::fprintf(stderr, "\ttagtype = %d\n", static_cast<int>(tag.tagtype));
  if (tag.tagtype == kListTag) {
    std::fprintf(stderr,
                 "\t\tliststyle  = %d\n\t\tsortkey    = %d\n\t\tsortdir    = %d\n"
                 "\t\tfilterkey  = %d\n\t\tfiltertext = %s\n\t\tfilterexcl = %d\n",
                 static_cast<int>(tag.liststyle), static_cast<int>(tag.sortkey),
                 static_cast<int>(tag.sortdir), static_cast<int>(tag.filterkey),
                 tag.filtertext.text, tag.filterexcl);
  } else if (tag.tagtype == kCreditsTag) {
    std::fprintf(stderr, "\t\tshowdate = %d\n\t\tshowurl  = %d\n", tag.showdate, tag.showurl);
  }
}

}  // namespace

bool parsetag(const char* text, TemplateTag& tag) {
  std::vector<std::string> words = splitwords(text);
  if (!words.empty() && is(words[0], "credits")) {
    if (settings.verbose) std::fputs("\tcredits tag found\n", stderr);
    tag.tagtype = kCreditsTag;
    tag.showdate = 0;
    tag.showurl = 0;
    for (size_t i = 1; i < words.size(); ++i) {
      if (is(words[i], "showdate")) {
        tag.showdate = 1;
      } else if (is(words[i], "showurl")) {
        tag.showurl = 1;
      } else {
        std::fprintf(stderr, "strange tag arg: \"%s\"\n", words[i].c_str());
      }
    }
  } else if (!words.empty() && is(words[0], "list")) {
    if (settings.verbose) std::fputs("\tlist tag found\n", stderr);
    tag.tagtype = kListTag;
    tag.meta = 0;
    tag.liststyle = 0;
    tag.sortkey = 0;
    tag.sortdir = 0;
    tag.filterkey = 0;
    tag.filtertext = "";
    tag.filterexcl = 0;
    for (size_t i = 1; i < words.size(); ++i) applylistarg(words[i], tag);
  } else {
    std::fputs("\tnot a template Tag!\n", stderr);
    tag.tagtype = kNoTag;
  }
  if (settings.verbose) tracetag(tag);
  return tag.tagtype != kNoTag;
}

TemplateFile::TemplateFile(const char* filename) : name(filename) {
  if (!open()) {
    std::fprintf(stderr, "could not open Template File %s!!\n\n", name.text);
    std::fflush(stderr);
    // The page file's exit handler removes a temporary page that was begun.
    std::exit(1);
  }
}

TemplateFile::~TemplateFile() {
  close();
  tag.tagtype = kNoTag;
}

bool TemplateFile::open() {
  if (settings.verbose) {
    std::fprintf(stderr, "TemplateFile::open() === opening template file %s\n", name.text);
  }
  close();
  // O_NONBLOCK: a FIFO must not hold the run up; it is refused below like every other file
  // that is not a regular one.
  int fd = ::open(name.text, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) != 0) error = errno;
  if (fd >= 0 && error == 0 && !S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "%s: %s\n", name.text, std::strerror(error));
    tag.tagtype = kNoTag;
    return false;
  }
  fd_ = fd;
  pos_ = len_ = 0;
  tag.tagtype = kTemplateOpened;
  return true;
}

void TemplateFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = len_ = 0;
}

bool TemplateFile::fill() {
  if (fd_ < 0) return false;
  for (;;) {
    ssize_t n = read(fd_, buf_, sizeof buf_);
    if (n > 0) {
      pos_ = 0;
      len_ = static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the template like its end does, but not silently.
    if (n < 0) std::fprintf(stderr, "%s: %s\n", name.text, std::strerror(errno));
    close();
    return false;
  }
}

int TemplateFile::getbyte() {
  if (pos_ == len_ && !fill()) return EOF;
  return buf_[pos_++];
}

namespace {

bool beginsinsert(const char* text, size_t n) {
  return n >= 7 && strncasecmp(text, "!insert", 7) == 0;
}

}  // namespace

int32_t TemplateFile::nexttag(FILE* page) {
  for (;;) {
    if (pos_ == len_ && !fill()) break;
    // Plain text and closed spans that cannot be insert tags go out unchanged, in one run up to
    // the next '<' that needs a closer look.
    size_t scan = pos_;
    for (;;) {
      const void* lt = std::memchr(buf_ + scan, '<', len_ - scan);
      if (lt == nullptr) {
        scan = len_;
        break;
      }
      size_t at = static_cast<const unsigned char*>(lt) - buf_;
      const char* text = reinterpret_cast<const char*>(buf_ + at + 1);
      const void* gt = std::memchr(text, '>', std::min(len_ - at - 1, kMaxSpan));
      if (gt == nullptr || beginsinsert(text, static_cast<const char*>(gt) - text)) {
        scan = at;
        break;
      }
      scan = static_cast<const unsigned char*>(gt) - buf_ + 1;
    }
    std::fwrite(buf_ + pos_, 1, scan - pos_, page);
    pos_ = scan;
    if (pos_ == len_) continue;

    // A span that may be an insert tag, or one that reaches past the buffer or the span limit.
    ++pos_;  // the '<'
    char span[kMaxSpan + 1];
    size_t n = 0;
    bool closed = false;
    while (n < kMaxSpan) {
      int c = getbyte();
      if (c == EOF) break;
      if (c == '>') {
        closed = true;
        break;
      }
      span[n++] = static_cast<char>(c);
    }
    span[n] = '\0';
    if (beginsinsert(span, n) && parsetag(span + 7, tag)) return tag.tagtype;
    std::fputc('<', page);
    std::fwrite(span, 1, n, page);
    if (closed) std::fputc('>', page);
  }
  close();
  tag.tagtype = kNoTag;
  return kNoTag;
}

void FileList::writetemplate(FILE* page) {
  TemplateFile file(settings.templatename.text);
  while (file.tag.tagtype != kNoTag) {
    const TemplateTag& tag = file.tag;
    switch (file.nexttag(page)) {
      case kListTag:
        if (settings.verbose) std::fputs("list goes here...\n", stderr);
        settings.usemeta = tag.meta;
        setliststyle(tag.liststyle);
        sortentries(tag.sortkey, tag.sortdir);
        if (!tag.filtertext.empty()) {
          setfilter(tag.filterkey, tag.filtertext.text, tag.filterexcl != 0);
        }
        writelist(page);
        break;
      case kCreditsTag:
        if (settings.verbose) std::fputs("credits go here.\n", stderr);
        settings.showdate = tag.showdate;
        settings.showurl = tag.showurl;
        writecredits(page);
        break;
      default:
        if (settings.verbose) std::fputs("no more template tags...\n", stderr);
        break;
    }
  }
}
