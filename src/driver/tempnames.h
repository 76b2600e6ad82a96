// The names a page's temporary files have beside the file the page replaces.
#pragma once

#include <string>

namespace brindlemap {

// The page is written under kTempName, and the backup made under kStagingName before it is
// renamed to NAME.bak; both in the directory of the file replaced.
inline constexpr char kTempName[] = ".~tmpfile~";
inline constexpr char kStagingName[] = ".~tmpbak~";

// The temporary name of the k-th of several pages a run holds open in one directory at once
// (the several outputs of one run, written before any is put in place): kTempName for the one
// put in place last (the only one of a single page), ".~tmpfileK~" for the others.
inline std::string templeaf(size_t k) {
  return k == 0 ? std::string(kTempName) : ".~tmpfile" + std::to_string(k) + "~";
}

// Returns the name leaf would have in the directory of path: leaf alone for a bare name.
inline std::string sibling(const std::string& path, const char* leaf) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(leaf) : path.substr(0, slash + 1) + leaf;
}

// Returns the directory of path as reports name it: "." for a bare name, "/" for one at the root.
inline std::string directoryshown(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace brindlemap
