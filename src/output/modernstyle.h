// The modern page's inline style sheet and scripts, embedded by the build from the files in
// output/assets (modern.css, modern.js, search.js; see embed.cmake there).
#pragma once

namespace brindlemap {

// The built-in style sheet (light and dark colour schemes; a table on wide screens, one block
// per document on narrow ones). Static text; written between <style> tags.
extern const char kModernStyleSheet[];

// The script that un-hides the filter box and makes the table's headings sort it. Static text
// without "</script" or "<!--"; written between <script> tags at the end of the body. The page
// is complete without it.
extern const char kModernScript[];

// The script of a tree page's search box: un-hides the box and, when it is first used, loads
// the tree's search index (searchindex.h) as a script from the box's data-index address, then
// lists the documents every typed word begins a word of, in the title first. Static text like
// kModernScript; written after it.
extern const char kSearchScript[];

}  // namespace brindlemap
