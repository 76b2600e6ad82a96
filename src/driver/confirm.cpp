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
#include "text/report.h"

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
      reportline(kAbortText);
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

// Writes the question text, its prompt last, and reads the answer.
Answer askwith(const std::string& text) {
  reportquestion(text);
  return readyesnoabort();
}

Answer ask(const char* name, const ExistingPages& found) {
  std::string text;
  if (found.pages == 0) {
    // Only the files that come with the page are there.
    const bool one = found.others.size() == 1;
    text = std::string("\rHey --- ") + (one ? "a file" : "files") + " called " +
           listednames(found.others) + " already " + (one ? "exists" : "exist") + "!\n";
    text += "Writing " + messagetext(name) + " replaces " + (one ? "it" : "them") + ".\n";
    text += kHint;
    text += "overwrite them? (yes|no|abort)  ";
    return askwith(text);
  }
  text = "\rHey --- a file called " + messagetext(name) + " already exists!\n";
  if (!found.others.empty()) {
    text += "Writing it replaces " + listednames(found.others) + " as well.\n";
  }
  if (found.notours != 0) {
    const std::string orig = messagetext(originalname(name));
    if (found.kept != 0) {
      text += "It was not written by brindlemap: it will be kept as " + orig + ".\n";
    } else {
      text += "It was not written by brindlemap (" + orig + " exists already).\n";
    }
  }
  text += kHint;
  text += found.others.empty() ? "overwrite it? (yes|no|abort)  "
                               : "overwrite them? (yes|no|abort)  ";
  return askwith(text);
}

Answer asktree(const char* name, const ExistingPages& found) {
  const bool one = found.pages == 1;
  std::string text = "\rHey --- " + std::to_string(found.pages) + (one ? " page" : " pages") +
                     " called " + messagetext(name) + " already " + (one ? "exists" : "exist") +
                     " in this tree!\n";
  if (found.notours != 0) {
    const std::string orig = messagetext(originalname(name));
    if (found.notours == 1) {
      text += "1 of them was not written by brindlemap";
      if (found.kept == 1) {
        text += ": it will be kept as " + orig + ".\n";
      } else {
        text += " (its " + orig + " exists already).\n";
      }
    } else if (found.kept == found.notours) {
      text += std::to_string(found.notours) +
              " of them were not written by brindlemap: each will be kept as " + orig + ".\n";
    } else {
      text += std::to_string(found.notours) + " of them were not written by brindlemap: " +
              std::to_string(found.kept) + " will be kept as " + orig +
              " (the others have one already).\n";
    }
  }
  text += kHint;
  text += std::string("overwrite ") + (one ? "it" : "them") + "? (yes|no|abort)  ";
  return askwith(text);
}

// The dialogue of both questions. Every answer about an alternate name leads to the same
// prompt, however deep the user has gone, so one loop serves all of them and a long scripted
// input cannot exhaust the stack. An abort at any question ends the run.
Decision dialogue(const Settings& settings, const std::string& start,
                  const std::function<ExistingPages(const char*)>& existing,
                  Answer (*question)(const char*, const ExistingPages&)) {
  Decision decision;
  decision.outputname = start;
  decision.consent = settings.overwrite != 0;
  if (decision.consent) return decision;
  for (;;) {
    const ExistingPages found = existing(decision.outputname.c_str());
    if (found.pages == 0 && found.others.empty()) return decision;
    switch (question(decision.outputname.c_str(), found)) {
      case kYes:
        decision.consent = true;
        return decision;
      case kAbort:
        decision.go = false;
        return decision;
      case kNo:
        break;
    }
    std::fputs("Please enter an alternate filename: ", stdout);
    SString alternate = readanswer();
    if (alternate.empty()) {
      // No page can be written under an empty name, so there is nothing left to go ahead with.
      reportline(kAbortText);
      decision.go = false;
      return decision;
    }
    decision.outputname = alternate.text;
  }
}

}  // namespace

Decision confirmoverwrite(const Settings& settings, const std::string& name,
                          const std::function<std::vector<std::string>(const char*)>& further) {
  auto existing = [&](const char* page) {
    ExistingPages found = singlepage(page);
    if (further) {
      for (const std::string& other : further(page)) {
        if (exists(other.c_str())) found.others.push_back(other);
      }
    }
    return found;
  };
  return dialogue(settings, name, existing, ask);
}

Decision confirmoutputs(const Settings& settings, const std::vector<std::string>& names,
                        const std::vector<bool>& keeps) {
  Decision decision;
  decision.consent = settings.overwrite != 0;
  if (decision.consent) return decision;
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (exists(name.c_str())) found.push_back(name);
  }
  if (found.empty()) return decision;
  std::string text = found.size() == 1 ? "\rHey --- a file called " + listednames(found) +
                                             " already exists!\n"
                                       : "\rHey --- files called " + listednames(found) +
                                             " already exist!\n";
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    if (!keeps[k] || !exists(name.c_str())) continue;
    const ExistingPages page = singlepage(name.c_str());
    if (page.notours == 0) continue;
    text += messagetext(name) + " was not written by brindlemap";
    const std::string orig = messagetext(originalname(name));
    text += page.kept != 0 ? ": it will be kept as " + orig + ".\n"
                           : " (" + orig + " exists already).\n";
  }
  text += "(-f replaces without asking)\n";
  text += std::string("overwrite ") + (found.size() == 1 ? "it" : "them") + "? (yes|no|abort)  ";
  switch (askwith(text)) {
    case kYes:
      decision.consent = true;
      break;
    case kNo:
      reportline(kAbortText);
      decision.go = false;
      break;
    case kAbort:
      decision.go = false;
      break;
  }
  return decision;
}

Decision confirmtree(const Settings& settings,
                     const std::function<ExistingPages(const char*)>& existing) {
  return dialogue(settings, settings.outputname.text, existing, asktree);
}

}  // namespace brindlemap
