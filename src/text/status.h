// Status: the outcome of a step that can fail, naming what failed, carried up to the driver.
#pragma once

#include <string>
#include <utility>

namespace brindlemap {

// What failed. The driver alone turns a kind into the run's exit status (and decides whether
// the run goes on); the modules below only say what went wrong.
enum class Failure : unsigned char {
  kNone = 0,
  kRequest,   // what was asked cannot be done: an option, a template, a check of the documents
  kListing,   // a directory could not be listed
  kOutput,    // an output could not be written or put in place
  kDocument,  // a document could not be read to its end, or its texts outgrew memory
  kMemory,    // memory ran out
};

// ok() when nothing failed. Otherwise message (complete lines, line end included) is still to
// be written to standard error (text/report.h) by whoever ends the step; it is empty when the
// failure was reported where it arose. Warnings that do not end a step are written where they
// arise; only a failure travels in a Status.
struct Status {
  Failure kind = Failure::kNone;
  std::string message;

  bool ok() const { return kind == Failure::kNone; }
  static Status failure(Failure kind, std::string message) {
    return Status{kind, std::move(message)};
  }
};

}  // namespace brindlemap
