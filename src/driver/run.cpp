// The main sequence of a run.
#include "driver/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "collect/filelist.h"
#include "driver/confirm.h"
#include "driver/options.h"
#include "driver/pagefile.h"
#include "driver/settings.h"

namespace {

// The built-in page takes its order and filter from the command line; a template's list tags
// choose their own.
void preparebuiltinpage(FileList& list) {
  if (settings.usetemplate) return;
  if (settings.sortpage) list.sortentries(settings.sortkey, settings.sortdir);
  if (!settings.filtertext.empty()) {
    list.setfilter(settings.filterkey, settings.filtertext.text, settings.filterexcl != 0);
  }
}

// A standard stream that the caller closed is opened on /dev/null. Otherwise the first file
// the run opens would take its number: the page file could become standard error and receive
// the spinner, or a document standard input and answer the overwrite question.
void openstandardstreams() {
  // Going upwards, the lowest free number is always the one being filled.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
  }
}

int writetostdout(FileList& list) {
  list.writepage(stdout);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    std::fprintf(stderr, "standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int runmain(int argc, char** argv) {
  openstandardstreams();
  parseoptions(argc, argv);
  FileList list;
  preparebuiltinpage(list);
  // The name of standard output is standard output itself, not a file there to be replaced.
  if (settings.tostdout || std::strcmp(settings.outputname.text, "/dev/stdout") == 0) {
    int status = writetostdout(list);
    list.clear();
    return status;
  }
  if (confirmoverwrite(settings.outputname) != 0) return 1;

  PageFile page;
  if (page.open(settings.outputname.text, argv[0]) != 0) return 1;
  list.writepage(page.stream());
  int status = page.commit(settings.overwrite != 0);
  list.clear();
  return status;
}
