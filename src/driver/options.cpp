// Command-line options: the parsing loop over getopt, the ignored arguments' hints, and the checks
// of the whole command line.
#include "driver/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/optionapply.h"
#include "driver/linkchain.h"
#include "driver/optionfiles.h"
#include "driver/optiontable.h"
#include "text/identity.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// Whether word is option, or an unambiguous beginning of it (at least "--" and min letters).
bool longform(const char* word, const char* option, size_t min) {
  size_t n = std::strlen(word);
  return n >= 2 + min && std::strncmp(word, "--", 2) == 0 && std::strncmp(word + 2, option, n - 2) == 0 &&
         n - 2 <= std::strlen(option);
}

// Whether word is -c alone or a cluster of flags ending in -c ("-vs").
bool endsincluster(const char* word, char c) {
  size_t n = std::strlen(word);
  if (n < 2 || word[0] != '-' || word[1] == '-' || word[n - 1] != c) return false;
  for (size_t k = 1; k + 1 < n; ++k) {
    if (!isflag(word[k])) return false;
  }
  return true;
}

// The hint for a non-option argument that followed the option word before (null: it followed
// no option): the option it was probably meant for, or -C for a directory. Empty when it looks
// like no mistake.
std::string ignoredhint(const char* arg, const char* before) {
  std::string hint;
  if (before != nullptr) {
    if (endsincluster(before, 's') || longform(before, "stylesheet", 3)) {
      hint = "use --stylesheet=";
    } else if (endsincluster(before, 'i') || longform(before, "ignoreold", 1)) {
      hint = "use --ignoreold=";
    } else if (std::strcmp(before, "--sort") == 0) {
      hint = "use --sort=";
    }
  }
  if (!hint.empty()) return hint + messagetext(arg);
  struct stat st;
  if (stat(arg, &st) == 0 && S_ISDIR(st.st_mode)) return "use -C " + messagetext(arg);
  return hint;
}

// Reports each non-option argument but "-" (getopt has moved them behind optind), with a hint
// taken from the word before it when that word was an option: not a non-option argument itself
// (after "--", after POSIXLY_CORRECT stopped the parsing, or anywhere), not "--", and not an
// option's value. original is the command line as it was before parsing.
void reportignored(int argc, char** argv, const std::vector<char*>& original,
                   const std::vector<const char*>& values, const char* progname) {
  auto nonoption = [&](const char* word) {
    return std::find(argv + optind, argv + argc, word) != argv + argc;
  };
  auto isvalue = [&](const char* word) {
    return std::find(values.begin(), values.end(), word) != values.end();
  };
  for (int i = optind; i < argc; ++i) {
    if (std::strcmp(argv[i], "-") == 0) continue;
    const char* before = nullptr;
    for (size_t k = 1; k < original.size(); ++k) {
      if (original[k] != argv[i]) continue;
      const char* word = original[k - 1];
      if (k > 1 && !nonoption(word) && !isvalue(word) && std::strcmp(word, "--") != 0) {
        before = word;
      }
      break;
    }
    std::string hint = ignoredhint(argv[i], before);
    reportformat("%s: ignored argument \"%s\"%s%s\n", progname, messagetext(argv[i]).c_str(),
                 hint.empty() ? "" : ": ", hint.c_str());
  }
}

// -o is taken inside -C's directory: a directory there, or (after -C) no directory to write in,
// is refused now, before any document is read or any question asked, with the page file's own
// words for it but the name as seen from where the program started. Returns kGoOn or kRefused.
Parsed checkoutput(const Settings& settings) {
  if (!settings.outputnamed || settings.tostdout) return Parsed::kGoOn;
  const std::string typed = settings.outputname.text;
  const std::string path = fromstart(settings, typed);
  struct stat st;
  // A link is named by where its chain ends, as the page file names the file it replaces.
  std::string end = path;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !resolveoutput(path, end)) {
    end = path;
  }
  if (lstat(end.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    report(named(end), ": ", std::strerror(EISDIR), "\n");
    return Parsed::kRefused;
  }
  // Without -C the page file reports it, as it always has; a -C that cannot be entered is
  // reported by the driver.
  if (path == typed || stat(settings.directory.text, &st) != 0) return Parsed::kGoOn;
  const size_t slash = path.rfind('/');
  const std::string directory = path.substr(0, slash == 0 ? 1 : slash);
  if (stat(directory.c_str(), &st) != 0 && errno == ENOENT) {
    report(named(directory), ": the output's directory does not exist\n");
    return Parsed::kRefused;
  }
  return Parsed::kGoOn;
}

}  // namespace

Parsed parseoptions(int argc, char** argv, Settings& settings, CommandFiles& files) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "-") == 0) settings.tostdout = 1;
  }
  const char* progname = argc > 0 ? argv[0] : kProgramName;
  // The parser permutes a copy, so that argv's elements stay the caller's to free in any order.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  const std::vector<char*> original(argv, argv + argc);
  std::vector<const char*> values;  // the words that were an option's value
  const GetoptTables& tables = getopttables();
  optind = 0;  // makes glibc start afresh, POSIXLY_CORRECT included
  opterr = 1;
  int code;
  int index = -1;
  while ((code = getopt_long(argc, args.data(), tables.shortoptions.c_str(),
                             tables.longoptions.data(), &index)) != -1) {
    if (optarg != nullptr && optind > 0 && optarg == args[static_cast<size_t>(optind - 1)]) {
      values.push_back(optarg);
    }
    const Parsed applied = applyoption(code, optarg, index >= 0, progname, files, settings);
    if (applied != Parsed::kGoOn) return applied;
    index = -1;
  }
  reportignored(argc, args.data(), original, values, progname);
  if (settings.depth >= 0 && !settings.recursive) {
    report(named(progname), ": --depth is for a tree run: without -r it changes nothing\n");
  }
  if (checkoutput(settings) != Parsed::kGoOn) return Parsed::kRefused;
  if (settings.formats.size() > 1) {
    // Each output takes its own default name; one name for all of them would be none of theirs.
    const std::string count = std::to_string(settings.formats.size());
    if (settings.outputnamed || settings.tostdout) {
      return refuse(progname, "--format writes " + count +
                                  " outputs, each under its own default name: -o and - name one");
    }
    if (settings.recursive) {
      return refuse(progname, "--recursive writes one format at a time, not " + count);
    }
    for (OutputFormat format : settings.formats) {
      const Parsed checked = checkformat(progname, settings, format);
      if (checked != Parsed::kGoOn) return checked;
    }
    return Parsed::kGoOn;
  }
  if (settings.format != OutputFormat::kHtml) {
    return checkformat(progname, settings, settings.format);
  }
  return Parsed::kGoOn;
}

Parsed readoptions(int argc, char** argv, Settings& settings) {
  CommandFiles files;
  const Parsed parsed = parseoptions(argc, argv, settings, files);
  // The style files are read once the whole command line is known, so that -v anywhere on it
  // traces the load and a command-line error reads no file.
  if (parsed == Parsed::kGoOn) loadoptionfiles(files, settings);
  return parsed;
}

}  // namespace brindlemap
