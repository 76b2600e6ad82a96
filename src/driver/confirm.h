// Overwrite confirmation: asks before an existing output file is replaced.
#pragma once

#include "driver/settings.h"
#include "text/sstring.h"

namespace brindlemap {

// Asks on the console whether the existing file name may be replaced; may change
// settings.outputname and settings.overwrite. Returns 0 to go ahead, 1 to abort the run. name is
// a copy, since the dialogue replaces settings.outputname while it runs.
int confirmoverwrite(SString name, Settings& settings);

}  // namespace brindlemap
