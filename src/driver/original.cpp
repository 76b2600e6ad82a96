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

// Copies from into a new file to (O_EXCL, so an existing one stays); false with errno set.
bool copyfile(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0) {
    close(in);
    return false;
  }
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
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
  if (!ok) unlink(to);
  errno = error;
  return ok;
}

}  // namespace

bool handwritten(const char* name, MetaScanner& scanner) {
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Status status;
  const MetaInfo* info = scanner.scanfile(name, status);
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

int keeporiginal(const std::string& name, MetaScanner& scanner) {
  if (!handwritten(name.c_str(), scanner)) return 0;
  const std::string orig = originalname(name);
  struct stat st;
  if (lstat(orig.c_str(), &st) == 0) return 0;  // kept by an earlier run: never replaced
  // link() never replaces an existing name, so a race with another run costs nothing.
  if (link(name.c_str(), orig.c_str()) != 0 && errno != EEXIST &&
      !copyfile(name.c_str(), orig.c_str()) && errno != EEXIST) {
    std::fprintf(stderr, "%s: cannot keep the page not written by %s: %s; left as it is\n",
                 messagetext(orig).c_str(), kProgramName, std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "%s was not written by %s: kept as %s\n", messagetext(name).c_str(),
               kProgramName, messagetext(orig).c_str());
  return 0;
}

}  // namespace brindlemap
