// Item style files: reading one and filling in its fields for a document.
#include "output/itemstyle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "output/cleantext.h"
#include "text/formatted.h"
#include "text/htmltext.h"
#include "text/humansize.h"
#include "text/isotime.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The most of an item style file that is read: an item's markup, not a document.
constexpr size_t kMostRead = 1 << 20;

std::string field(std::string_view name, const ListedDocument& document,
                  const std::string& link, bool& known) {
  known = true;
  if (name == "link") return link;
  if (name == "href") return document.link;
  if (name == "file") return htmlescaped(document.file());
  // Backtick spans as code, as the modern page shows them.
  if (name == "title") return markcode(htmltext(document.titlehtml()));
  if (name == "description") return markcode(htmltext(document.descriptionhtml()));
  // The description a reader gets whatever the head says (plain text, never markup).
  if (name == "summary") return htmlescaped(document.summary());
  if (name == "category") return htmltext(document.category());
  if (name == "author") return htmltext(document.author());
  if (name == "date") return htmltext(document.date());
  if (name == "size") {
    return humansize(static_cast<uint64_t>(document.size() < 0 ? 0 : document.size()));
  }
  if (name == "mtime") {
    if (document.mtime().tv_sec == 0 && document.mtime().tv_nsec == 0) return "";
    return isotime(document.mtime().tv_sec, 0, TimeZone::local);
  }
  known = false;
  return "";
}

}  // namespace

bool loaditemstyle(const char* filename, bool verbose, std::string& markup) {
  markup.clear();
  // O_NONBLOCK lets the open of a FIFO without a writer return at once. The type is then checked
  // on the descriptor, so the file checked is the one that is read.
  int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) != 0) error = errno;
  if (fd >= 0 && error == 0 && !S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (error != 0) {
    if (fd >= 0) close(fd);
    reportline(formatted("could not open item style file %s: %s\n",
                             messagetext(filename).c_str(), std::strerror(error)));
    return false;
  }
  char buffer[65536];
  // The limit is tested before each read, so the last read can carry markup past kMostRead by less
  // than one buffer.
  while (markup.size() < kMostRead) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    markup.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // The '\n' has to go first to uncover the '\r' before it. Only one line end is taken: "a\r\n"
  // becomes "a", but "a\n\n" keeps one '\n'.
  if (!markup.empty() && markup.back() == '\n') markup.pop_back();
  if (!markup.empty() && markup.back() == '\r') markup.pop_back();
  if (verbose) {
    reportline(formatted("Loaded item style from file %s\n", messagetext(filename).c_str()));
  }
  return true;
}

// One pass from left to right. Values go straight to out and are not scanned again, so a title
// that contains "{date}" shows it literally.
std::string fillitem(std::string_view markup, const ListedDocument& document,
                     const std::string& link) {
  std::string out;
  size_t pos = 0;
  while (pos < markup.size()) {
    const size_t brace = markup.find('{', pos);
    if (brace == std::string::npos) break;
    out.append(markup, pos, brace - pos);
    // Tested before a closing brace is looked for, so "{{link}}" gives "{link}}" and not a filled
    // field.
    if (brace + 1 < markup.size() && markup[brace + 1] == '{') {
      out += '{';
      pos = brace + 2;
      continue;
    }
    const size_t close = markup.find('}', brace + 1);
    bool known = false;
    std::string value;
    if (close != std::string::npos) {
      value = field(markup.substr(brace + 1, close - brace - 1), document, link, known);
    }
    if (known) {
      out += value;
      pos = close + 1;
    } else {
      // Only the brace is copied, and the scan goes on right behind it, so a field further on is
      // still found: "{a {file}" keeps "{a " and fills in the name.
      out += '{';
      pos = brace + 1;
    }
  }
  if (pos < markup.size()) out.append(markup, pos, std::string::npos);
  return out;
}

std::string besidetemplate(const char* templatename, const char* name) {
  if (name[0] == '/' || name[0] == '\0') return name;
  const char* slash = std::strrchr(templatename, '/');
  if (slash == nullptr) return name;
  std::string beside(templatename, static_cast<size_t>(slash - templatename) + 1);
  beside += name;
  struct stat st;
  // A directory or other non-regular file of that name does not count, and the name is returned as
  // given.
  if (stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return beside;
  return name;
}

}  // namespace brindlemap
