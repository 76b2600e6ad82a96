// Fuzz target: the option parser on arbitrary argument vectors, in this process, run after run.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/settings.h"
#include "fuzzing.h"
#include "driver/formats.h"

using namespace brindlemap;

namespace {

bool flag(unsigned char v) {
  return v == 0 || v == 1;
}

void checksettings(const Settings& s, bool dash) {
  fuzzing::check(s.tostdout == (dash ? 1 : 0), "an argument \"-\" and only that selects stdout");
  for (unsigned char v :
       {s.verbose, s.quiet, s.overwrite, s.tostdout, s.usemeta, s.showdate, s.usetemplate,
        s.ignoreold, s.showurl, s.usestyle, s.sortpage, s.modern, s.escapetext, s.natural,
        s.useitemstyle, s.outputnamed}) {
    fuzzing::check(flag(v), "flags are 0 or 1");
  }
  // -u, -n and -p choose styles 0 to 2, --custom the custom style 4.
  const int style = static_cast<int>(s.liststyle);
  fuzzing::check(style >= 0 && style <= 4 && style != 3,
                 "the command line chooses styles 0, 1, 2 or 4");
  const SortKey key = s.filter.key;
  fuzzing::check(s.filter.text.empty() || key == SortKey::kCategory || key == SortKey::kDate ||
                     key == SortKey::kAuthor,
                 "a filter tests the category, the date or the author");
  const int sortkey = static_cast<int>(s.sortkey);
  fuzzing::check(sortkey >= 0 && sortkey <= 7, "sort keys are 0 to 7");
  fuzzing::check(s.sortdir == 0 || s.sortdir == 1, "sort directions are 0 or 1");
  // The texts must be copies: reading them after the arguments are gone shows any that is not.
  size_t total = 0;
  for (const SString* t :
       {&s.pagetitle, &s.ignorename, &s.templatename, &s.styleurl, &s.outputname, &s.filter.text,
        &s.lang, &s.charset, &s.itemstyle, &s.itemmarkup, &s.baseurl, &s.author}) {
    total += std::strlen(t->text);
  }
  fuzzing::check(total < (1u << 30), "texts are terminated");
  const int format = static_cast<int>(s.format);
  fuzzing::check(format >= 0 && format <= 3, "formats are 0 to 3");
  fuzzing::check(s.limit >= 1, "a feed's limit is 1 or more");
}

// What a run that goes on may rely on: a format that needs a base URL has one (what the address
// must be is checked once the options are read, for every format, by the driver), and without
// -o the output is the format's own default name.
void checkformat(const Settings& s) {
  const FormatInfo& format = formatinfo(s.format);
  if (format.needsbaseurl) {
    fuzzing::check(!s.baseurl.empty(), "a needed base URL is given");
  }
  if (!s.outputnamed && s.format != OutputFormat::kHtml) {
    fuzzing::check(std::strcmp(s.outputname.text, format.defaultoutput) == 0,
                   "without -o the output is the format's default name");
  }
}

}  // namespace

// The input is the argument vector, arguments separated by NUL bytes, element 0 included. The
// first byte's lowest bit sets POSIXLY_CORRECT, which changes how the parser permutes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    setenv("POSIXLY_CORRECT", "1", 1);
  } else {
    unsetenv("POSIXLY_CORRECT");
  }
  std::vector<std::string> args = fuzzing::splitnul(data + 1, size - 1, 40);
  std::vector<char*> argv;
  bool dash = false;
  for (const std::string& a : args) {
    argv.push_back(strdup(a.c_str()));
    dash = dash || a == "-";
  }
  argv.push_back(nullptr);

  Settings settings;
  Parsed parsed;
  {
    fuzzing::MutedConsole muted;
    parsed = readoptions(static_cast<int>(args.size()), argv.data(), settings);
  }
  for (char* a : argv) std::free(a);  // in any order: the parser may have permuted them

  checksettings(settings, dash);
  if (parsed == Parsed::kGoOn) checkformat(settings);
  return 0;
}
