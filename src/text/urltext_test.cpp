// Tests for names and addresses in links: percent-encoding and the schemes a base may have.
#include "text/urltext.h"

#include <gtest/gtest.h>

using namespace brindlemap;

namespace {

// Compares both encoders and the web-address check with literal expectations. The tables show
// where the encoders differ: '%' and '/' become %25 and %2F in a file name but stay raw in an
// address, while quotes, angle brackets and '&' are encoded in both.
TEST(HrefEscaped, EveryByteOutsideTheSafeSetIsEncoded) {
  struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"", ""},
      {"AZaz09-._~!$'()*+,;=@.html", "AZaz09-._~!$'()*+,;=@.html"},
      {"Q&A #2.html", "Q%26A%20%232.html"},
      {"50% off.html", "50%25%20off.html"},
      {"a?b.html", "a%3Fb.html"},
      {"caf\xc3\xa9.html", "caf%C3%A9.html"},
      {"javascript:alert(1).html", "javascript%3Aalert(1).html"},
      {"say \"hi\".html", "say%20%22hi%22.html"},
      {"<>\\^`{|}[]/\t\x7f\xff", "%3C%3E%5C%5E%60%7B%7C%7D%5B%5D%2F%09%7F%FF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(hrefescaped(c.in), c.want);
  }
}

// In the row with the injected tag, '=' and the parentheses stay raw: once the quote is encoded,
// they cannot end the attribute value.
TEST(UrlEscaped, AttributeBytesEncodedTheAddressKept) {
  struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"https://e.org/docs/", "https://e.org/docs/"},
      {"https://e.org/a%20b/?q=1#top", "https://e.org/a%20b/?q=1#top"},
      {"https://e.org/x\"><img src=x onerror=alert(1)>",
       "https://e.org/x%22%3E%3Cimg%20src=x%20onerror=alert(1)%3E"},
      {"https://e.org/a&b's/", "https://e.org/a%26b's/"},
      {"https://e.org/\\^`{|}\t\x7f\xc3\xa9", "https://e.org/%5C%5E%60%7B%7C%7D%09%7F%C3%A9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(urlescaped(c.in), c.want);
  }
}

TEST(IsHttpUrl, OnlyWebAddresses) {
  for (const char* url : {"http://e.org", "https://e.org/docs/", "HTTPS://E.ORG/"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(ishttpurl(url));
  }
  for (const char* url : {"javascript:alert(1)//", "ftp://e.org/", "file:///srv/", "/docs/",
                          "https://", "http:/e.org", "data:text/html,x", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(ishttpurl(url));
  }
}

}  // namespace
