// SString: an owned, NUL-terminated text of 8-bit bytes with exact-size editing operations.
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
  SString& operator=(const SString& other) { return assign(other); }
  SString& operator=(const char* t) { return assign(t); }
  ~SString();  // releases the buffer

  // Makes the buffer n + 1 bytes holding the first n bytes of the old text. Returns true; when
  // memory runs out (or n + 1 would not fit a size_t) it throws std::bad_alloc instead.
  bool resize(size_t n);
  // Takes over buffer, a terminated text from malloc, in place of the old text (released):
  // a long text moves into the entry that keeps it without a second copy.
  void adopt(char* buffer);
  SString& assign(const char* t);              // the text becomes a copy of t
  SString& assign(const SString& other);       // the text becomes a copy of other's text
  SString& append(const char* t);              // adds t at the end; a null t changes nothing
  SString& insert(size_t pos, const char* t);  // puts t before the byte at pos (0..length)
  // Removes n bytes from pos; pos past the end changes nothing, n past the end cuts at pos.
  SString& erase(size_t pos, size_t n);
  // erase(pos, n) then insert(pos, t); pos past the end changes nothing.
  SString& replace(size_t pos, size_t n, const char* t);
  // Position of the first ch at or after start. Returns 0 when there is none (indistinguishable
  // from a match at 0: check occurrences() first) and size_t(-1) when start >= length().
  size_t find(char ch, size_t start) const;
  // Number of bytes equal to ch; without casesensitive, A-Z and a-z count as equal.
  size_t occurrences(char ch, bool casesensitive) const;

  size_t length() const;  // bytes before the terminating NUL
  bool empty() const { return text[0] == '\0'; }

  char* text;
};

}  // namespace brindlemap
