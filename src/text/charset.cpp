// Character encodings: labels, byte-order marks, a UTF-8 check that takes its input in pieces,
// and conversions to UTF-8 (windows-1252 by its table, the rest through iconv).
#include "text/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "text/utf8.h"

namespace brindlemap {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool oneof(std::string_view label, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (label == n) return true;
  }
  return false;
}

// Bytes 0x80..0x9F of windows-1252; the five it leaves undefined are controls, which no page
// may hold, so they read as U+FFFD.
constexpr char16_t kHigh[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void appendlegacy(std::string& out, std::string_view bytes) {
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    out.append(bytes.substr(run, i - run));
    appendutf8(out, b < 0xA0 ? kHigh[b - 0x80] : b);
    run = i + 1;
  }
  out.append(bytes.substr(run));
}

void appendutf16(std::string& out, std::string_view bytes, bool little) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto unit = [&](size_t k) -> char32_t {
      const unsigned char a = static_cast<unsigned char>(bytes[k]);
      const unsigned char b = static_cast<unsigned char>(bytes[k + 1]);
      return little ? a | b << 8 : a << 8 | b;
    };
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t v = unit(i + 2);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        appendutf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    appendutf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  if (bytes.size() % 2 != 0) out += "\xEF\xBF\xBD";
}

// One converter per thread, kept for the encoding it was opened for: a document converts
// many short texts, and opening a converter costs far more than using one.
struct Converter {
  std::string name;
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  bool open(const std::string& wanted) {
    if (cd != reinterpret_cast<iconv_t>(-1) && name == wanted) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      return true;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    name = wanted;
    cd = iconv_open("UTF-8", wanted.c_str());
    return cd != reinterpret_cast<iconv_t>(-1);
  }
};

thread_local Converter converter;

// Returns false when iconv cannot open the encoding.
bool appendiconv(std::string& out, std::string_view bytes, const std::string& name) {
  if (!converter.open(name)) return false;
  std::string converted;
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    char* to = buffer;
    size_t room = sizeof buffer;
    const size_t done = iconv(converter.cd, &in, &left, &to, &room);
    converted.append(buffer, static_cast<size_t>(to - buffer));
    if (done == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A byte that is not of the encoding, or a sequence cut at the end.
      converted += "\xEF\xBF\xBD";
      ++in;
      --left;
      iconv(converter.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  // iconv's UTF-8 is well formed; the check costs little and keeps the promise whatever it does.
  appendvalidutf8(out, converted);
  return true;
}

}  // namespace

Encoding encodingforlabel(std::string_view label) {
  std::string lowered;
  for (char c : trimmed(label)) lowered += lower(c);
  Encoding encoding;
  if (lowered.empty()) return encoding;
  if (oneof(lowered, {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                      "x-unicode20utf8", "utf-16", "utf-16le", "utf-16be", "unicode", "ucs-2",
                      "csunicode", "iso-10646-ucs-2", "unicodefeff", "unicodefffe"})) {
    encoding.kind = Encoding::kUtf8;
  } else if (oneof(lowered, {"windows-1252", "iso-8859-1", "latin1", "us-ascii", "ascii",
                             "ansi_x3.4-1968", "cp1252", "cp819", "csisolatin1", "ibm819",
                             "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
                             "iso_8859-1:1987", "l1", "x-cp1252"})) {
    encoding.kind = Encoding::kLegacy;
  } else if (converter.open(lowered)) {
    encoding.kind = Encoding::kOther;
    encoding.name = lowered;
  }
  return encoding;
}

std::string_view contenttypecharset(std::string_view content) {
  for (size_t i = 0; i + 7 < content.size(); ++i) {
    static constexpr char kKey[] = "charset";
    size_t k = 0;
    while (k < 7 && lower(content[i + k]) == kKey[k]) ++k;
    if (k < 7) continue;
    size_t j = i + 7;
    while (j < content.size() && space(content[j])) ++j;
    if (j == content.size() || content[j] != '=') continue;
    ++j;
    while (j < content.size() && space(content[j])) ++j;
    if (j < content.size() && (content[j] == '"' || content[j] == '\'')) {
      const char quote = content[j++];
      const size_t end = content.find(quote, j);
      if (end == std::string_view::npos) return {};
      return content.substr(j, end - j);
    }
    size_t end = j;
    while (end < content.size() && !space(content[end]) && content[end] != ';') ++end;
    return content.substr(j, end - j);
  }
  return {};
}

Encoding::Kind byteordermark(std::string_view data, size_t* length) {
  if (data.starts_with("\xEF\xBB\xBF")) {
    *length = 3;
    return Encoding::kUtf8;
  }
  if (data.starts_with("\xFF\xFE")) {
    *length = 2;
    return Encoding::kUtf16le;
  }
  if (data.starts_with("\xFE\xFF")) {
    *length = 2;
    return Encoding::kUtf16be;
  }
  *length = 0;
  return Encoding::kUnknown;
}

void appenddecoded(std::string& out, std::string_view bytes, const Encoding& encoding) {
  switch (encoding.kind) {
    case Encoding::kLegacy:
      appendlegacy(out, bytes);
      return;
    case Encoding::kUtf16le:
    case Encoding::kUtf16be:
      appendutf16(out, bytes, encoding.kind == Encoding::kUtf16le);
      return;
    case Encoding::kOther:
      if (appendiconv(out, bytes, encoding.name)) return;
      appendlegacy(out, bytes);
      return;
    default:
      appendvalidutf8(out, bytes);
      return;
  }
}

}  // namespace brindlemap
