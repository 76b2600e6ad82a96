// PageFile: writes the page under a locked temporary name and puts it in place of the output.
#pragma once

#include <cstdio>
#include <string>

namespace brindlemap {

// One page file per process. The temporary file ".~tmpfile~" lives in the output's directory, is
// never opened through a symbolic link, and is locked while this run writes it: a second run
// aiming at the same output finds the lock and stops. Until commit() succeeds, the destructor
// (so a run that returns early) and the ending signals SIGINT, SIGTERM and SIGHUP remove the
// temporary file. The signal handler's record of that file is process-wide, as a handler can
// reach nothing else: hence one page file per process.
class PageFile {
 public:
  PageFile() = default;
  ~PageFile();  // abandon() unless committed
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // Creates or takes over the temporary file for outputname. Returns 0, or -1 after reporting on
  // standard error (progname names the program in the report).
  int open(const char* outputname, const char* progname);

  // The stream to write the page to; valid between open() and commit().
  FILE* stream() const { return stream_; }

  // Makes the written page durable and moves it to the output name, keeping the previous output
  // under the output name + ".bak". With consent an existing output is replaced; without it, a
  // file found at the output name is never replaced. Returns 0 when the page reached the output
  // name, 1 after reporting why it did not (the temporary file is then removed, unless the page
  // is complete, in which case it is left there and named in the report).
  int commit(bool consent);

  // Removes the temporary file and closes the stream; nothing happens when none is held.
  void abandon();

  // The temporary file's name for outputname: ".~tmpfile~" in outputname's directory.
  static std::string tempname(const char* outputname);

 private:
  int fd_ = -1;
  FILE* stream_ = nullptr;
  int writeerror_ = 0;  // errno of the first failed write, 0 when none failed
  std::string outputname_;
  std::string tempname_;
  std::string progname_;

  static ssize_t cookiewrite(void* cookie, const char* data, size_t size);
};

}  // namespace brindlemap
