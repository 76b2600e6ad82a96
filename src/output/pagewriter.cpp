// Built-in page writer (placeholder until the output issue lands).
#include "output/pagewriter.h"

#include "collect/filelist.h"
#include "driver/settings.h"

const char* datestamp() {
  return "Thu Jan  1 00:00:00 1970";
}

void FileList::writepage(FILE* page) {
  if (settings.usetemplate) {
    writetemplate(page);
    return;
  }
  setliststyle(settings.liststyle);
  std::fprintf(page, "<h1>%s</h1>\n", settings.pagetitle.text);
  writelist(page);
  writecredits(page);
}

void FileList::writecredits(FILE*) {}
