// The metadata scanner's rules written the slow, literal way: the reference that the unit tests
// and the fuzzer hold the scanner to. Only tests and fuzz targets include it.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/metascan.h"

namespace brindlemap::metascanmodel {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A title (none when the document has no complete one) and name/content pairs in closing order.
struct Found {
  std::optional<std::string> title;
  Pairs pairs;
  bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& f) {
  auto quoted = [&](const std::string& s) {
    out << '"';
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out << '\\' << c;
      } else if (c < 0x20 || c >= 0x7f) {
        const char* digits = "0123456789abcdef";
        out << "\\x" << digits[c >> 4] << digits[c & 15];
      } else {
        out << c;
      }
    }
    out << '"';
  };
  out << "title=";
  if (f.title) {
    quoted(*f.title);
  } else {
    out << "none";
  }
  out << " pairs={";
  for (const auto& [name, content] : f.pairs) {
    quoted(name);
    out << ':';
    quoted(content);
    out << ' ';
  }
  return out << '}';
}

// A stored text: the document's bytes up to the first NUL.
inline std::string stored(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

// The rule table taken literally: at each position the longest match among the rules active in
// the condition, the earlier rule on a tie; a gathering rule keeps its token text as the prefix
// of the next token's (so a gathered text is always the bytes from where gathering began).
// Returns every pair, without the record's limit.
inline Found scan(std::string_view doc) {
  enum { I, T, M, N, C } cond = I;
  Found out;
  size_t gathered = std::string_view::npos;  // where the gathered text begins, npos for none
  std::optional<std::string> name, content;
  size_t i = 0;
  auto literal = [&](const char* word) -> size_t {
    size_t n = std::strlen(word);
    return doc.substr(i, n) == word ? n : 0;
  };
  while (i < doc.size()) {
    const size_t other = doc[i] == '\n' ? 0 : 1;
    size_t len[15] = {};
    len[1] = literal("<title>");
    len[2] = literal("<meta");
    if (cond == T) len[3] = literal("</title>"), len[4] = other;
    if (cond == M) len[5] = literal(">"), len[6] = literal("name=\"");
    if (cond == N) len[7] = literal("\""), len[8] = other;
    if (cond == M) len[9] = literal("content=\"");
    if (cond == C) len[10] = literal("\""), len[11] = other;
    if (cond == M) len[12] = other;
    len[13] = 1 - other;
    if (cond == I) len[14] = other;
    int rule = 1;
    for (int r = 2; r <= 14; ++r) {
      if (len[r] > len[rule]) rule = r;
    }
    const size_t start = gathered == std::string_view::npos ? i : gathered;
    const size_t at = i;  // where this token's own match begins
    i += len[rule];
    gathered = std::string_view::npos;
    switch (rule) {
      case 1:
        cond = T;
        break;
      case 2:
        name.reset(), content.reset();
        cond = M;
        break;
      case 3:
        out.title = stored(doc.substr(start, at - start));
        cond = I;
        break;
      case 5:
        if (name && content) out.pairs.emplace_back(*name, *content);
        name.reset(), content.reset();
        cond = I;
        break;
      case 6:
        cond = N;
        break;
      case 7:
        name = stored(doc.substr(start, at - start));
        cond = M;
        break;
      case 9:
        cond = C;
        break;
      case 10:
        content = stored(doc.substr(start, at - start));
        cond = M;
        break;
      case 4:
      case 8:
      case 11:
        gathered = start;
        break;
      case 13:
        if (cond == T || cond == N || cond == C) gathered = start;
        break;
    }
  }
  return out;
}

inline bool mappedname(const std::string& name) {
  for (const char* key : {"description", "category", "author", "date"}) {
    if (metanameequals(name.c_str(), key)) return true;
  }
  return false;
}

// The pairs a record of kMetaSlots keeps, the full-record rule of metascan.h applied one pair
// at a time to a list that starts empty.
inline Pairs kept(const Pairs& all) {
  Pairs slots;
  auto seen = [&](size_t before, const std::string& name) {
    for (size_t k = 0; k < before; ++k) {
      if (metanameequals(slots[k].first.c_str(), name.c_str())) return true;
    }
    return false;
  };
  for (const auto& pair : all) {
    if (slots.size() < static_cast<size_t>(kMetaSlots)) {
      slots.push_back(pair);
      continue;
    }
    if (!mappedname(pair.first) || seen(slots.size(), pair.first)) continue;
    size_t out = slots.size();
    while (out-- > 0) {
      if (!mappedname(slots[out].first) || seen(out, slots[out].first)) break;
    }
    slots.erase(slots.begin() + static_cast<ptrdiff_t>(out));
    slots.push_back(pair);
  }
  return slots;
}

// What the scanner should return for doc: its title and the pairs the record keeps.
inline Found expected(std::string_view doc) {
  Found all = scan(doc);
  all.pairs = kept(all.pairs);
  return all;
}

// What a record holds, in the model's terms.
inline Found found(const MetaInfo& info) {
  Found f;
  if (info.title != nullptr) f.title = info.title;
  for (int32_t i = 0; i < info.count; ++i) {
    f.pairs.emplace_back(info.pairs[i]->name, info.pairs[i]->content);
  }
  return f;
}

}  // namespace brindlemap::metascanmodel
