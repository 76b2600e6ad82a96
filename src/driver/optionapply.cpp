// Option appliers: every option's effect on the settings, with the messages for a bad value.
#include "driver/optionapply.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "driver/optiontable.h"
#include "driver/optionvalues.h"
#include "driver/usage.h"
#include "output/tagargs.h"
#include "text/identity.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

SortKey sortkeynamed(const char* name) {
  static const char* const kNames[] = {"file", "title", "desc",  "cat",
                                       "date", "author", "size", "mtime"};
  constexpr int32_t kCount = sizeof kNames / sizeof kNames[0];
  for (int32_t key = 0; key < kCount; ++key) {
    if (strcasecmp(name, kNames[key]) == 0) return static_cast<SortKey>(key);
  }
  std::string valid;
  for (const char* known : kNames) {
    if (!valid.empty()) valid += ", ";
    valid += known;
  }
  reportformat("Unknown sort key \"%s\", defaulting to filename (valid keys: %s).\n",
               messagetext(name).c_str(), valid.c_str());
  return SortKey::kFilename;
}

// The machine-readable formats' options.
Parsed formatoption(int code, const char* arg, const char* progname, Settings& settings) {
  switch (code) {
    case kFormatOption: {
      // One name, or a comma list of outputs written from one reading.
      std::vector<OutputFormat> formats;
      const std::string list = arg;
      for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma - start);
        const FormatInfo* format = formatnamed(name.c_str());
        if (format == nullptr) {
          return refuse(progname, "unknown format \"" + messagetext(name) + "\": --format takes " +
                                      formatnames(", ", " or ") + ", or a comma list of them");
        }
        for (OutputFormat seen : formats) {
          if (seen == format->format) {
            return refuse(progname, std::string("--format names ") + format->name +
                                        " twice: name each format once");
          }
        }
        formats.push_back(format->format);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      settings.format = formats.front();
      settings.formats.clear();
      if (formats.size() > 1) settings.formats = formats;
      break;
    }
    case kAuthorOption:
      settings.author = arg;
      break;
    case kLimitOption:
      if (!readlimit(arg, settings.limit)) {
        return refuse(progname, "bad --limit \"" + messagetext(arg) +
                                    "\": give a whole number of entries, 1 or more");
      }
      break;
  }
  return Parsed::kGoOn;
}

// An option without a short form.
Parsed longonly(int code, const char* arg, const char* progname, CommandFiles& files,
             Settings& settings) {
  switch (code) {
    case kCustomOption:
      files.custom = arg;
      settings.liststyle = ListStyleId::kCustom;
      break;
    case kSortOption:
      settings.sortkey = arg != nullptr ? sortkeynamed(arg) : SortKey::kFilename;
      settings.sortpage = 1;
      break;
    case kSortdirOption:
      settings.sortdir = strncasecmp(arg, "rev", 3) == 0 ? 1 : 0;
      settings.sortpage = 1;
      // Any other word has always meant the normal order; a slip ("desc") is said, not obeyed.
      if (settings.sortdir == 0 && strcasecmp(arg, "normal") != 0) {
        report(named(progname), ": unknown --sortdir \"", named(arg),
               "\": the list keeps its normal order (--sortdir takes rev or normal)\n");
      }
      break;
    case kFilterOption: {
      SortKey key = SortKey::kFilename;
      SString value;
      bool exclude = false;
      if (!parsefilter(arg, key, value, exclude)) {
        return refuse(progname, "unknown filter \"" + messagetext(arg) + "\": --filter takes " +
                                    filterforms() + " and a value");
      }
      settings.filter.setfilter(key, value.text, exclude);
      break;
    }
    case kLayoutOption:
      if (strcasecmp(arg, "classic") == 0 || strcasecmp(arg, "modern") == 0) {
        settings.modern = strcasecmp(arg, "modern") == 0 ? 1 : 0;
        break;
      }
      return refuse(progname,
                    "unknown layout \"" + messagetext(arg) + "\": --layout takes classic or modern");
    case kLangOption:
      settings.lang = arg;
      break;
    case kCharsetOption:
      settings.charset = arg;
      break;
    case kEscapeTextOption:
      settings.escapetext = 1;
      break;
    case kFullTitlesOption:
      settings.fulltitles = 1;
      break;
    case kNoCacheOption:
      settings.nocache = 1;
      break;
    case kWatchOption:
      settings.watch = 1;
      break;
    case kNaturalOption:
      // Natural order of file names is an order of its own, so --natural alone sorts.
      settings.natural = 1;
      settings.sortpage = 1;
      break;
    case kListRedirectsOption:
      settings.listredirects = 1;
      break;
    case kItemstyleOption:
      settings.itemstyle = arg;
      break;
    case kBaseUrlOption:
      settings.baseurl = arg;
      break;
    case kDepthOption:
      if (!parsedepth(arg, settings.depth)) {
        return refuse(progname, "bad --depth \"" + messagetext(arg) +
                                    "\": give a whole number of levels, 0 or more");
      }
      break;
    case kIncludeOption:
    case kExcludeOption:
      if (*arg == '\0') {
        return refuse(progname, std::string("empty --") +
                                    (code == kIncludeOption ? "include" : "exclude") +
                                    ": give a pattern of names, such as '*.htm'");
      }
      (code == kIncludeOption ? settings.patterns.include : settings.patterns.exclude)
          .emplace_back(arg);
      break;
    case kFormatOption:
    case kAuthorOption:
    case kLimitOption:
      return formatoption(code, arg, progname, settings);
  }
  return Parsed::kGoOn;
}

}  // namespace

Parsed applyoption(int code, const char* arg, bool longform, const char* progname,
                CommandFiles& files, Settings& settings) {
  switch (code) {
    case 'v':
      settings.verbose = 1;
      break;
    case 'q':
      settings.quiet = 1;
      settings.verbose = 0;
      settings.overwrite = 1;
      break;
    case 'f':
      settings.overwrite = 1;
      break;
    case 'd':
      settings.showdate = 1;
      break;
    case 'm':
      settings.usemeta = 1;
      break;
    case 'u':
      settings.liststyle = ListStyleId::kUnnumbered;
      break;
    case 'n':
      settings.liststyle = ListStyleId::kNumbered;
      break;
    case 'p':
      settings.liststyle = ListStyleId::kParagraph;
      break;
    case 'o':
      settings.outputname = arg;
      settings.outputnamed = 1;
      break;
    case 'T':
      settings.pagetitle = arg;
      break;
    case 't':
      settings.usetemplate = 1;
      settings.templatename = arg;
      break;
    case 'i':
      settings.ignoreold = 1;
      // "-i=NAME" is the form the usage text shows, so there the '=' is not part of the name;
      // "--ignoreold=NAME" has had its own '=' taken off already.
      if (arg != nullptr) settings.ignorename = !longform && arg[0] == '=' ? arg + 1 : arg;
      break;
    case 'I':
      settings.ignoreold = 0;
      break;
    case 's':
      settings.usestyle = 1;
      if (arg != nullptr) settings.styleurl = arg;
      break;
    case 'S':
      settings.usestyle = 0;
      break;
    case 'j':
      settings.jobs = jobcount(arg);
      if (settings.jobs == 0) {
        return refuse(progname, "bad number of jobs \"" + messagetext(arg) +
                                    "\": -j takes a whole number of threads, 1 or more");
      }
      break;
    case 'C':
      settings.directory = arg;
      break;
    case 'r':
      settings.recursive = 1;
      break;
    case 'V':
      std::printf("%s\n", kVersionLine);
      std::fflush(stdout);
      return Parsed::kAnswered;
    case 'h':
      usage(progname);
      return Parsed::kAnswered;
    case '?':  // getopt has written its diagnostic
      // getopt names the option it stopped at in optopt (0 for a name it does not know): a
      // newer option's mistake gets the pointer to --help, the classic ones the usage text.
      if (isnewoption(optopt)) {
        reportline("Try '" + messagetext(progname) + " --help' for more information.\n");
        return Parsed::kRefused;
      }
      usage(progname);
      return Parsed::kRefused;
    default:
      return longonly(code, arg, progname, files, settings);
  }
  return Parsed::kGoOn;
}

Parsed refuse(const char* progname, const std::string& what) {
  const std::string name = messagetext(progname);
  reportline(name + ": " + what + "\nTry '" + name + " --help' for more information.\n");
  return Parsed::kRefused;
}

Parsed checkformat(const char* progname, Settings& settings, OutputFormat chosen) {
  const FormatInfo& format = formatinfo(chosen);
  if (!settings.outputnamed && chosen == settings.format) {
    settings.outputname = format.defaultoutput;
  }
  if (!format.needsbaseurl) return Parsed::kGoOn;
  if (settings.baseurl.empty()) {
    return refuse(progname, std::string("--format=") + format.name +
                                " needs --base-url=URL, the absolute address the documents are "
                                "published under");
  }
  // What the address must be is checked once, for every format (driver/run.cpp).
  return Parsed::kGoOn;
}

}  // namespace brindlemap
