// Settings: the one process-wide record of run settings, with their defaults.
#pragma once

#include <cstdint>

#include "text/sstring.h"

// Written by option parsing, the overwrite question and template tags; read everywhere. It
// depends on nothing but SString, so every layer may read it without pulling in the driver.
// Flags are 0 (off) or 1 (on).
struct Settings {
  SString pagetitle{"Hypertext File Index"};
  SString ignorename{"index.html"};
  SString templatename;
  SString styleurl;
  SString outputname{"index.html"};
  unsigned char verbose = 0;
  unsigned char quiet = 0;
  unsigned char overwrite = 0;
  unsigned char tostdout = 0;
  unsigned char usemeta = 0;
  unsigned char showdate = 0;
  int32_t liststyle = 0;  // ListStyle number of the built-in page, 0 to 4
  int32_t sortkey = 0;    // SortKey of the built-in page when sortpage is on
  int32_t sortdir = 0;    // 1 descending, anything else ascending
  unsigned char usetemplate = 0;
  unsigned char ignoreold = 1;
  unsigned char showurl = 1;
  unsigned char usestyle = 1;
  // The built-in page is ordered by sortkey/sortdir only when --sort or --sortdir was given.
  unsigned char sortpage = 0;
  // The built-in page's filter from --filter; empty filtertext means none.
  int32_t filterkey = 0;
  SString filtertext;
  unsigned char filterexcl = 0;
};

extern Settings settings;

// Puts every field back to its default (for tests and in-process fuzzing).
void resetsettings();
