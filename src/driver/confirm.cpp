// Overwrite confirmation: the console dialogue before an existing output file is replaced.
#include "driver/confirm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "driver/settings.h"
#include "text/messagetext.h"

namespace brindlemap {

namespace {

constexpr int kLineMax = 254;

constexpr char kAbortText[] = "abort!\n\t -- mayday, mayday, going down in flames! -- \n\n";

// One answer line of at most kLineMax bytes, without its newline. The rest of a longer line is
// left for the next read. At the end of input the text is empty, now and at every later read.
SString readanswer() {
  std::fflush(stdout);  // a prompt written there must be visible before we wait
  char line[kLineMax + 1];
  int length = 0;
  int c = EOF;
  while (length < kLineMax && (c = std::getc(stdin)) != EOF && c != '\n') {
    line[length++] = static_cast<char>(c);
  }
  if (length == kLineMax) {
    // A line of exactly kLineMax bytes still ends here; a longer one goes on at the next read.
    c = std::getc(stdin);
    if (c != '\n' && c != EOF) std::ungetc(c, stdin);
  }
  line[length] = '\0';
  return SString(line);
}

// Whether name can be opened for reading. Never creates it, and never blocks on a FIFO.
bool exists(const char* name) {
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

enum Answer { kYes, kNo, kAbort };

Answer ask(const char* name) {
  std::fprintf(stderr, "\rHey --- a file called %s already exists!\n", messagetext(name).c_str());
  std::fputs("overwrite it? (yes|no|abort)  ", stderr);
  SString answer = readanswer();
  switch (answer.text[0]) {
    case 'y':
    case 'Y':
      return kYes;
    case 'n':
    case 'N':
      return kNo;
    default:
      std::fputs(kAbortText, stderr);
      return kAbort;
  }
}

}  // namespace

// Only the first question can end the run; below it, every answer about an alternate name leads
// to the same prompt, however deep the user has gone, so one loop serves all of them and a long
// scripted input cannot exhaust the stack.
int confirmoverwrite(SString name, Settings& settings) {
  if (settings.overwrite) return 0;
  if (!exists(name.text)) return 0;
  switch (ask(name.text)) {
    case kYes:
      settings.overwrite = 1;
      return 0;
    case kAbort:
      return 1;
    case kNo:
      break;
  }
  for (;;) {
    std::fputs("Please enter an alternate filename: ", stdout);
    SString alternate = readanswer();
    if (alternate.empty()) {
      // No page can be written under an empty name, so there is nothing left to go ahead with.
      std::fputs(kAbortText, stderr);
      return 1;
    }
    settings.outputname = alternate;
    if (!exists(alternate.text)) return 0;
    if (ask(alternate.text) == kYes) {
      settings.overwrite = 1;
      return 0;
    }
  }
}

}  // namespace brindlemap
