// The main sequence of a run.
#include "driver/run.h"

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
  parseoptions(argc, argv);
  FileList list;
  preparebuiltinpage(list);
  if (settings.tostdout) {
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
