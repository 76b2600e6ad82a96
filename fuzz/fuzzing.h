// Helpers shared by the fuzz targets: muted console streams, a scratch file, a failure report.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

// Points the stdio streams stdout and stderr at /dev/null while it lives, so the chatter of the
// code under test (messages, spinner, usage text) stays out of the fuzzer's log. Only the FILE
// pointers change: file descriptors 1 and 2 stay as they are, so sanitizer reports (written to
// fd 2) and libFuzzer's own output (through the stream it took at start-up) still show.
class MutedConsole {
 public:
  MutedConsole() : out_(stdout), err_(stderr) {
    stdout = sink();
    stderr = sink();
  }
  ~MutedConsole() {
    std::fflush(stdout);
    std::fflush(stderr);
    stdout = out_;
    stderr = err_;
  }
  MutedConsole(const MutedConsole&) = delete;
  MutedConsole& operator=(const MutedConsole&) = delete;

 private:
  static FILE* sink() {
    static FILE* devnull = std::fopen("/dev/null", "w");
    if (devnull == nullptr) std::abort();
    return devnull;
  }
  FILE* out_;
  FILE* err_;
};

// A file of this process's own in the system's temporary directory, rewritten for every input
// and removed at exit.
class ScratchFile {
 public:
  explicit ScratchFile(const char* tag) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : P_tmpdir) + "/brindlemap-fuzz-" +
            tag + "-XXXXXX";
    int fd = mkstemp(path_.data());
    if (fd < 0) std::abort();
    close(fd);
  }
  ~ScratchFile() { unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the file's content with size bytes of data.
  void write(const unsigned char* data, size_t size) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
      std::abort();
    }
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Splits data at NUL bytes into at most limit texts (the last one keeps the rest, cut at its
// first NUL), so every piece is a terminated text as the code under test expects.
inline std::vector<std::string> splitnul(const unsigned char* data, size_t size, size_t limit) {
  std::vector<std::string> pieces;
  std::string current;
  for (size_t i = 0; i < size && pieces.size() < limit; ++i) {
    if (data[i] == '\0') {
      pieces.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (pieces.size() < limit) pieces.push_back(current);
  return pieces;
}

// Reports a broken invariant with what was expected and what was found, straight to file
// descriptor 2 (the stderr stream may be muted), then aborts so that libFuzzer saves the input.
[[noreturn]] inline void fail(const char* what, const std::string& want, const std::string& got) {
  auto printable = [](const std::string& bytes) {
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
      if (c >= 32 && c < 127) {
        out.push_back(static_cast<char>(c));
      } else {
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
      }
    }
    return out;
  };
  std::string report = std::string("invariant broken: ") + what + "\n  want: " + printable(want) +
                       "\n  got:  " + printable(got) + "\n";
  if (::write(2, report.data(), report.size()) < 0) std::abort();
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what, "", "");
}

}  // namespace fuzzing
