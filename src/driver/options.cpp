// Command-line options: the option table, the effect of every option, usage and version texts.
#include "driver/options.h"

#include <getopt.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "collect/reader.h"
#include "output/itemstyle.h"
#include "output/formats.h"
#include "output/stylefile.h"
#include "output/tagargs.h"
#include "text/identity.h"
#include "driver/optionvalues.h"
#include "text/messagetext.h"

namespace brindlemap {

namespace {

// Codes of the options that have no short form, beyond every character.
enum LongOnly : int {
  kCustomOption = 256,
  kSortOption,
  kSortdirOption,
  kFilterOption,
  kLayoutOption,
  kLangOption,
  kCharsetOption,
  kEscapeTextOption,
  kFullTitlesOption,
  kNaturalOption,
  kItemstyleOption,
  kBaseUrlOption,
  kDepthOption,
  kIncludeOption,
  kExcludeOption,
  kFormatOption,
  kAuthorOption,
  kLimitOption,
};

using V = OptionValue;

// The one option table: the parser's getopt tables are made from it, and the usage text, the
// manual and the shells' completions are checked against it (options_test). Rows with a long
// name come in the order getopt has always known them (its ambiguity messages list them so).
// A new option is a row here and a case in applyoption (or longonly, formatoption).
const OptionInfo kOptions[] = {
    {"verbose", 'v', no_argument, V::kNone, nullptr, 'v', true},
    {"version", 'V', no_argument, V::kNone, nullptr, 'V', true},
    {"help", 'h', no_argument, V::kNone, nullptr, 'h', true},
    {"title", 'T', required_argument, V::kText, nullptr, 'T', true},
    {"usemeta", 'm', no_argument, V::kNone, nullptr, 'm', true},
    {"date", 'd', no_argument, V::kNone, nullptr, 'd', true},
    {"ignoreold", 'i', optional_argument, V::kFile, nullptr, 'i', true},
    {"no-ignore", 'I', no_argument, V::kNone, nullptr, 'I', true},
    {"template", 't', required_argument, V::kFile, nullptr, 't', true},
    {"stylesheet", 's', optional_argument, V::kText, nullptr, 's', true},
    {"no-stylesheet", 'S', no_argument, V::kNone, nullptr, 'S', true},
    {"overwrite", 'f', no_argument, V::kNone, nullptr, 'f', true},
    {"custom", 0, required_argument, V::kFile, nullptr, kCustomOption, true},
    {"sort", 0, optional_argument, V::kWords, "file title desc cat date author size mtime",
     kSortOption, true},
    {"sortdir", 0, required_argument, V::kWords, "rev normal", kSortdirOption, true},
    {"filter", 0, required_argument, V::kWords,
     "category= category!= author= author!= newerthan= olderthan=", kFilterOption, true},
    {"quiet", 'q', no_argument, V::kNone, nullptr, 'q', true},
    {"layout", 0, required_argument, V::kWords, "classic modern", kLayoutOption, true},
    {"lang", 0, required_argument, V::kText, nullptr, kLangOption, true},
    {"charset", 0, required_argument, V::kText, nullptr, kCharsetOption, true},
    {"escape-text", 0, no_argument, V::kNone, nullptr, kEscapeTextOption, true},
    {"full-titles", 0, no_argument, V::kNone, nullptr, kFullTitlesOption, true, false},
    {"natural", 0, no_argument, V::kNone, nullptr, kNaturalOption, true},
    {"itemstyle", 0, required_argument, V::kFile, nullptr, kItemstyleOption, true},
    {"directory", 'C', required_argument, V::kDirectory, nullptr, 'C', true},
    {"base-url", 0, required_argument, V::kText, nullptr, kBaseUrlOption, true},
    {"recursive", 'r', no_argument, V::kNone, nullptr, 'r', true},
    {"depth", 0, required_argument, V::kText, nullptr, kDepthOption, true},
    {"include", 0, required_argument, V::kText, nullptr, kIncludeOption, true},
    {"exclude", 0, required_argument, V::kText, nullptr, kExcludeOption, true},
    {"format", 0, required_argument, V::kWords, "html json atom sitemap", kFormatOption, true},
    {"author", 0, required_argument, V::kText, nullptr, kAuthorOption, true},
    {"limit", 0, required_argument, V::kText, nullptr, kLimitOption, true},
    {"jobs", 'j', required_argument, V::kText, nullptr, 'j', true},
    // "--c", "--d", "--f" and "--i" meant --custom, --date, --filter and --ignoreold before
    // --charset, --depth, --directory, --format, --include and --itemstyle made them ambiguous;
    // they keep their meaning, as exact names of their own, so messages show what was typed.
    {"c", 0, required_argument, V::kFile, nullptr, kCustomOption, false},
    {"d", 0, no_argument, V::kNone, nullptr, 'd', false},
    {"f", 0, required_argument, V::kWords, nullptr, kFilterOption, false},
    {"i", 0, optional_argument, V::kFile, nullptr, 'i', false},
    // Short options without a long name.
    {nullptr, 'u', no_argument, V::kNone, nullptr, 'u', true},
    {nullptr, 'n', no_argument, V::kNone, nullptr, 'n', true},
    {nullptr, 'p', no_argument, V::kNone, nullptr, 'p', true},
    {nullptr, 'o', required_argument, V::kFile, nullptr, 'o', true},
};

// getopt's tables, made once from kOptions.
struct GetoptTables {
  std::string shortoptions;
  std::vector<struct option> longoptions;
  GetoptTables() {
    for (const OptionInfo& row : kOptions) {
      if (row.shortname != 0) {
        shortoptions += row.shortname;
        if (row.argument != no_argument) shortoptions += ':';
        if (row.argument == optional_argument) shortoptions += ':';
      }
      if (row.longname != nullptr) {
        longoptions.push_back({row.longname, row.argument, nullptr, row.code});
      }
    }
    longoptions.push_back({nullptr, 0, nullptr, 0});
  }
};

const GetoptTables& getopttables() {
  static const GetoptTables tables;
  return tables;
}

// Whether c is a short option that takes no value, so a cluster may go on after it.
bool isflag(char c) {
  for (const OptionInfo& row : kOptions) {
    if (row.shortname == c) return row.argument == no_argument;
  }
  return false;
}

constexpr char kHelpText[] =
    "   -h --help\t     print this message\n"
    "   -v --verbose     verbose mode (writes messages to stderr)\n"
    "   -q --quiet       suppress everything (implies --overwrite)\n"
    "   -V --version     print version information\n"
    "   -f --overwrite   force overwrite of output file\n"
    "   -\t\t     write output to stdout\n"
    "   -o <filename>    use <filename> as the output file\n"
    "   -u  \t     write unnumbered lists (default)\n"
    "   -n  \t     write numbered lists\n"
    "   -p  \t     write lists in a paragraph style\n"
    "   -d --date\t     show the date of file generation\n"
    "   -m --usemeta     use meta description string for the title\n"
    "\t\t     fall back is html title, then filename.\n"
    "   -T --title <string>\n"
    "\t\t     use <string> as the output file's header and title\n"
    "   -s --stylesheet [<url>]\n"
    "\t\t     use a Cascading Style Sheet to format the output file.\n"
    "\t\t     if <url> is specified, it is included as an externally\n"
    "\t\t     <link>ed sheet.  It may be either a local file or a\n"
    "\t\t     fully-qualified URL.\n"
    "   -t --template <filename>\n"
    "\t\t     use <filename> as a template for the output file\n"
    "   -i[=<filename>]\n"
    "   -i --ignoreold[=<filename>]\n"
    "\t\t     do not include a list item for \"index.html\" or file\n"
    "\t\t     specified by the optional <filename> (this is the default)\n"
    "   -I --no-ignore   do NOT ignore old output files.\n"
    "   -S --no-stylesheet\n"
    "\t\t     write the page without any style sheet\n"
    "   --sort[=<key>]   order the list by <key>: file, title, desc, cat, date,\n"
    "\t\t     author, size or mtime\n"
    "   --sortdir=rev    order the list in reverse\n"
    "   --filter=<key>=<value>\n"
    "\t\t     list only the matching documents; <key> is category,\n"
    "\t\t     category!, author, author!, newerthan or olderthan\n"
    "   --custom=<file>  write lists in the style read from <file>\n"
    "   -C --directory=<dir>\n"
    "\t\t     index <dir>, as if started there\n"
    "   --base-url=<url> make every link absolute, <url> being the address\n"
    "\t\t     of the indexed directory\n"
    "   -r --recursive   write a page in every directory that holds documents\n"
    "   --depth=<n>\t     with -r, go at most <n> levels down\n"
    "   --include=<glob> list the names matching <glob> (repeatable;\n"
    "\t\t     the default is *.html in any letter case)\n"
    "   --exclude=<glob> leave out the names matching <glob> (repeatable)\n"
    "   --layout=classic|modern\n"
    "\t\t     the built-in page's layout (classic is the default)\n"
    "   --lang=<code>    the modern page's language (default en)\n"
    "   --charset=<name> add <meta charset=\"<name>\"> to the built-in page\n"
    "   --escape-text    write titles and descriptions as text, not markup\n"
    "   --natural        sort texts in natural order (\"2\" before \"10\")\n"
    "   --itemstyle=<filename>\n"
    "\t\t     markup of one list item with {link}, {title}, ... fields\n"
    "   --format=<name>  write html (default), json, atom or sitemap\n"
    "   --base-url=<url> the absolute address the documents are published\n"
    "\t\t     under (atom and sitemap need it)\n"
    "   --author=<name>  a feed entry's author when its document names none\n"
    "   --limit=<n>      at most <n> feed entries (default 50)\n"
    "   -j --jobs <n>    read the documents on <n> threads\n";

void usage(const char* progname) {
  std::fputs(usagetext(progname).c_str(), stderr);
}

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
  std::fprintf(stderr, "Unknown sort key \"%s\", defaulting to filename (valid keys: %s).\n",
               messagetext(name).c_str(), valid.c_str());
  return SortKey::kFilename;
}

// The machine-readable formats' options. Returns -1 to go on, or the status to end with.
int formatoption(int code, const char* arg, const char* progname, Settings& settings) {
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
          std::fprintf(stderr, "%s: unknown format \"%s\"; the formats are %s\n", progname,
                       messagetext(name).c_str(), formatnames().c_str());
          return 1;
        }
        for (OutputFormat seen : formats) {
          if (seen == format->format) {
            std::fprintf(stderr, "%s: --format names %s twice\n", progname, format->name);
            return 1;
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
        std::fprintf(stderr, "%s: bad --limit \"%s\": give a whole number of entries, 1 or more\n",
                     progname, messagetext(arg).c_str());
        return 1;
      }
      break;
  }
  return -1;
}

// What the chosen format needs of the whole command line. Returns -1 to go on, or 1.
int checkformat(const char* progname, Settings& settings, OutputFormat chosen) {
  const FormatInfo& format = formatinfo(chosen);
  if (!settings.outputnamed && chosen == settings.format) {
    settings.outputname = format.defaultoutput;
  }
  if (!format.needsbaseurl) return -1;
  if (settings.baseurl.empty()) {
    std::fprintf(stderr,
                 "%s: --format=%s needs --base-url=URL, the absolute address the documents are "
                 "published under\n",
                 progname, format.name);
    return 1;
  }
  if (!isabsoluteurl(settings.baseurl.text)) {
    std::fprintf(stderr,
                 "%s: --base-url \"%s\" is not an absolute URL such as https://example.org/docs/\n",
                 progname, messagetext(settings.baseurl.text).c_str());
    return 1;
  }
  return -1;
}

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

// An option without a short form. Returns -1 to go on, or the status to end with.
int longonly(int code, const char* arg, const char* progname, CommandFiles& files,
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
      break;
    case kFilterOption: {
      SortKey key = SortKey::kFilename;
      SString value;
      bool exclude = false;
      if (!parsefilter(arg, key, value, exclude)) {
        std::fprintf(stderr, "unknown filter \"%s\"\n", messagetext(arg).c_str());
        usage(progname);
        return 1;
      }
      settings.filter.setfilter(key, value.text, exclude);
      break;
    }
    case kLayoutOption:
      if (strcasecmp(arg, "classic") == 0 || strcasecmp(arg, "modern") == 0) {
        settings.modern = strcasecmp(arg, "modern") == 0 ? 1 : 0;
        break;
      }
      std::fprintf(stderr, "unknown layout \"%s\" (classic or modern)\n", messagetext(arg).c_str());
      usage(progname);
      return 1;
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
    case kNaturalOption:
      // Natural order of file names is an order of its own, so --natural alone sorts.
      settings.natural = 1;
      settings.sortpage = 1;
      break;
    case kItemstyleOption:
      settings.itemstyle = arg;
      break;
    case kBaseUrlOption:
      settings.baseurl = arg;
      break;
    case kDepthOption:
      if (!parsedepth(arg, settings.depth)) {
        std::fprintf(stderr, "%s: --depth needs a number of levels, not \"%s\"\n", progname,
                     messagetext(arg).c_str());
        usage(progname);
        return 1;
      }
      break;
    case kIncludeOption:
    case kExcludeOption:
      if (*arg == '\0') {
        std::fprintf(stderr, "%s: --%s needs a pattern\n", progname,
                     code == kIncludeOption ? "include" : "exclude");
        usage(progname);
        return 1;
      }
      (code == kIncludeOption ? settings.patterns.include : settings.patterns.exclude)
          .emplace_back(arg);
      break;
    case kFormatOption:
    case kAuthorOption:
    case kLimitOption:
      return formatoption(code, arg, progname, settings);
  }
  return -1;
}

// One option as getopt returned it (longform: it was given by a long name). Returns -1 to go
// on, or the status to end with.
int applyoption(int code, const char* arg, bool longform, const char* progname,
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
        std::fprintf(stderr, "invalid number of jobs \"%s\"\n", messagetext(arg).c_str());
        usage(progname);
        return 1;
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
      return 0;
    case 'h':
      usage(progname);
      return 0;
    case '?':  // getopt has written its diagnostic
      usage(progname);
      return 1;
    default:
      return longonly(code, arg, progname, files, settings);
  }
  return -1;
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
    std::fprintf(stderr, "%s: ignored argument \"%s\"%s%s\n", progname,
                 messagetext(argv[i]).c_str(), hint.empty() ? "" : ": ", hint.c_str());
  }
}

}  // namespace

const OptionInfo* optiontable(size_t& count) {
  count = std::size(kOptions);
  return kOptions;
}

std::string usagetext(const char* progname) {
  return std::string("Usage: ") + progname + " [ options ]\n\n" + kHelpText + "\n\t" + kHomePage +
         "\n\n";
}

int parseoptions(int argc, char** argv, Settings& settings, CommandFiles& files) {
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
    int status = applyoption(code, optarg, index >= 0, progname, files, settings);
    if (status != -1) return status;
    index = -1;
  }
  reportignored(argc, args.data(), original, values, progname);
  if (settings.formats.size() > 1) {
    // Each output takes its own default name; one name for all of them would be none of theirs.
    if (settings.outputnamed || settings.tostdout) {
      std::fprintf(stderr,
                   "%s: --format writes %zu outputs, each under its own default name: -o and - "
                   "name one\n",
                   progname, settings.formats.size());
      return 1;
    }
    if (settings.recursive) {
      std::fprintf(stderr, "%s: --recursive writes one format at a time, not %zu\n", progname,
                   settings.formats.size());
      return 1;
    }
    for (OutputFormat format : settings.formats) {
      const int status = checkformat(progname, settings, format);
      if (status != -1) return status;
    }
    return -1;
  }
  if (settings.format != OutputFormat::kHtml) {
    return checkformat(progname, settings, settings.format);
  }
  return -1;
}

void loadoptionfiles(const CommandFiles& files, Settings& settings) {
  // The driver changes to -C's directory once the options are read; the style files are read
  // now, so a relative name is looked up there as every other name is.
  auto indirectory = [&](const std::string& name) {
    if (settings.directory.empty() || name[0] == '/') return name;
    return std::string(settings.directory.text) + "/" + name;
  };
  if (!files.custom.empty()) {
    loadliststyle(indirectory(files.custom).c_str(), settings.verbose != 0, settings.customstyle);
  }
  if (!settings.itemstyle.empty()) {
    std::string markup;
    settings.useitemstyle =
        loaditemstyle(indirectory(settings.itemstyle.text).c_str(), settings.verbose != 0, markup);
    settings.itemmarkup = markup.c_str();
  }
}

int readoptions(int argc, char** argv, Settings& settings) {
  CommandFiles files;
  int status = parseoptions(argc, argv, settings, files);
  // The style files are read once the whole command line is known, so that -v anywhere on it
  // traces the load and a command-line error reads no file.
  if (status == -1) loadoptionfiles(files, settings);
  return status;
}

}  // namespace brindlemap
