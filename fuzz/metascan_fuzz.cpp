// Fuzz target: the metadata scanner on arbitrary documents from memory, against the literal
// model of its rules (collect/metascan_model.h), the full record's slots included; and what the
// same pass read of the body, against the literal model of the body's rules
// (collect/bodyscan_model.h), wherever the reads cut the document.
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "collect/bodyscan_model.h"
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
  const std::string want_body = bodyscanmodel::show(bodyscanmodel::expected(doc));
  const std::string body = bodyscanmodel::show(*info->body);
  if (body != want_body) fuzzing::fail("body", want_body, body);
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
