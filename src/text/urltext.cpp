// Writing names and addresses into link addresses.
#include "text/urltext.h"

#include <strings.h>

#include <cstring>

namespace brindlemap {

namespace {

// Percent-encodes names and addresses for links and recognises web addresses. Both encoders run
// the loop in appendencoded and differ only in the predicate that says which bytes stay raw.
constexpr char kHex[] = "0123456789ABCDEF";

bool keptinname(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the terminating NUL, so without the first test a NUL byte would count as
  // kept.
  return c != '\0' && std::strchr("-._~!$'()*+,;=@", c) != nullptr;
}

bool keptinurl(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"<>&\\^`{|}", c) == nullptr;
}

template <typename Kept>
void appendencoded(std::string& out, std::string_view text, Kept kept) {
  // run is the start of the kept bytes not yet copied: "a?b" appends "a", then "%3F", and the
  // append after the loop adds "b".
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that 0xC3 gives the indexes 12 and 3, hence "%C3"; a negative char would index
    // outside kHex.
    const auto c = static_cast<unsigned char>(text[i]);
    if (kept(c)) continue;
    out.append(text.substr(run, i - run));
    const char code[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
    out.append(code, 3);
    run = i + 1;
  }
  out.append(text.substr(run));
}

}  // namespace

void appendhrefescaped(std::string& out, std::string_view filename) {
  appendencoded(out, filename, keptinname);
}

std::string hrefescaped(std::string_view filename) {
  std::string out;
  appendhrefescaped(out, filename);
  return out;
}

void appendurlescaped(std::string& out, std::string_view url) {
  appendencoded(out, url, keptinurl);
}

std::string urlescaped(std::string_view url) {
  std::string out;
  appendurlescaped(out, url);
  return out;
}

bool ishttpurl(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    // The size test comes first because strncasecmp would otherwise read past the end of a shorter
    // view.
    if (url.size() > scheme.size() &&
        strncasecmp(url.data(), scheme.data(), scheme.size()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace brindlemap
