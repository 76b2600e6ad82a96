// Custom list style file: four lines read as bytes into a CustomStyle.
#include "output/stylefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/formatted.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

constexpr size_t kFieldBytes = 254;
constexpr int kFields = 4;
// Four fields of 254 bytes, each perhaps followed by its newline: nothing beyond is ever used.
constexpr size_t kMostUsed = kFields * (kFieldBytes + 1);

// Opens name for reading only when it is a regular file; never creates it and never blocks on
// a FIFO. Returns the descriptor or -1.
int openregular(const char* name) {
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads up to size bytes; returns how many were read (fewer only at the end or on an error).
size_t readupto(int fd, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void fillfields(const char* data, size_t size, CustomStyle& custom) {
  size_t pos = 0;
  bool ended = false;
  for (int field = 0; field < kFields; ++field) {
    char* out = custom.fields[field];
    size_t n = 0;
    while (!ended && n < kFieldBytes) {
      if (pos == size) {
        ended = true;
        break;
      }
      char c = data[pos++];
      if (c == '\n') break;
      out[n++] = c;
    }
    out[n] = '\0';
  }
}

}  // namespace

void loadliststyle(const char* filename, bool verbose, CustomStyle& custom) {
  int fd = openregular(filename);
  if (fd < 0) {
    reportline(formatted("could not open file %s\n", messagetext(filename).c_str()));
    reportline("defaulting to standard liststyle\n");
    const ListStyle& standard = kBuiltinStyles[0];
    const char* texts[kFields] = {standard.listopen, standard.listclose, standard.itemopen,
                                  standard.itemclose};
    for (int field = 0; field < kFields; ++field) {
      std::snprintf(custom.fields[field], kCustomFieldSize, "%s", texts[field]);
    }
  } else {
    char data[kMostUsed];
    size_t size = readupto(fd, data, sizeof data);
    close(fd);
    fillfields(data, size, custom);
    if (verbose) {
      reportline(
          formatted("Loaded Custom Liststyle from file %s:\n", messagetext(filename).c_str()));
    }
  }
  if (verbose) {
    reportline(
        formatted("\tlist open  tag = \"%s\"\n\tlist close tag = \"%s\"\n"
                  "\titem open  tag = \"%s\"\n\titem close tag = \"%s\"\n",
                  messagetext(custom.fields[0]).c_str(), messagetext(custom.fields[1]).c_str(),
                  messagetext(custom.fields[2]).c_str(), messagetext(custom.fields[3]).c_str()));
  }
}

}  // namespace brindlemap
