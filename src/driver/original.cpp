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
#include "text/identity.h"
#include "text/messagetext.h"

namespace brindlemap {

namespace {

bool namesprogram(const char* content) {
  for (const char* p = content; *p != '\0'; ++p) {
    if (strncasecmp(p, kProgramName, sizeof kProgramName - 1) == 0) return true;
  }
  return false;
}

// Copies from into a new file to, both in dirfd (O_EXCL, so an existing one stays); false with
// errno set.
bool copyfile(int dirfd, const char* from, const char* to) {
  int in = openat(dirfd, from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0) {
    close(in);
    return false;
  }
  int out = openat(dirfd, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 07777);
  if (out < 0) {
    int error = errno;
    close(in);
    errno = error;
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  int error = errno;
  if (fsync(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  close(out);
  close(in);
  if (!ok) unlinkat(dirfd, to, 0);
  errno = error;
  return ok;
}

}  // namespace

bool handwritten(const char* name, MetaScanner& scanner) {
  return handwritten(AT_FDCWD, name, scanner);
}

bool handwritten(int dirfd, const char* name, MetaScanner& scanner) {
  struct stat st;
  if (fstatat(dirfd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
  Status status;
  const MetaInfo* info = scanner.scanfileat(dirfd, name, name, status, nullptr);
  if (info == nullptr) return false;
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

int keeporiginal(int dirfd, const std::string& name, const std::string& shown,
                 MetaScanner& scanner) {
  if (!handwritten(dirfd, name.c_str(), scanner)) return 0;
  const std::string orig = originalname(name);
  const std::string origshown = originalname(shown);
  struct stat st;
  if (fstatat(dirfd, orig.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
  // linkat() never replaces an existing name, so a race with another run costs nothing.
  if (linkat(dirfd, name.c_str(), dirfd, orig.c_str(), 0) != 0 && errno != EEXIST &&
      !copyfile(dirfd, name.c_str(), orig.c_str()) && errno != EEXIST) {
    std::fprintf(stderr, "%s: cannot keep the page not written by %s: %s; left as it is\n",
                 messagetext(origshown).c_str(), kProgramName, std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "%s was not written by %s: kept as %s\n", messagetext(shown).c_str(),
               kProgramName, messagetext(origshown).c_str());
  return 0;
}

}  // namespace brindlemap
