// Name patterns: which file names of a directory are documents to list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindlemap {

// The --include and --exclude patterns, matched with the shell's rules (fnmatch, no flags) on
// the bare file name. With no include pattern a name is a document when it ends in ".html" in
// any letter case. A name beginning with '.' is a document only when a pattern that begins with
// '.' includes it. A name any exclude pattern matches is never a document, and neither are
// "." and "..".
struct NamePatterns {
  std::vector<std::string> include;
  std::vector<std::string> exclude;

  // The pages a tree run writes in its directories ("index.html"), and further files of its
  // own ("search-index.js", and the directory "search-index" at a tree's start, which the
  // tree walk does not enter). A page name, NAME.bak and NAME.orig beside it are still listed
  // when the patterns take them (what a run says of them stays as it was), but never counted
  // as documents: a run over a tree its last run wrote must count what that run counted.
  std::vector<std::string> own;

  // True when name is a document.
  bool matches(const char* name) const;
  // True when name is one of own, or NAME.bak or NAME.orig of one (ownfile() below).
  bool ownfile(std::string_view name) const;
  // The text a listing failure is reported under: "*.html", or the include patterns joined
  // with a blank.
  std::string label() const;
};

// True when the bare name is one of own, or NAME.bak or NAME.orig of one: a file the run itself
// writes, which no count and no listing of documents includes.
bool ownfile(std::string_view name, const std::vector<std::string>& own);

}  // namespace brindlemap
