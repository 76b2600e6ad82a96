// The option table: every option's names, value and getopt code, and getopt's tables made from it.
#pragma once

#include <getopt.h>

#include <cstddef>
#include <string>
#include <vector>

namespace brindlemap {

// What an option's value is, for the manual and the shells' completions.
enum class OptionValue { kNone, kFile, kDirectory, kWords, kText };

// One row of the option table. Rows with documented false are kept spellings that no text
// names (the old short forms "--c", "--d", "--f", "--i").
struct OptionInfo {
  const char* longname;  // without "--"; nullptr for a short option without a long name
  char shortname;        // 0 for a long-only option
  int argument;          // no_argument, required_argument or optional_argument (getopt.h)
  OptionValue value;
  const char* words;     // kWords: the values completions offer, separated by blanks (null
                         // for --format, whose words are the format table's: optionwords)
  int code;              // what getopt returns for it
  bool documented;
};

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
  kListRedirectsOption,
  kItemstyleOption,
  kBaseUrlOption,
  kDepthOption,
  kIncludeOption,
  kExcludeOption,
  kFormatOption,
  kAuthorOption,
  kLimitOption,
  kNoCacheOption,
  kWatchOption,
};

// The option table the parser reads the command line with; count receives its length. The
// rows are static.
const OptionInfo* optiontable(size_t& count);

// getopt's tables, made from the option table.
struct GetoptTables {
  std::string shortoptions;
  std::vector<struct option> longoptions;  // ends with getopt's all-zero row
};

// The tables getopt_long reads the command line with; made once, static.
const GetoptTables& getopttables();

// Whether c is a short option that takes no value, so that a cluster may go on after it.
bool isflag(char c);

// The values the completions offer for row, separated by blanks: its words, or for --format
// the names of the format table.
std::string optionwords(const OptionInfo& row);

// Whether code is the code of an option added to the classic ones (-C, -r, -j, --layout and
// the long-only options after it). A classic option's mistake, and a mistake getopt cannot pin
// on any option, keep the classic answer (getopt's line and the whole usage text); a newer
// option's is one line and a pointer to --help.
bool isnewoption(int code);

}  // namespace brindlemap
