// TemplateFile: opening and reading the template, copying its text and finding its tags.
#include "output/templatefile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/formatted.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

TemplateFile::TemplateFile(const char* filename, bool verbose)
    : name(filename), verbose_(verbose) {}

TemplateFile::~TemplateFile() {
  close();
  tag.tagtype = TagKind::kNoTag;
}

bool TemplateFile::open() {
  if (verbose_) {
    reportline(formatted("TemplateFile::open() === opening template file %s\n",
                             messagetext(name.text).c_str()));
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
    reportline(formatted("%s: %s\n", messagepath(name.text).c_str(), std::strerror(error)));
    tag.tagtype = TagKind::kNoTag;
    return false;
  }
  fd_ = fd;
  pos_ = len_ = 0;
  tag.tagtype = TagKind::kTemplateOpened;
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
    if (n < 0) {
      reportline(formatted("%s: %s\n", messagetext(name.text).c_str(), std::strerror(errno)));
    }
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

TagKind TemplateFile::nexttag(FILE* page) {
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
    if (beginsinsert(span, n) && parsetag(span + 7, tag, verbose_, customstyle, name.text)) {
      return tag.tagtype;
    }
    std::fputc('<', page);
    std::fwrite(span, 1, n, page);
    if (closed) std::fputc('>', page);
  }
  close();
  tag.tagtype = TagKind::kNoTag;
  return TagKind::kNoTag;
}

}  // namespace brindlemap
