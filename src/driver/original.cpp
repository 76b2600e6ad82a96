// Original pages: the generator test, and name.orig made without ever replacing one.
#include "driver/original.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "collect/metascan.h"
#include "driver/backup.h"
#include "driver/filecopy.h"
#include "driver/tempnames.h"
#include "text/identity.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

bool namesprogram(const char* content) {
  for (const char* p = content; *p != '\0'; ++p) {
    if (strncasecmp(p, kProgramName, sizeof kProgramName - 1) == 0) return true;
  }
  return false;
}

// The marks the listings carry instead of a meta generator tag, each naming the program: the
// JSON generator field, Atom's generator element, the comment at the top of a sitemap.
const std::string* listingmarks() {
  static const std::string marks[] = {
      std::string("\"generator\": \"") + kProgramName + " ",
      std::string(">") + kProgramName + "</generator>",
      BRINDLEMAP_SITEMAP_MARK,
  };
  return marks;
}

constexpr size_t kListingMarks = 3;

// How far into a file a listing's mark is looked for: each format writes it in its first lines.
constexpr size_t kMarkWindow = 65536;

bool samebytes(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  char x[65536], y[65536];
  for (;;) {
    ssize_t n = read(a, x, sizeof x);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    size_t got = 0;
    while (got < size_t(n)) {
      ssize_t m = read(b, y + got, size_t(n) - got);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) return false;
      got += size_t(m);
    }
    if (std::memcmp(x, y, size_t(n)) != 0) return false;
    if (n == 0) return true;
  }
}

// Whether the regular files a and b in dirfd hold the same bytes.
bool samecontent(int dirfd, const char* a, const char* b) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fa = openat(dirfd, a, flags);
  int fb = fa < 0 ? -1 : openat(dirfd, b, flags);
  const bool same = fa >= 0 && fb >= 0 && samebytes(fa, fb);
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

}  // namespace

bool handwritten(const char* name, MetaScanner& scanner) {
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return handwritten(AT_FDCWD, name, scanner);
}

bool handwritten(int dirfd, const char* name, MetaScanner& scanner) {
  struct stat st;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link here is the end of a chain the caller followed already (the single page) or refused.
  if (S_ISLNK(st.st_mode) && fstatat(dirfd, name, &st, 0) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  // A page whose origin cannot be read is not taken for ours: it is kept like one by hand.
  const int fd = openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  std::string head(kMarkWindow, '\0');
  size_t got = 0;
  bool failed = false;
  while (got < head.size()) {
    ssize_t n = read(fd, &head[got], head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  if (failed) return true;
  head.resize(got);
  const std::string* marks = listingmarks();
  for (size_t k = 0; k < kListingMarks; ++k) {
    if (head.find(marks[k]) != std::string::npos) return false;
  }
  Status status;
  bool busy = false;
  const MetaInfo* info = scanner.scanfileat(dirfd, name, name, status, &busy);
  if (info == nullptr) return true;
  bool ours = false;
  for (int32_t i = 0; i < info->count && !ours; ++i) {
    ours = metanameequals(info->pairs[i]->name, "generator") &&
           namesprogram(info->pairs[i]->content);
  }
  return !ours;
}

std::string originalname(const std::string& name) {
  return name + ".orig";
}

Status keeporiginal(int dirfd, const std::string& name, const std::string& shown,
                    MetaScanner& scanner, bool tell, bool& worthkeeping) {
  worthkeeping = false;
  const Status failed = Status::failure(Failure::kOutput, "");
  if (!handwritten(dirfd, name.c_str(), scanner)) return Status{};
  const std::string orig = originalname(name);
  const std::string origshown = originalname(shown);
  auto taken = [&]() {
    reportformat("%s was not written by %s and %s holds something else: both left as they are "
                 "(move one of them away and run again)\n",
                 messagepath(shown).c_str(), kProgramName, messagepath(origshown).c_str());
    return failed;
  };
  struct stat st;
  if (fstatat(dirfd, orig.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Kept by an earlier run: never replaced, and the page goes only when it is what was kept.
    if (S_ISREG(st.st_mode) && samecontent(dirfd, name.c_str(), orig.c_str())) return Status{};
    return taken();
  }
  // linkat() never replaces an existing name, so a race with another run costs nothing.
  if (linkat(dirfd, name.c_str(), dirfd, orig.c_str(), 0) != 0) {
    if (errno == EEXIST) return taken();
    // The copy is made under the staging name, which the next run removes should this one be
    // ended halfway, and only whole does it become the original.
    unlinkat(dirfd, kStagingName, 0);
    bool copied = copyfile(dirfd, name.c_str(), kStagingName);
    if (copied && renamenoreplace(dirfd, kStagingName, orig.c_str()) != 0) {
      const int error = errno;
      unlinkat(dirfd, kStagingName, 0);
      errno = error;
      copied = false;
    }
    if (!copied) {
      if (errno == EEXIST) return taken();
      reportformat("%s: cannot keep the page not written by %s: %s; left as it is\n",
                   messagepath(origshown).c_str(), kProgramName, std::strerror(errno));
      worthkeeping = true;
      return failed;
    }
  }
  if (tell) {
    reportformat("%s was not written by %s: kept as %s\n", messagepath(shown).c_str(),
                 kProgramName, messagepath(origshown).c_str());
  }
  return Status{};
}

}  // namespace brindlemap
