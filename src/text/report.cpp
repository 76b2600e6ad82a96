// The writer of standard error: whether the line is open, and whole messages under one lock.
#include "text/report.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "text/identity.h"
#include "text/messagetext.h"

namespace brindlemap {

namespace {

struct Writer {
  std::mutex mutex;
  bool open = false;  // the last byte written did not end a line
  int terminal = -1;  // -1: not looked at yet
  std::string name = kProgramName;
  std::string shown = kProgramName;  // name made visible, ready for a report that cannot allocate
};

Writer& writer() {
  // Made without the heap (the names fit in the strings themselves), so that even the report of
  // memory running out can be written.
  static Writer w;
  return w;
}

bool isterminal(Writer& w) {
  if (w.terminal < 0) w.terminal = isatty(STDERR_FILENO) == 1 ? 1 : 0;
  return w.terminal == 1;
}

// Writes bytes with the lock held and notes whether they leave the line open.
void emit(Writer& w, std::string_view bytes) {
  if (bytes.empty()) return;
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  w.open = bytes.back() != '\n';
}

}  // namespace

void appendpiece(std::string& out, Named name) {
  appendmessagetext(out, name.text);
}

void reportline(std::string_view message) {
  if (message.empty()) return;
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.open) emit(w, "\n");
  emit(w, message);
  std::fflush(stderr);
}

void reportformat(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string message;
  if (length > 0) {
    message.resize(size_t(length) + 1);
    std::vsnprintf(message.data(), message.size(), format, again);
    message.resize(size_t(length));
  }
  va_end(again);
  reportline(message);
}

void setreportname(std::string_view progname) {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.name.assign(progname);
  w.shown = messagetext(progname);
}

const std::string& reportname() {
  return writer().name;
}

void reportprogramfixed(const char* text) {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.open) emit(w, "\n");
  emit(w, w.shown);
  emit(w, ": ");
  emit(w, text);
  std::fflush(stderr);
}

void reportquestion(std::string_view text) {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  emit(w, text);
  w.open = false;
  std::fflush(stderr);
}

void reportprogress(std::string_view marks) {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  emit(w, marks);
}

void endprogress(bool terminal) {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (terminal) {
    emit(w, "\r   \t\n");
  } else if (w.open) {
    emit(w, "\n");
  }
}

void endline() {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.open) emit(w, "\n");
}

bool reportterminal() {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  return isterminal(w);
}

void resetreport() {
  Writer& w = writer();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.open = false;
  w.terminal = -1;
}

}  // namespace brindlemap
