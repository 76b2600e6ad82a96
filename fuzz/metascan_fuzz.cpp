// Fuzz target: the metadata scanner on arbitrary documents from memory, against the literal
// model of its rules (collect/metascan_model.h), the full record's slots included; and what the
// same pass read of the body, which must not depend on where the reads cut the document.
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "collect/metascan.h"
#include "collect/metascan_model.h"
#include "fuzzing.h"

using namespace brindlemap;

namespace {

std::string show(const metascanmodel::Found& f) {
  std::ostringstream out;
  out << f;
  return out.str();
}

// Everything the body scanner found, as one text.
std::string show(const BodyFacts& f) {
  std::ostringstream out;
  auto spanof = [&](TextSpan t) { out << t.begin << '-' << t.end << ' '; };
  out << f.text << '\n' << f.hasmain << f.hasarticle << ' ';
  spanof(f.main);
  spanof(f.article);
  for (const HeadingSpan& h : f.headings) {
    out << int{h.level} << ':';
    spanof(h.text);
    spanof(h.id);
  }
  out << '\n';
  for (const TextSpan& p : f.paragraphs) spanof(p);
  out << '\n' << f.ids << '\n' << f.title << '\n' << f.description << '\n' << f.ogdescription
      << '\n' << f.twitterdescription << '\n' << f.ogtitle << '\n' << f.hasrefresh << f.refresh
      << '\n' << f.charset << '\n' << int{f.bom} << f.utf8;
  return out.str();
}

// Checks the scanner's result for the document against the model.
void compare(MetaScanner& scanner, std::string_view doc) {
  Status status;
  const MetaInfo* info = scanner.scanbuffer(doc.data(), doc.size(), status);
  if (info == nullptr) fuzzing::fail("a document gave no result", "a result", "null");
  fuzzing::check(status.ok(), "the status of a scan that returned a record is ok");
  fuzzing::check(info->count >= 0 && info->count <= kMetaSlots, "the count fits the slots");
  for (int slot = info->count; slot < kMetaSlots; ++slot) {
    fuzzing::check(info->pairs[slot] == nullptr, "slots from count on are empty");
  }
  const metascanmodel::Found want = metascanmodel::expected(doc);
  const metascanmodel::Found got = metascanmodel::found(*info);
  if (got != want) fuzzing::fail("scan result", show(want), show(got));
  // The body read in one piece is the reference for every other cut.
  static MetaScanner whole;
  const std::string body = show(*info->body);
  Status wholestatus;
  const MetaInfo* reference = whole.scanbuffer(doc.data(), doc.size(), wholestatus);
  if (reference == nullptr) fuzzing::fail("a document gave no result", "a result", "null");
  const std::string want_body = show(*reference->body);
  if (body != want_body) fuzzing::fail("body read in pieces", want_body, body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Reads as short as one byte put refills at every place in a keyword, title or value; the
  // document's last byte picks the size, so an input always replays the same way.
  static const size_t kReadSizes[] = {1, 2, 3, 5, 8, 16, 17, 31, 64, 4096, 0};
  // One scanner for every input, as a run reuses its scanner for each document.
  static MetaScanner scanner;
  scanner.setreadsize(size > 0 ? kReadSizes[data[size - 1] % std::size(kReadSizes)] : 0);
  compare(scanner, std::string_view(reinterpret_cast<const char*>(data), size));
  // Whatever state the document ended in, the next scan starts afresh.
  compare(scanner, "<title>next</title><meta content=\"c\" name=\"n\">");
  return 0;
}
