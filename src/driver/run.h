// The program's one run: options, document list, page, and the replacement of the output.
#pragma once

#include "collect/filelist.h"
#include "driver/settings.h"
#include "output/listing.h"
#include "output/writer.h"
#include "text/status.h"

namespace brindlemap {

// The writer the settings choose: the template, the modern page or the classic page.
PageWriter pagewriter(const Settings& settings);

// Ends the run on a failure: writes its message and returns its status.
int finish(const Status& status);

// The built-in page takes its order from the command line (a template's list tags choose
// their own).
void preparebuiltinpage(const Settings& settings, FileList& list);

// What the page writers are given, from the settings as they stand when the page is written
// (the overwrite question may have changed the output name). Borrows the settings' texts.
PageRequest pagerequest(const Settings& settings);

// Which documents an output at outputname (null: standard output) shows and how it links them
// (links), from the settings. Borrows nothing.
Selection listselection(const Settings& settings, const char* outputname, const LinkBase& links);

// Records in selection which file name is (device and inode), so that the listing leaves that
// file out under any name; nothing when there is none yet.
void identifyoutput(const char* name, Selection& selection);

// Runs the program with the process's arguments (argv[0] is the name it was invoked by) and
// returns the exit status. Nothing below it ends the process: every ending comes back here.
int runmain(int argc, char** argv);

}  // namespace brindlemap
