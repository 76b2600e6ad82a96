// Tag arguments: the value of a "key=value" argument and the six filter forms of a list tag.
#pragma once

#include <string>

#include "collect/filelist.h"
#include "text/sstring.h"

namespace brindlemap {

// The value of an argument: the second piece after splitting it at runs of '=' and '"' (a
// leading run is ignored). Empty when there is no second piece.
SString argvalue(const char* arg);

// Recognises the filter forms "category=", "category!=", "author=", "author!=", "newerthan=" and
// "olderthan=" at the start of arg (letter case ignored). Returns true and sets key (a SortKey),
// value and exclude; returns false, changing nothing, for any other argument.
bool parsefilter(const char* arg, SortKey& key, SString& value, bool& exclude);

// The filter forms parsefilter takes, for a message: "category=, category!=, ... or olderthan=".
std::string filterforms();

}  // namespace brindlemap
