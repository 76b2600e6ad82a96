// Option files: the style files the command line names, read once the whole line is known.
#pragma once

#include <string>

#include "driver/settings.h"

namespace brindlemap {

// The names of the files the command line names, to be read once it is parsed.
struct CommandFiles {
  std::string custom;  // --custom (empty: none)
};

// Returns name as seen from where the program started: a relative name inside -C's directory
// (the driver changes to that directory itself) with that directory before it.
std::string fromstart(const Settings& settings, const std::string& name);

// Reads the style files the command line named (--custom, --itemstyle) into settings, a
// relative name inside -C's directory (the driver changes to that directory itself); a file
// that cannot be read is reported and its default used.
void loadoptionfiles(const CommandFiles& files, Settings& settings);

}  // namespace brindlemap
