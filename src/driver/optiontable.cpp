// The option table: the one list of options the parser, the usage text, the manual and the
// completions agree on.
#include "driver/optiontable.h"

#include <cstring>
#include <iterator>

#include "driver/formats.h"

namespace brindlemap {

namespace {

using V = OptionValue;

// The one option table: the parser's getopt tables are made from it, and the usage text, the
// manual and the shells' completions are checked against it (options_test). Rows with a long
// name come in the order getopt has always known them (its ambiguity messages list them so).
// A new option is a row here and a case in applyoption (optionapply.cpp).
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
    {"full-titles", 0, no_argument, V::kNone, nullptr, kFullTitlesOption, true},
    {"natural", 0, no_argument, V::kNone, nullptr, kNaturalOption, true},
    {"list-redirects", 0, no_argument, V::kNone, nullptr, kListRedirectsOption, true},
    {"itemstyle", 0, required_argument, V::kFile, nullptr, kItemstyleOption, true},
    {"directory", 'C', required_argument, V::kDirectory, nullptr, 'C', true},
    {"base-url", 0, required_argument, V::kText, nullptr, kBaseUrlOption, true},
    {"recursive", 'r', no_argument, V::kNone, nullptr, 'r', true},
    {"depth", 0, required_argument, V::kText, nullptr, kDepthOption, true},
    {"include", 0, required_argument, V::kText, nullptr, kIncludeOption, true},
    {"exclude", 0, required_argument, V::kText, nullptr, kExcludeOption, true},
    {"format", 0, required_argument, V::kWords, nullptr, kFormatOption, true},
    {"author", 0, required_argument, V::kText, nullptr, kAuthorOption, true},
    {"limit", 0, required_argument, V::kText, nullptr, kLimitOption, true},
    {"jobs", 'j', required_argument, V::kText, nullptr, 'j', true},
    {"no-cache", 0, no_argument, V::kNone, nullptr, kNoCacheOption, true},
    {"watch", 0, no_argument, V::kNone, nullptr, kWatchOption, true},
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

GetoptTables maketables() {
  GetoptTables tables;
  for (const OptionInfo& row : kOptions) {
    if (row.shortname != 0) {
      tables.shortoptions += row.shortname;
      if (row.argument != no_argument) tables.shortoptions += ':';
      if (row.argument == optional_argument) tables.shortoptions += ':';
    }
    if (row.longname != nullptr) {
      tables.longoptions.push_back({row.longname, row.argument, nullptr, row.code});
    }
  }
  tables.longoptions.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

}  // namespace

const OptionInfo* optiontable(size_t& count) {
  count = std::size(kOptions);
  return kOptions;
}

const GetoptTables& getopttables() {
  static const GetoptTables tables = maketables();
  return tables;
}

bool isflag(char c) {
  for (const OptionInfo& row : kOptions) {
    if (row.shortname == c) return row.argument == no_argument;
  }
  return false;
}

std::string optionwords(const OptionInfo& row) {
  if (row.code == kFormatOption) return formatnames(" ", " ");
  return row.words != nullptr ? row.words : "";
}

bool isnewoption(int code) {
  static const char kClassicLetters[] = "hvqVfdmunpotTiIsS";
  if (code == kCustomOption || code == kSortOption || code == kSortdirOption ||
      code == kFilterOption || (code > 0 && code < 256 && std::strchr(kClassicLetters, code))) {
    return false;
  }
  for (const OptionInfo& row : kOptions) {
    if (row.code == code) return true;
  }
  return false;
}

}  // namespace brindlemap
