// SString: an owned, NUL-terminated text of 8-bit bytes of exact size.
#pragma once

#include <cstddef>

namespace brindlemap {

// Every SString owns its buffer alone, except that empty texts share one read-only buffer;
// `text` always points to a terminated text (never null) and is never written through.
// Every change allocates a buffer of the exact size, copies into it and frees the old one, so a
// pointer taken from `text` is stale after any change to the same SString.
// When memory runs out, any operation that allocates throws std::bad_alloc (as the standard
// containers do) and leaves the text as it was: a text that silently stayed empty or old would
// change what the page says, so the driver ends the run instead.
class SString {
 public:
  SString();               // the empty text
  SString(const char* t);  // a copy of t; t must not be null
  SString(const SString& other);
  SString(SString&& other) noexcept;  // takes other's buffer; other becomes empty
  SString& operator=(const SString& other) { return assign(other); }
  SString& operator=(SString&& other) noexcept;
  SString& operator=(const char* t) { return assign(t); }
  ~SString();  // releases the buffer

  // Makes the buffer n + 1 bytes holding the first n bytes of the old text; when memory runs
  // out (or n + 1 would not fit a size_t) it throws std::bad_alloc.
  void resize(size_t n);
  // Takes over buffer, a terminated text from malloc, in place of the old text (released):
  // a long text moves into the entry that keeps it without a second copy.
  void adopt(char* buffer);
  SString& assign(const char* t);         // the text becomes a copy of t
  SString& assign(const SString& other);  // the text becomes a copy of other's text

  size_t length() const;  // bytes before the terminating NUL
  bool empty() const { return text[0] == '\0'; }

  char* text;
};

}  // namespace brindlemap
