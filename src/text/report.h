// The one writer of standard error: every message, trace line and progress mark of a run goes
// through here, so that each message starts on its own line and names from outside cannot
// write control bytes to the terminal.
//
// The prefix rules: a message about a file or name begins with that name ("x.html: reason");
// a failure of the run as a whole begins with the program's name ("brindlemap: -C dir: reason",
// reportprogram). A message is complete lines. Progress marks (verbose dots, spinner frames)
// leave the line open; the next message first ends it, so with standard error in a file or a
// pipe every message still starts on a line of its own. What the writer writes is otherwise
// byte for byte what the caller gives. Calls may come from any thread; each message is written
// whole.
#pragma once

#include <string>
#include <string_view>

namespace brindlemap {

// A name from outside the program (a file name, an option's value, a document's text) in a
// message: written with control bytes as \xHH (messagetext.h).
struct Named {
  std::string_view text;
};
inline Named named(std::string_view text) {
  return Named{text};
}

// Appends one piece of a message to out: texts as they are, Named pieces made visible.
inline void appendpiece(std::string& out, std::string_view text) {
  out += text;
}
void appendpiece(std::string& out, Named name);

// Writes message (complete lines, made by the caller) on a line of its own: a line end first
// when a progress mark left the line open. An empty message writes nothing.
void reportline(std::string_view message);

// Writes the message printf makes of format and its arguments, as reportline does. The caller
// makes names from outside visible (messagetext) before they reach the arguments.
void reportformat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the pieces as one message.
template <typename... Pieces>
void report(const Pieces&... pieces) {
  std::string message;
  (appendpiece(message, pieces), ...);
  reportline(message);
}

// Sets the program's name for reportprogram (argv[0]; "brindlemap" until set).
void setreportname(std::string_view progname);
// The name set, for messages built elsewhere.
const std::string& reportname();

// The same as report, after "progname: ".
template <typename... Pieces>
void reportprogram(const Pieces&... pieces) {
  std::string message;
  appendpiece(message, Named{reportname()});
  message += ": ";
  (appendpiece(message, pieces), ...);
  reportline(message);
}

// The same as reportprogram with one fixed text, allocating nothing: for the report that memory
// ran out.
void reportprogramfixed(const char* text);

// Writes the lines of a question and its prompt as they are: no line end first (a question
// starts with "\r", over a spinner's line), and afterwards the line counts as ended, since the
// answer typed on the console ends it.
void reportquestion(std::string_view text);

// Writes progress marks (a verbose dot, a spinner frame), leaving the line open.
void reportprogress(std::string_view marks);

// Ends the line when a progress mark left it open.
void endline();

// Ends the progress of a list: on a terminal (as the caller found standard error) the spinner's
// last frame is blanked out and the line ended ("\r   \t\n"); elsewhere, a file or a pipe,
// the line is ended only when a mark left it open.
void endprogress(bool terminal);

// True when standard error is a terminal (looked at once).
bool reportterminal();

// For tests: forget what was written, as at the start of a process (the line is not open and
// standard error is looked at again).
void resetreport();

}  // namespace brindlemap
