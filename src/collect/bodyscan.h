// The body scanner: what a document shows a reader (its visible text, headings, paragraphs)
// and the head's facts that need real tag parsing (descriptions, a refresh, a declared
// encoding), gathered from the bytes as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/utf8.h"

namespace brindlemap {

// Bytes [begin, end) of one of BodyFacts' buffers.
struct TextSpan {
  size_t begin = 0;
  size_t end = 0;
  size_t size() const { return end - begin; }
};

// A heading (level 1 to 6) or a definition term with an id (level 0), its text in
// BodyFacts::text, its id (maybe empty) and another id it goes by (maybe empty) in
// BodyFacts::ids.
struct HeadingSpan {
  TextSpan text;
  TextSpan id;
  uint8_t level = 0;
  TextSpan also;
};

// What one scan found. Texts are the document's bytes as they stand (not decoded, character
// references as written): text holds the visible text of the body, a space written between
// blocks, and every span below points into it. A UTF-16 document (bom kUtf16le or kUtf16be) is
// read as its UTF-8 form: its texts are UTF-8.
struct BodyFacts {
  std::string text;
  bool hasmain = false;     // a <main> or role="main" element: main is its text
  bool hasarticle = false;  // an <article>: article is its text
  TextSpan main;
  TextSpan article;
  std::vector<HeadingSpan> headings;  // in document order
  std::vector<TextSpan> paragraphs;   // every <p>, in document order
  std::string ids;                    // the ids of headings, one after another
  std::string title;                  // the first <title>'s text (any case of the tag)
  // The first non-empty content of each meta tag, by name or property (case ignored).
  std::string description;
  std::string ogdescription;
  std::string twitterdescription;
  std::string ogtitle;
  std::string refresh;  // content of the first <meta http-equiv="refresh">
  bool hasrefresh = false;
  std::string charset;  // the encoding declared by a meta tag in the first 1,024 bytes
  Encoding::Kind bom = Encoding::kUnknown;  // the byte-order mark, if any
  bool utf8 = true;     // every byte read (of a UTF-16 document: of its UTF-8 form) is well-formed UTF-8
};

// Calling sequence: start(), feed() each piece of the document in order (any sizes), finish();
// then facts() until the next start(). The scanner keeps its buffers from document to
// document. Nothing fails: memory that runs out throws std::bad_alloc.
class BodyScanner {
 public:
  BodyScanner();
  ~BodyScanner();
  BodyScanner(const BodyScanner&) = delete;
  BodyScanner& operator=(const BodyScanner&) = delete;

  void start();
  void feed(const char* data, size_t size);
  void finish();
  const BodyFacts& facts() const;

  // The most bytes of visible text kept for one document; the rest is passed over.
  static constexpr size_t kTextLimit = size_t{8} << 20;

  struct State;

 private:
  State* state_;
};

}  // namespace brindlemap
