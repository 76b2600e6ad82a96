// Tests for option parsing: every option's effect on the settings, and what is written.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/settings.h"
#include "text/identity.h"

using namespace brindlemap;

namespace {

// Stands for the usage text in the cases below; the text itself is pinned by the end-to-end
// tests, and here it is what -h writes.
const std::string kUsage = "<usage>";
// What follows the one line of a newer option's mistake.
const std::string kTry = "Try 'brindlemap --help' for more information.\n";

// Settings written one field a line, so that a mismatch shows which fields differ.
class Description {
 public:
  void add(const char* name, const SString& v) {
    text_ += std::string(name) + "=\"" + v.text + "\"\n";
  }
  void add(const char* name, long long v) {
    text_ += std::string(name) + "=" + std::to_string(v) + "\n";
  }
  template <typename Enum>
    requires std::is_enum_v<Enum>
  void add(const char* name, Enum v) {
    add(name, static_cast<long long>(v));
  }
  void add(const char* name, const std::vector<OutputFormat>& v) {
    for (OutputFormat f : v) add(name, f);
  }
  void add(const char* name, const std::vector<std::string>& v) {
    for (const std::string& p : v) text_ += std::string(name) + "=\"" + p + "\"\n";
  }
  void add(const char*, const CustomStyle& v) {
    for (const char* field : v.fields) text_ += std::string("custom=\"") + field + "\"\n";
  }
  void add(const char*, const Filter& v) {
    const auto& [key, text, exclude] = v;
    add("filterkey", key);
    add("filtertext", text);
    add("filterexcl", exclude);
  }
  void add(const char*, const NamePatterns& v) {
    const auto& [include, exclude, own] = v;
    add("include", include);
    add("exclude", exclude);
    add("own", own);
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Every field of s. The fields are bound by position, the structs inside too: a field added to
// Settings (or taken away) stops this from compiling until it is described, so the comparison
// below can miss none.
std::string describe(const Settings& s) {
  const auto& [pagetitle, ignorename, templatename, styleurl, outputname, verbose, quiet,
               overwrite, tostdout, usemeta, showdate, liststyle, customstyle, sortkey, sortdir,
               usetemplate, ignoreold, showurl, usestyle, sortpage, filter, directory, baseurl,
               recursive, depth, patterns, modern, lang, charset, escapetext, fulltitles, natural,
               listredirects, itemstyle, itemmarkup, useitemstyle, format, formats, outputnamed,
               author, limit, jobs, nocache, watch, generated] = s;
  Description d;
  d.add("pagetitle", pagetitle);
  d.add("ignorename", ignorename);
  d.add("templatename", templatename);
  d.add("styleurl", styleurl);
  d.add("outputname", outputname);
  d.add("verbose", verbose);
  d.add("quiet", quiet);
  d.add("overwrite", overwrite);
  d.add("tostdout", tostdout);
  d.add("usemeta", usemeta);
  d.add("showdate", showdate);
  d.add("liststyle", liststyle);
  d.add("customstyle", customstyle);
  d.add("sortkey", sortkey);
  d.add("sortdir", sortdir);
  d.add("usetemplate", usetemplate);
  d.add("ignoreold", ignoreold);
  d.add("showurl", showurl);
  d.add("usestyle", usestyle);
  d.add("sortpage", sortpage);
  d.add("filter", filter);
  d.add("directory", directory);
  d.add("baseurl", baseurl);
  d.add("recursive", recursive);
  d.add("depth", depth);
  d.add("patterns", patterns);
  d.add("modern", modern);
  d.add("lang", lang);
  d.add("charset", charset);
  d.add("escapetext", escapetext);
  d.add("fulltitles", fulltitles);
  d.add("natural", natural);
  d.add("listredirects", listredirects);
  d.add("itemstyle", itemstyle);
  d.add("itemmarkup", itemmarkup);
  d.add("useitemstyle", useitemstyle);
  d.add("format", format);
  d.add("formats", formats);
  d.add("outputnamed", outputnamed);
  d.add("author", author);
  d.add("limit", limit);
  d.add("jobs", jobs);
  d.add("nocache", nocache);
  d.add("watch", watch);
  d.add("generated", generated);
  return d.text();
}

// -o NAME's effect.
void named(Settings& s, const char* name) {
  s.outputname = name;
  // The flag is separate from the name because a format brings its own default name, which must
  // not replace one given with -o. It is set for an empty name too, as the case with -o ""
  // expects.
  s.outputnamed = 1;
}

// The effect of --format without -o: the name changes with the format but outputnamed stays 0. A
// case that also gives -o has to pass that name here and set the flag itself.
void format(Settings& s, OutputFormat f, const char* outputname) {
  s.format = f;
  s.outputname = outputname;
}

struct Outcome {
  Parsed status;
  std::string out;
  std::string err;
};

Outcome parse(const std::vector<const char*>& args, Settings& settings) {
  std::vector<std::string> storage{"brindlemap"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Parsed status = readoptions(static_cast<int>(storage.size()), argv.data(), settings);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, err};
}

// For cases that leave the settings as they start. It has to be defined before kCases, which
// copies it while being initialized; objects at this level are initialized in the order they stand
// in the file.
const std::function<void(Settings&)> kDefaults = [](Settings&) {};

// The custom style as a style file that cannot be read leaves it.
void fallbackstyle(Settings& s) {
  // The order is that of the fields: the list's opening and closing tags, then an item's.
  const char* texts[] = {"<ul>", "</ul>", "<li>", "</li>"};
  // snprintf cuts a text to the field's size and ends it with a null, so the copy can't run past
  // the array.
  for (int k = 0; k < 4; ++k)
    std::snprintf(s.customstyle.fields[k], kCustomFieldSize, "%s", texts[k]);
}

using enum Parsed;

struct Case {
  std::vector<const char*> args;
  std::function<void(Settings&)> want;  // the changes from the defaults
  Parsed status = kGoOn;
  std::string out{};
  std::string err{};
  bool posix = false;  // run with POSIXLY_CORRECT set
};

// The cases run in order in one process, so each also shows that the parser starts afresh after
// the one before it, including one that stopped in the middle of a cluster (-Vv).
const Case kCases[] = {
    {{}, kDefaults},
    // Standard output: any element that is exactly "-", option values included.
    {{"-"}, [](Settings& s) { s.tostdout = 1; }},
    {{"-o", "-"},
     [](Settings& s) {
       s.tostdout = 1;
       named(s, "-");
     }},
    {{"-T", "-"},
     [](Settings& s) {
       s.tostdout = 1;
       s.pagetitle = "-";
     }},
    {{"-T-"}, [](Settings& s) { s.pagetitle = "-"; }},
    // Help, version and errors.
    {{"-h"}, kDefaults, kAnswered, "", kUsage},
    {{"--help"}, kDefaults, kAnswered, "", kUsage},
    {{"-V"}, kDefaults, kAnswered, "brindlemap version " BRINDLEMAP_VERSION "\n", ""},
    {{"-Vv"}, kDefaults, kAnswered, "brindlemap version " BRINDLEMAP_VERSION "\n", ""},
    {{"-V", "-x"}, kDefaults, kAnswered, "brindlemap version " BRINDLEMAP_VERSION "\n", ""},
    {{"-x"}, kDefaults, kRefused, "", "brindlemap: invalid option -- 'x'\n" + kUsage},
    {{"-x", "-V"}, kDefaults, kRefused, "", "brindlemap: invalid option -- 'x'\n" + kUsage},
    {{"-v", "-x", "-f"},
     [](Settings& s) { s.verbose = 1; },
     kRefused,
     "",
     "brindlemap: invalid option -- 'x'\n" + kUsage},
    {{"--ver"},
     kDefaults,
     kRefused,
     "",
     "brindlemap: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\n" + kUsage},
    {{"--no"},
     kDefaults,
     kRefused,
     "",
     "brindlemap: option '--no' is ambiguous; possibilities: '--no-ignore' '--no-stylesheet' '--no-cache'\n" +
         kUsage},
    {{"--bogus"}, kDefaults, kRefused, "", "brindlemap: unrecognized option '--bogus'\n" + kUsage},
    {{"-o"}, kDefaults, kRefused, "", "brindlemap: option requires an argument -- 'o'\n" + kUsage},
    {{"--sortdir"},
     kDefaults,
     kRefused,
     "",
     "brindlemap: option '--sortdir' requires an argument\n" + kUsage},
    {{"--help=me"},
     kDefaults,
     kRefused,
     "",
     "brindlemap: option '--help' doesn't allow an argument\n" + kUsage},
    // Flags, in order: a later option overrides an earlier one.
    {{"-v"}, [](Settings& s) { s.verbose = 1; }},
    {{"--verb"}, [](Settings& s) { s.verbose = 1; }},
    // Shortened names that longer option names made ambiguous keep their old meaning.
    {{"--d"}, [](Settings& s) { s.showdate = 1; }},
    {{"--i=old.html"}, [](Settings& s) { s.ignorename = "old.html"; }},
    {{"--i", "-I"}, [](Settings& s) { s.ignoreold = 0; }},
    // Messages and values show them as typed.
    {{"--d=x"}, kDefaults, kRefused, "",
     "brindlemap: option '--d' doesn't allow an argument\n" + kUsage},
    {{"--layout"}, kDefaults, kRefused, "",
     "brindlemap: option '--layout' requires an argument\n" + kTry},
    {{"-j"}, kDefaults, kRefused, "", "brindlemap: option requires an argument -- 'j'\n" + kTry},
    {{"--natural=x"}, kDefaults, kRefused, "",
     "brindlemap: option '--natural' doesn't allow an argument\n" + kTry},
    {{"-T", "--d"}, [](Settings& s) { s.pagetitle = "--d"; }},
    {{"x", "--i=old.html"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"x\"\nbrindlemap: ignored argument \"--i=old.html\"\n", true},
    {{"--c", "missing.style"},
     [](Settings& s) {
       s.liststyle = ListStyleId::kCustom;
       fallbackstyle(s);
     },
     kGoOn,
     "",
     "could not open file missing.style\ndefaulting to standard liststyle\n"},
    {{"--de=2", "--di=.", "--in=*.htm"},
     [](Settings& s) {
       s.depth = 2;
       s.directory = ".";
       s.patterns.include = {"*.htm"};
     },
     kGoOn,
     "",
     "brindlemap: --depth is for a tree run: without -r it changes nothing\n"},
    {{"-v", "-q"},
     [](Settings& s) {
       s.quiet = 1;
       s.overwrite = 1;
     }},
    {{"-q", "-v"},
     [](Settings& s) {
       s.verbose = 1;
       s.quiet = 1;
       s.overwrite = 1;
     }},
    {{"--quiet"},
     [](Settings& s) {
       s.quiet = 1;
       s.overwrite = 1;
     }},
    {{"-f"}, [](Settings& s) { s.overwrite = 1; }},
    {{"--overwrite"}, [](Settings& s) { s.overwrite = 1; }},
    {{"-dm"},
     [](Settings& s) {
       s.showdate = 1;
       s.usemeta = 1;
     }},
    {{"--date", "--usemeta"},
     [](Settings& s) {
       s.showdate = 1;
       s.usemeta = 1;
     }},
    {{"-n"}, [](Settings& s) { s.liststyle = static_cast<ListStyleId>(1); }},
    {{"-u", "-n", "-p"}, [](Settings& s) { s.liststyle = static_cast<ListStyleId>(2); }},
    {{"-p", "-u"}, kDefaults},
    // Texts: attached or as the next argument.
    {{"-opage.html"}, [](Settings& s) { named(s, "page.html"); }},
    {{"-o", "page.html"}, [](Settings& s) { named(s, "page.html"); }},
    {{"-o", ""}, [](Settings& s) { named(s, ""); }},
    {{"-T", "My <b>Index</b>"}, [](Settings& s) { s.pagetitle = "My <b>Index</b>"; }},
    {{"--title", "Index"}, [](Settings& s) { s.pagetitle = "Index"; }},
    {{"--title=Index"}, [](Settings& s) { s.pagetitle = "Index"; }},
    {{"-t", "t.html"},
     [](Settings& s) {
       s.usetemplate = 1;
       s.templatename = "t.html";
     }},
    {{"--template=t.html"},
     [](Settings& s) {
       s.usetemplate = 1;
       s.templatename = "t.html";
     }},
    // The optional arguments count only when attached.
    {{"-I"}, [](Settings& s) { s.ignoreold = 0; }},
    {{"--no-ignore"}, [](Settings& s) { s.ignoreold = 0; }},
    {{"-I", "-i"}, kDefaults},
    {{"-iold.html"}, [](Settings& s) { s.ignorename = "old.html"; }},
    {{"--ignoreold=old.html"}, [](Settings& s) { s.ignorename = "old.html"; }},
    {{"-i=old.html"}, [](Settings& s) { s.ignorename = "old.html"; }},
    {{"--ignoreold", "old.html"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"old.html\": use --ignoreold=old.html\n"},
    {{"--ign", "old.html"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"old.html\": use --ignoreold=old.html\n"},
    // Only the short form's '=' is no part of the name.
    {{"--ignoreold==x.html"}, [](Settings& s) { s.ignorename = "=x.html"; }},
    {{"-i==x.html"}, [](Settings& s) { s.ignorename = "=x.html"; }},
    // The hint comes from the word before only when that word was an option: not another
    // option's value, not a word after "--" or after POSIXLY_CORRECT stopped the parsing.
    {{"-vs", "site.css"}, [](Settings& s) { s.verbose = 1; }, kGoOn, "",
     "brindlemap: ignored argument \"site.css\": use --stylesheet=site.css\n"},
    {{"-fi", "old.html"}, [](Settings& s) { s.overwrite = 1; }, kGoOn, "",
     "brindlemap: ignored argument \"old.html\": use --ignoreold=old.html\n"},
    {{"--i", "old.html"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"old.html\": use --ignoreold=old.html\n"},
    {{"-Ts", "x"}, [](Settings& s) { s.pagetitle = "s"; }, kGoOn, "",
     "brindlemap: ignored argument \"x\"\n"},
    {{"-T", "-s", "x", "-"},
     [](Settings& s) {
       s.pagetitle = "-s";
       s.tostdout = 1;
     },
     kGoOn, "", "brindlemap: ignored argument \"x\"\n"},
    {{"--", "-s", "x"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"-s\"\nbrindlemap: ignored argument \"x\"\n"},
    {{"y", "-s", "x"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"y\"\nbrindlemap: ignored argument \"-s\"\n"
     "brindlemap: ignored argument \"x\"\n",
     true},
    {{"y", "-s", "x"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"y\"\nbrindlemap: ignored argument \"x\": "
     "use --stylesheet=x\n"},
    {{"-S"}, [](Settings& s) { s.usestyle = 0; }},
    {{"--no-stylesheet"}, [](Settings& s) { s.usestyle = 0; }},
    {{"-S", "-s"}, kDefaults},
    {{"-s", "site.css"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"site.css\": use --stylesheet=site.css\n"},
    {{"--stylesheet=site.css"}, [](Settings& s) { s.styleurl = "site.css"; }},
    {{"--stylesheet=site.css", "-S"},
     [](Settings& s) {
       s.styleurl = "site.css";
       s.usestyle = 0;
     }},
    // Sorting the built-in page.
    {{"--sort"}, [](Settings& s) { s.sortpage = 1; }},
    {{"--sort=title"},
     [](Settings& s) {
       s.sortkey = static_cast<SortKey>(1);
       s.sortpage = 1;
     }},
    {{"--sort=TITLE"},
     [](Settings& s) {
       s.sortkey = static_cast<SortKey>(1);
       s.sortpage = 1;
     }},
    {{"--sort=Author"},
     [](Settings& s) {
       s.sortkey = static_cast<SortKey>(5);
       s.sortpage = 1;
     }},
    {{"--sort=cat"},
     [](Settings& s) {
       s.sortkey = static_cast<SortKey>(3);
       s.sortpage = 1;
     }},
    {{"--sort=category"},
     [](Settings& s) { s.sortpage = 1; },
     kGoOn,
     "",
     "Unknown sort key \"category\", defaulting to filename (valid keys: file, title, desc, cat, "
     "date, author, size, mtime).\n"},
    {{"--sort=date", "--sort=", "-v"},
     [](Settings& s) {
       s.sortpage = 1;
       s.verbose = 1;
     },
     kGoOn,
     "",
     "Unknown sort key \"\", defaulting to filename (valid keys: file, title, desc, cat, date, "
     "author, size, mtime).\n"},
    {{"--sort", "date"}, [](Settings& s) { s.sortpage = 1; }, kGoOn, "",
     "brindlemap: ignored argument \"date\": use --sort=date\n"},
    {{"-", "--sort=date"},
     [](Settings& s) {
       s.tostdout = 1;
       s.sortkey = static_cast<SortKey>(4);
       s.sortpage = 1;
     }},
    {{"--sortd=rev"},
     [](Settings& s) {
       s.sortdir = 1;
       s.sortpage = 1;
     }},
    {{"--sortdir", "Reverse"},
     [](Settings& s) {
       s.sortdir = 1;
       s.sortpage = 1;
     }},
    {{"--sortdir=revolve"},
     [](Settings& s) {
       s.sortdir = 1;
       s.sortpage = 1;
     }},
    {{"--sortdir=re"}, [](Settings& s) { s.sortpage = 1; }, kGoOn, "",
     "brindlemap: unknown --sortdir \"re\": the list keeps its normal order (--sortdir takes rev "
     "or normal)\n"},
    {{"--sortdir=rev", "--sortdir=forward"}, [](Settings& s) { s.sortpage = 1; }, kGoOn, "",
     "brindlemap: unknown --sortdir \"forward\": the list keeps its normal order (--sortdir "
     "takes rev or normal)\n"},
    {{"--sortdir=rev", "--sortdir=Normal"}, [](Settings& s) { s.sortpage = 1; }},
    // The built-in page's custom style and filter.
    // A device is no style file: the load falls back to the unnumbered style's texts.
    {{"--custom=/dev/null"},
     [](Settings& s) {
       s.liststyle = ListStyleId::kCustom;
       fallbackstyle(s);
     },
     kGoOn,
     "",
     "could not open file /dev/null\ndefaulting to standard liststyle\n"},
    {{"--cust", "/dev/null", "-n"},
     [](Settings& s) {
       s.liststyle = ListStyleId::kNumbered;
       fallbackstyle(s);
     },
     kGoOn,
     "",
     "could not open file /dev/null\ndefaulting to standard liststyle\n"},
    {{"--filter=category=News"},
     [](Settings& s) {
       s.filter.key = static_cast<SortKey>(3);
       s.filter.text = "News";
       s.filter.exclude = false;
     }},
    {{"--filter", "AUTHOR!=\"bob\""},
     [](Settings& s) {
       s.filter.key = static_cast<SortKey>(5);
       s.filter.text = "bob";
       s.filter.exclude = true;
     }},
    {{"--filter=author=ann", "--filter=olderthan=1/2/2003"},
     [](Settings& s) {
       s.filter.key = static_cast<SortKey>(4);
       s.filter.text = "1/2/2003";
       s.filter.exclude = true;
     }},
    {{"--filter=newerthan=2003"},
     [](Settings& s) {
       s.filter.key = static_cast<SortKey>(4);
       s.filter.text = "2003";
       s.filter.exclude = false;
     }},
    {{"--filter=category="}, [](Settings& s) { s.filter.key = static_cast<SortKey>(3); }},
    {{"-v", "--filter=abc", "-f"},
     [](Settings& s) { s.verbose = 1; },
     kRefused,
     "",
     "brindlemap: unknown filter \"abc\": --filter takes category=, category!=, author=, author!=, newerthan= or olderthan= and a value\n" + kTry},
    {{"--filter=title=x"}, kDefaults, kRefused, "", "brindlemap: unknown filter \"title=x\": --filter takes category=, category!=, author=, author!=, newerthan= or olderthan= and a value\n" + kTry},
    {{"--filter=\x01"}, kDefaults, kRefused, "", "brindlemap: unknown filter \"\\x01\": --filter takes category=, category!=, author=, author!=, newerthan= or olderthan= and a value\n" + kTry},
    // The formats: each its own default output name unless -o gives one, wherever it stands.
    {{"--format=json"}, [](Settings& s) { format(s, OutputFormat::kJson, "index.json"); }},
    {{"--format=html"}, kDefaults},
    {{"--f=author=ann"},
     [](Settings& s) {
       s.filter.key = static_cast<SortKey>(5);
       s.filter.text = "ann";
     }},
    {{"--fo=json"}, [](Settings& s) { format(s, OutputFormat::kJson, "index.json"); }},
    {{"--format=JSON", "--format=html"}, kDefaults},
    {{"--form", "Atom", "--base-url=https://example.org/", "--author=Ann", "--limit=7"},
     [](Settings& s) {
       format(s, OutputFormat::kAtom, "feed.atom");
       s.baseurl = "https://example.org/";
       s.author = "Ann";
       s.limit = 7;
     }},
    {{"-o", "map.xml", "--format=sitemap", "--base-url=x+y://h"},
     [](Settings& s) {
       format(s, OutputFormat::kSitemap, "map.xml");
       s.outputnamed = 1;
       s.baseurl = "x+y://h";
     }},
    {{"--format=sitemap", "--base-url=https://example.org/", "-"},
     [](Settings& s) {
       format(s, OutputFormat::kSitemap, "sitemap.xml");
       s.baseurl = "https://example.org/";
       s.tostdout = 1;
     }},
    {{"--limit=2147483647", "--author="}, [](Settings& s) { s.limit = 2147483647; }},
    {{"--format=xml\x1b"},
     kDefaults,
     kRefused,
     "",
     "brindlemap: unknown format \"xml\\x1b\": --format takes html, json, atom or sitemap, or a "
     "comma list of them\n" + kTry},
    {{"--format="}, kDefaults, kRefused, "",
     "brindlemap: unknown format \"\": --format takes html, json, atom or sitemap, or a "
     "comma list of them\n" + kTry},
    {{"--format=atom", "--author=A"},
     [](Settings& s) {
       format(s, OutputFormat::kAtom, "feed.atom");
       s.author = "A";
     },
     kRefused,
     "",
     "brindlemap: --format=atom needs --base-url=URL, the absolute address the documents are "
     "published under\n" + kTry},
    // What a base address must be is checked once the command line is read, alike for every
    // format (test_formats).
    {{"--format=sitemap", "--base-url=example.org/docs"},
     [](Settings& s) {
       format(s, OutputFormat::kSitemap, "sitemap.xml");
       s.baseurl = "example.org/docs";
     }},
    {{"--limit=0"}, kDefaults, kRefused, "",
     "brindlemap: bad --limit \"0\": give a whole number of entries, 1 or more\n" + kTry},
    {{"--limit=+5"}, kDefaults, kRefused, "",
     "brindlemap: bad --limit \"+5\": give a whole number of entries, 1 or more\n" + kTry},
    {{"--limit=5 "}, kDefaults, kRefused, "",
     "brindlemap: bad --limit \"5 \": give a whole number of entries, 1 or more\n" + kTry},
    {{"--limit=2147483648"}, kDefaults, kRefused, "",
     "brindlemap: bad --limit \"2147483648\": give a whole number of entries, 1 or more\n" +
         kTry},
    // Non-option arguments, "--" and POSIXLY_CORRECT.
    {{"page.html", "-v"}, [](Settings& s) { s.verbose = 1; }, kGoOn, "",
     "brindlemap: ignored argument \"page.html\"\n"},
    {{"page.html", "-v"}, kDefaults, kGoOn, "",
     "brindlemap: ignored argument \"page.html\"\nbrindlemap: ignored argument \"-v\"\n", true},
    {{"a\x1b]0;x\x07"}, kDefaults, kGoOn, "", "brindlemap: ignored argument \"a\\x1b]0;x\\x07\"\n"},
    // The new options of whole trees, other directories and names.
    {{"-r", "--depth=2", "--base-url=https://example.org/d/", "-C", "."},
     [](Settings& s) {
       s.recursive = 1;
       s.depth = 2;
       s.baseurl = "https://example.org/d/";
       s.directory = ".";
     }},
    {{"--recursive", "--directory=."},
     [](Settings& s) {
       s.recursive = 1;
       s.directory = ".";
     }},
    {{"--include=*.htm", "--include", "*.HTML", "--exclude=*_source.html"},
     [](Settings& s) {
       s.patterns.include = {"*.htm", "*.HTML"};
       s.patterns.exclude = {"*_source.html"};
     }},
    {{"--depth=two"}, kDefaults, kRefused, "",
     "brindlemap: bad --depth \"two\": give a whole number of levels, 0 or more\n" + kTry},
    {{"--depth=-1"}, kDefaults, kRefused, "",
     "brindlemap: bad --depth \"-1\": give a whole number of levels, 0 or more\n" + kTry},
    {{"--include="}, kDefaults, kRefused, "",
     "brindlemap: empty --include: give a pattern of names, such as '*.htm'\n" + kTry},
    {{"-C", "no-such-directory"}, [](Settings& s) { s.directory = "no-such-directory"; }},
    {{"-f", "page.html", "-v", "-"},
     [](Settings& s) {
       s.overwrite = 1;
       s.tostdout = 1;
     },
     kGoOn,
     "",
     "brindlemap: ignored argument \"page.html\"\nbrindlemap: ignored argument \"-v\"\n",
     true},
    {{"--", "-v"}, kDefaults, kGoOn, "", "brindlemap: ignored argument \"-v\"\n"},
    {{"-f", "--", "-x"}, [](Settings& s) { s.overwrite = 1; }, kGoOn, "",
     "brindlemap: ignored argument \"-x\"\n"},
    // The modern layout and the text, order and item options.
    {{"--layout=modern", "--lang", "fr", "--charset=latin1"},
     [](Settings& s) {
       s.modern = 1;
       s.lang = "fr";
       s.charset = "latin1";
     }},
    {{"--layout=modern", "--layout=CLASSIC"}, kDefaults},
    {{"--lay=Modern"}, [](Settings& s) { s.modern = 1; }},
    {{"--layout=fancy"}, kDefaults, kRefused, "",
     "brindlemap: unknown layout \"fancy\": --layout takes classic or modern\n" + kTry},
    {{"--escape-text"}, [](Settings& s) { s.escapetext = 1; }},
    {{"--natural"},
     [](Settings& s) {
       s.natural = 1;
       s.sortpage = 1;
     }},
    {{"--sort=size"},
     [](Settings& s) {
       s.sortkey = SortKey::kSize;
       s.sortpage = 1;
     }},
    {{"--sort=MTIME", "--sortdir=rev"},
     [](Settings& s) {
       s.sortkey = SortKey::kMtime;
       s.sortdir = 1;
       s.sortpage = 1;
     }},
    {{"--itemstyle=no such file"},
     [](Settings& s) { s.itemstyle = "no such file"; },
     kGoOn,
     "",
     "could not open item style file no such file: No such file or directory\n"},
};

// Puts the real usage text where an expected text has the placeholder: "...invalid option --
// 'x'\n<usage>" becomes the message followed by the full usage. Only the first placeholder is
// replaced, so a case may hold one at most.
std::string withusage(std::string text, const std::string& usage) {
  size_t at = text.find(kUsage);
  // Many expected texts have no placeholder and must come back unchanged; replace would throw when
  // given npos as its position.
  if (at != std::string::npos) text.replace(at, kUsage.size(), usage);
  return text;
}

// Runs the whole table in order. Each case starts from default settings, and its status, both
// streams and the settings are compared, so a case also pins what must not change.
TEST(Options, EveryOptionsEffectAndOutput) {
  // The variable may be set in the environment the tests are started from, and it would change how
  // words after a non-option are treated.
  unsetenv("POSIXLY_CORRECT");
  Settings scratch;
  // The usage text is taken from a real -h run, so the error cases are compared with what help
  // writes. The settings of this run aren't looked at.
  const std::string usage = parse({"-h"}, scratch).err;
  // The later comparisons rest on this text. If it were empty, cases that lost their usage output
  // would still pass, so the test stops here instead of going on. rfind with position 0 tests for
  // a prefix.
  ASSERT_EQ(usage.rfind("Usage: brindlemap [ options ]\n", 0), 0u) << usage;
  for (const Case& c : kCases) {
    std::string line;
    // The brackets keep an empty argument, or one containing blanks, recognizable in a failure
    // message.
    for (const char* arg : c.args) line += std::string(" [") + arg + "]";
    SCOPED_TRACE((c.posix ? "POSIXLY_CORRECT" : "") + line);
    // Set for this one parse and removed right after it, so the next case runs without it.
    if (c.posix) setenv("POSIXLY_CORRECT", "1", 1);
    Settings settings;
    Outcome got = parse(c.args, settings);
    unsetenv("POSIXLY_CORRECT");
    Settings want;
    // The changes are applied to fresh defaults, so a field the case doesn't mention is expected
    // to keep its default value.
    c.want(want);
    // These are EXPECT checks, so a failing case still shows its other differences and doesn't
    // keep the cases after it from running.
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, withusage(c.err, usage));
    // Settings are compared even when the status is 1. That pins how far parsing got: "-v -x -f"
    // must leave verbose at 1 and overwrite at 0.
    EXPECT_EQ(describe(settings), describe(want));
  }
}

}  // namespace
