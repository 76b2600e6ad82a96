// Command-line options: the one option table, and reading argv into a Settings value with it.
#pragma once

#include <cstddef>
#include <string>

#include "driver/settings.h"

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
  const char* words;     // kWords: the values completions offer, separated by blanks
  int code;              // what getopt returns for it
  bool documented;
  // false: the usage text leaves it out, so that the lines -h prints stay as scripts and
  // users know them; the manual, the README and the completions still name it.
  bool inusage = true;
};

// The names of the files the command line names, to be read once it is parsed.
struct CommandFiles {
  std::string custom;  // --custom (empty: none)
};

// The option table the parser reads the command line with; count receives its length. The
// rows are static.
const OptionInfo* optiontable(size_t& count);

// The usage text -h writes to standard error, for the program named progname.
std::string usagetext(const char* progname);

// Reads the options into settings (which should start as Settings{}) and files, reading no
// file, writing what help, version and command-line errors write, and reporting each ignored
// non-option argument. Returns -1 when the run goes on, or the status the run is to end with:
// 0 after help or version, 1 after a command-line error. A caller may parse again (getopt's
// state is reset at every call). argv itself is left as it is (the parser reorders a copy).
int parseoptions(int argc, char** argv, Settings& settings, CommandFiles& files);

// Reads the style files the command line named (--custom, --itemstyle) into settings, a
// relative name inside -C's directory (the driver changes to that directory itself); a file
// that cannot be read is reported and its default used.
void loadoptionfiles(const CommandFiles& files, Settings& settings);

// parseoptions, then loadoptionfiles when the run goes on; returns as parseoptions does.
int readoptions(int argc, char** argv, Settings& settings);

}  // namespace brindlemap
