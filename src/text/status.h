// Status: the outcome of a step that can end the run, carried up to the driver.
#pragma once

#include <string>
#include <utility>

namespace brindlemap {

// ok() when exitcode is 0. Otherwise the run is to end with exitcode once the driver has written
// message (complete, line end included; may be empty) to standard error. Warnings that do not
// end the run are written by the module where they arise; only an ending travels in a Status.
struct Status {
  int exitcode = 0;
  std::string message;

  bool ok() const { return exitcode == 0; }
  static Status failure(int exitcode, std::string message) {
    return Status{exitcode, std::move(message)};
  }
};

}  // namespace brindlemap
