// Overwrite confirmation: the console dialogue before an existing output file is replaced.
#include "driver/confirm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "collect/metascan.h"
#include "driver/original.h"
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

ExistingPages singlepage(const char* name) {
  ExistingPages found;
  if (!exists(name)) return found;
  found.pages = 1;
  MetaScanner scanner;
  if (handwritten(name, scanner)) {
    found.notours = 1;
    struct stat st;
    if (lstat(originalname(name).c_str(), &st) != 0) found.kept = 1;
  }
  return found;
}

enum Answer { kYes, kNo, kAbort };

constexpr char kHint[] = "(-f replaces without asking; -o NAME writes the page to another file)\n";

Answer readyesnoabort() {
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

// "a, b and c", each made visible.
std::string listednames(const std::vector<std::string>& names) {
  std::string listed;
  for (size_t k = 0; k < names.size(); ++k) {
    if (k > 0) listed += k + 1 == names.size() ? " and " : ", ";
    listed += messagetext(names[k]);
  }
  return listed;
}

Answer ask(const char* name, const ExistingPages& found) {
  if (found.pages == 0) {
    // Only the files that come with the page are there.
    std::fprintf(stderr, "\rHey --- %s called %s already %s!\n",
                 found.others.size() == 1 ? "a file" : "files", listednames(found.others).c_str(),
                 found.others.size() == 1 ? "exists" : "exist");
    std::fprintf(stderr, "Writing %s replaces %s.\n", messagetext(name).c_str(),
                 found.others.size() == 1 ? "it" : "them");
    std::fputs(kHint, stderr);
    std::fputs("overwrite them? (yes|no|abort)  ", stderr);
    return readyesnoabort();
  }
  std::fprintf(stderr, "\rHey --- a file called %s already exists!\n", messagetext(name).c_str());
  if (!found.others.empty()) {
    std::fprintf(stderr, "Writing it replaces %s as well.\n", listednames(found.others).c_str());
  }
  if (found.notours != 0) {
    const std::string orig = originalname(name);
    if (found.kept != 0) {
      std::fprintf(stderr, "It was not written by brindlemap: it will be kept as %s.\n",
                   messagetext(orig).c_str());
    } else {
      std::fprintf(stderr, "It was not written by brindlemap (%s exists already).\n",
                   messagetext(orig).c_str());
    }
  }
  std::fputs(kHint, stderr);
  std::fputs(found.others.empty() ? "overwrite it? (yes|no|abort)  "
                                  : "overwrite them? (yes|no|abort)  ",
             stderr);
  return readyesnoabort();
}

Answer asktree(const char* name, const ExistingPages& found) {
  std::fprintf(stderr, "\rHey --- %d %s called %s already %s in this tree!\n", found.pages,
               found.pages == 1 ? "page" : "pages", messagetext(name).c_str(), found.pages == 1 ? "exists" : "exist");
  if (found.notours != 0) {
    const std::string orig = originalname(name);
    if (found.notours == 1) {
      std::fputs("1 of them was not written by brindlemap", stderr);
      if (found.kept == 1) {
        std::fprintf(stderr, ": it will be kept as %s.\n", messagetext(orig).c_str());
      } else {
        std::fprintf(stderr, " (its %s exists already).\n", messagetext(orig).c_str());
      }
    } else if (found.kept == found.notours) {
      std::fprintf(stderr, "%d of them were not written by brindlemap: each will be kept as %s.\n",
                   found.notours, messagetext(orig).c_str());
    } else {
      std::fprintf(stderr,
                   "%d of them were not written by brindlemap: %d will be kept as %s (the others "
                   "have one already).\n",
                   found.notours, found.kept, messagetext(orig).c_str());
    }
  }
  std::fputs(kHint, stderr);
  std::fprintf(stderr, "overwrite %s? (yes|no|abort)  ", found.pages == 1 ? "it" : "them");
  return readyesnoabort();
}

// The dialogue of both questions. Every answer about an alternate name leads to the same
// prompt, however deep the user has gone, so one loop serves all of them and a long scripted
// input cannot exhaust the stack. An abort at any question ends the run.
int dialogue(Settings& settings, const std::function<ExistingPages(const char*)>& existing,
             Answer (*question)(const char*, const ExistingPages&)) {
  if (settings.overwrite) return 0;
  std::string name = settings.outputname.text;
  for (;;) {
    const ExistingPages found = existing(name.c_str());
    if (found.pages == 0 && found.others.empty()) return 0;
    switch (question(name.c_str(), found)) {
      case kYes:
        settings.overwrite = 1;
        return 0;
      case kAbort:
        return 1;
      case kNo:
        break;
    }
    std::fputs("Please enter an alternate filename: ", stdout);
    SString alternate = readanswer();
    if (alternate.empty()) {
      // No page can be written under an empty name, so there is nothing left to go ahead with.
      std::fputs(kAbortText, stderr);
      return 1;
    }
    settings.outputname = alternate;
    name = alternate.text;
  }
}

}  // namespace

int confirmoverwrite(SString name, Settings& settings,
                     const std::function<std::vector<std::string>(const char*)>& further) {
  settings.outputname = name;
  auto existing = [&](const char* page) {
    ExistingPages found = singlepage(page);
    if (further) {
      for (const std::string& other : further(page)) {
        if (exists(other.c_str())) found.others.push_back(other);
      }
    }
    return found;
  };
  return dialogue(settings, existing, ask);
}

int confirmoutputs(Settings& settings, const std::vector<std::string>& names,
                   const std::vector<bool>& keeps) {
  if (settings.overwrite) return 0;
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (exists(name.c_str())) found.push_back(messagetext(name));
  }
  if (found.empty()) return 0;
  std::string listed = found[0];
  for (size_t k = 1; k < found.size(); ++k) {
    listed += k + 1 == found.size() ? " and " : ", ";
    listed += found[k];
  }
  if (found.size() == 1) {
    std::fprintf(stderr, "\rHey --- a file called %s already exists!\n", listed.c_str());
  } else {
    std::fprintf(stderr, "\rHey --- files called %s already exist!\n", listed.c_str());
  }
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    if (!keeps[k] || !exists(name.c_str())) continue;
    const ExistingPages page = singlepage(name.c_str());
    if (page.notours == 0) continue;
    std::fprintf(stderr, "%s was not written by brindlemap", messagetext(name).c_str());
    if (page.kept != 0) {
      std::fprintf(stderr, ": it will be kept as %s.\n", messagetext(originalname(name)).c_str());
    } else {
      std::fprintf(stderr, " (%s exists already).\n", messagetext(originalname(name)).c_str());
    }
  }
  std::fputs("(-f replaces without asking)\n", stderr);
  std::fprintf(stderr, "overwrite %s? (yes|no|abort)  ", found.size() == 1 ? "it" : "them");
  switch (readyesnoabort()) {
    case kYes:
      break;
    case kNo:
      std::fputs(kAbortText, stderr);
      return 1;
    case kAbort:
      return 1;
  }
  settings.overwrite = 1;
  return 0;
}

int confirmtree(Settings& settings, const std::function<ExistingPages(const char*)>& existing) {
  return dialogue(settings, existing, asktree);
}

}  // namespace brindlemap
