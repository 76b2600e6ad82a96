// Custom list style file: the four lines that fill the custom ListStyle.
#pragma once

// Fills the custom style's four texts from the named file; falls back to the unnumbered
// style's texts, with two messages on standard error, when the file cannot be read.
void loadliststyle(const char* filename);
