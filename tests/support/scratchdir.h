// Unit-test support: a fresh current directory for each test, and whole-file write and read.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

// A directory made fresh under testing::TempDir() that is the current directory for as long as
// the object lives. Failures are reported to the running test; none throws.
class ScratchDir {
 public:
  // Makes "<TempDir><prefix>-XXXXXX" and changes into it. On failure records a test failure,
  // stays in the previous directory and ok() is false: a fixture's SetUp should
  // ASSERT_TRUE(ok()) so that no test writes into whatever directory it was started in.
  explicit ScratchDir(const std::string& prefix = "scratch") {
    std::error_code ec;
    previous_ = std::filesystem::current_path(ec);
    if (ec) {
      ADD_FAILURE() << "scratch directory: cannot read the current directory: " << ec.message();
      return;
    }
    std::string pattern = testing::TempDir() + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "scratch directory: cannot make " << pattern << ": " << std::strerror(errno);
      return;
    }
    // Absolute, so that removal does not depend on where the test left the current directory.
    path_ = std::filesystem::absolute(pattern, ec);
    if (ec) path_ = pattern;
    std::filesystem::current_path(path_, ec);
    if (ec) {
      ADD_FAILURE() << "scratch directory: cannot change into " << path_ << ": " << ec.message();
      return;
    }
    ok_ = true;
  }

  // Returns to the previous current directory and removes the scratch directory with all it
  // holds; either failure is recorded against the running test.
  ~ScratchDir() {
    std::error_code ec;
    if (ok_) {
      std::filesystem::current_path(previous_, ec);
      if (ec)
        ADD_FAILURE() << "scratch directory: cannot return to " << previous_ << ": "
                      << ec.message();
    }
    if (!path_.empty()) {
      std::filesystem::remove_all(path_, ec);
      if (ec) ADD_FAILURE() << "scratch directory: cannot remove " << path_ << ": " << ec.message();
    }
  }

  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // True when the directory was made and is the current directory.
  bool ok() const { return ok_; }
  // The scratch directory's absolute path; empty when it could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
  bool ok_ = false;
};

// Writes bytes to the file name as they are, replacing what it held; a failed open is silent
// (tests then see the file missing or unchanged).
inline void putfile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Returns the bytes of the file name, or "" when it cannot be opened.
inline std::string readfile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}
