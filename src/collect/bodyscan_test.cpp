// Tests for the body scanner: its results against the literal model of its rules
// (bodyscan_model.h), on documents built to reach each way the tokenizer reads, fed whole and
// in pieces of many sizes.
#include "collect/bodyscan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "collect/bodyscan_model.h"
#include "collect/tagsearch.h"

using namespace brindlemap;

namespace {

// What the scanner finds in doc fed in pieces of `piece` bytes (0: whole).
std::string scanned(BodyScanner& scanner, const std::string& doc, size_t piece) {
  scanner.start();
  if (piece == 0) piece = doc.size();
  for (size_t at = 0; at < doc.size(); at += piece) {
    scanner.feed(doc.data() + at, std::min(piece, doc.size() - at));
  }
  scanner.finish();
  return bodyscanmodel::show(scanner.facts());
}

void expectmodel(BodyScanner& scanner, const std::string& doc) {
  const std::string want = bodyscanmodel::show(bodyscanmodel::expected(doc));
  for (size_t piece : {0, 1, 2, 3, 7, 16, 63, 64, 65, 100, 129, 1000}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    ASSERT_EQ(want, scanned(scanner, doc, piece));
  }
}

// Long enough that the scanner's window of marks runs over them, short enough to read.
std::string padded(const std::string& s) { return s + std::string(300, ' ') + s; }

TEST(BodyScanModelTest, DocumentsAsTheModelReadsThem) {
  std::vector<std::pair<const char*, std::string>> cases = {
      {"plain blocks and inline tags",
       "<html><head><title>T</title></head><body><h1 id=top>Head</h1><p>one <b>two</b><br>"
       "three</p><ul><li>a</li><li><a href=\"x.html\">b</a></li></ul><table><tr><td>c</td>"
       "</tr></table></body></html>"},
      {"quotes that hold '>' and quotes that do not open a value",
       "<p><a href=\"x>y\" title='a>b'>in</a><a b=c\"d>e\">f<a x = \"y\">g</p>"
       "<span a\"b>h</span><i =\"x>\">j</i>"},
      {"values a window's marks read, and others written near them",
       "<td class=\"x>y\" id='a>b'>1</td><td x=\"1\"y='2>'>2<a =x=\"y>\">3<a b=c=\"d>\">4"
       "<a x= y=\"z>\">5<a / x=\"y>\">6<a x==\"y>\">7<a x =\"y>\">8<a x\"=\"y>\">9<b/=\"x>\">0"},
      {"comments, bogus comments, doctypes and stray '<'",
       "<!DOCTYPE html><p>a<!-- b -- c -> d -->e<!-->f<!--->g</?x>h<!x>i< j <<k <3 </ l</p>"},
      {"raw text, near end tags and letter case",
       "<script>if (a < b && c </scrip d) {}</script x><p>t</p><STYLE>p{}</Style>"
       "<textarea></textareax></textarea>u<title>A <b> B</TITLE><title>second</title>"},
      {"head, hidden elements and measured regions",
       "<head> <meta charset=latin1><meta name=Description content=D><meta property=og:title "
       "content=O><meta http-equiv=Refresh content=\"0; url=x\"></head>x<nav>n<nav>m</nav>o"
       "</nav><main><div><main>in</main></div>after</main>out<article>art</article>"
       "<footer><form>f</form>g</footer>v"},
      {"headings and terms, ids from containers and anchors",
       "<section id=s><h2>Sec</h2></section><div id=d> <h3><a name=an>A</a></h3></div>"
       "<dl><dt id=t>Term</dt><dd>def</dd><dt>no id</dt></dl><h4><a id=x>one</a><a id=y>"
       "two</a></h4>"},
      {"ids from empty elements and wrappers just before a heading",
       "<section id=w>\n<span id=f></span><SPAN id=g></SPAN><h3>F</h3><section id=m><span>1"
       "</span> <a class=s>Src</a><h4>M</h4></section><a id=a name=a></a> <h2>D</h2>"
       "<span id=x>t</span><h2>X</h2><span id=y></span><p>p</p><h2>Y</h2>"
       "<div id=n><div><div><h2>N</h2></div></div></div><div id=v><nav>m</nav><h2>V</h2></div>"
       "<div id=e></div><h2>E</h2><div id=t>t<p>u</p><h2>T</h2><a id=i><h5>In</h5></a>"
       "<span id=\"cut"},
      {"names past eight bytes, with NUL bytes, and unknown ones",
       std::string("<blockquote>q</blockquote><figcaption>c</figcaption><fieldset>f</fieldset>"
                   "<abcdefghij>x</abcdefghij><a\0>y</a\0><main\0>z</main><custom-element>w"
                   "<span\0 id=z></span><h2>Z</h2>",
                   171)},
      {"a block ends a head, an unknown element does not",
       "<head> <li> x</li><head> <b> y</b> z"},
      {"a UTF-8 mark, cut by pieces of one and two bytes as any other bytes",
       "\xEF\xBB\xBF<title>T</title><p>x</p>"},
      {"a tag with no end",
       "<p>before <a href=\"never closed>"},
      {"a raw element with no end tag",
       "<p>x</p><title>open title <p>"},
  };
  // Long enough that a piece cuts it and the next holds a window or more of it.
  std::string attributes;
  for (int i = 0; i < 6; ++i) {
    attributes += " b c=d e = 'f>g' h=\"i>j\" / k=l/m n= o=\"p\" q\"r=\"s>\" t==u =v w/x";
  }
  std::string longtags = "<p>a<span" + attributes + " y>z</span><meta name=n" + attributes +
                         " content=c>t<x" + attributes + "<p>u";
  // Each ends at its first '>': a quote there opens no value.
  for (const char* end : {" a/=\"x>y\"", " a=b=\"x>y\"", " a= =\"x>y\"", " =\"x>y\"", " 'x>y'",
                          " a 'x>y'", " a=\"b\"'x>y'", " a=b'x>y'", " a/'x>y'"}) {
    longtags += "<span" + attributes + end + " z>end" + std::string(end);
  }
  cases.emplace_back("long tags read across pieces, in every state of their reading", longtags);
  BodyScanner scanner;
  for (const auto& [what, doc] : cases) {
    SCOPED_TRACE(what);
    expectmodel(scanner, doc);
    expectmodel(scanner, padded(doc));
  }
}

// The searches for a tag's '>' that go from quote to quote or by a window's marks find what
// tagend's walk byte by byte finds, and leave the same state when the bytes end first. (Within a document the
// reading from a tag's '<' has the last word, except for a tag past the pending limit.)
TEST(TagSearchTest, MarkedSearchesAgreeWithTheWalk) {
  const char alphabet[] = {' ', '\t', '=', '/', '>', '"', '\'', 'a', 'b', '\x01', '<'};
  std::mt19937 random(2028);
  for (int round = 0; round < 20000; ++round) {
    // Some runs of one byte, so that values, names and white space run across windows.
    std::string bytes;
    const size_t length = random() % (round % 8 == 0 ? 1500 : 400);
    while (bytes.size() < length) {
      const size_t run = random() % 4 == 0 ? 1 + random() % (round % 8 == 0 ? 600 : 70) : 1;
      bytes.append(run, alphabet[random() % sizeof alphabet]);
    }
    bytes.resize(length);
    bytes.append(2 * tagsearch::kSpan, '\0');  // what a window may read past the end
    const char* const begin = bytes.data();
    const char* const end = begin + length;
    const auto state = static_cast<tagsearch::TagScan>(random() % 8);
    SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(state) << " in "
                                    << bytes.substr(0, length));
    tagsearch::TagScan walked = state, marked = state;
    const char* want = tagsearch::tagend(begin, end, walked);
    EXPECT_EQ(want, tagsearch::hoptagend(begin, end, marked));
    if (want == nullptr) {
      EXPECT_EQ(walked, marked);
    }
    tagsearch::TagScan fromname = tagsearch::TagScan::kBeforeName;
    const char* afterthename = tagsearch::tagend(begin, end, fromname);
    EXPECT_EQ(afterthename, tagsearch::tagendfrom(begin, end));
    if (length >= tagsearch::kSpan) {
      const char* from = begin;
      const char* found = tagsearch::windowtagend(begin, tagsearch::marks(begin), &from);
      if (found == nullptr) {
        tagsearch::TagScan rest = tagsearch::TagScan::kBeforeName;
        found = tagsearch::tagend(from, end, rest);
      }
      EXPECT_EQ(found, afterthename);
    }
  }
}

// The visible text stops at the limit, not inside a character, whatever the pieces; what the
// model reads up to there is what is kept.
TEST(BodyScanModelTest, TextStopsAtTheLimit) {
  std::string doc = "<p>";
  while (doc.size() < BodyScanner::kTextLimit / 2 * 3) doc += "word \xC3\xA9t\xC3\xA9<br>bold";
  doc += "<p>after the limit</p>";
  const std::string whole = bodyscanmodel::expected(doc).text;
  BodyScanner scanner;
  std::string first;
  for (size_t piece : {0, 1000, 65536}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    scanned(scanner, doc, piece);
    std::string kept = scanner.facts().text;
    if (first.empty()) first = kept;
    EXPECT_EQ(first, kept);
    // A block after the limit may still end the text with its space.
    if (kept.back() == ' ' && whole[kept.size() - 1] != ' ') kept.pop_back();
    ASSERT_LE(kept.size(), BodyScanner::kTextLimit);
    EXPECT_GT(kept.size(), BodyScanner::kTextLimit - 4);
    EXPECT_EQ(whole.substr(0, kept.size()), kept);
    EXPECT_NE(static_cast<unsigned char>(whole[kept.size()]) & 0xC0, 0x80);
  }
}

// The UTF-16 form of ASCII text s, with its mark.
std::string utf16(const std::string& s, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : s) out += little ? std::string{c, '\0'} : std::string{'\0', c};
  return out;
}

// A UTF-16 document is read as its UTF-8 form, however its units and pairs are cut.
TEST(BodyScanModelTest, Utf16DocumentsAsTheirUtf8Form) {
  const std::string page = padded("<title>T</title><h1 id=x>Head</h1><p>one <b>two</b></p>");
  BodyScanner scanner;
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    expectmodel(scanner, utf16(page, little));
    // A pair (U+1F600), a lone high surrogate, an odd last byte.
    const std::string pair(little ? "\x3D\xD8\x00\xDE" : "\xD8\x3D\xDE\x00", 4);
    const std::string lone = little ? "\x3D\xD8" : "\xD8\x3D";
    expectmodel(scanner, utf16("<p>a", little) + pair + lone + utf16("b</p>", little).substr(2) + "x");
    scanner.start();
    const std::string doc = utf16("<p>a", little) + pair;
    scanner.feed(doc.data(), doc.size());
    scanner.finish();
    EXPECT_EQ(scanner.facts().text, "a\xF0\x9F\x98\x80");
    EXPECT_EQ(scanner.facts().bom, little ? Encoding::kUtf16le : Encoding::kUtf16be);
  }
  // One byte of a mark alone, or a mark's first byte before other text, is text.
  expectmodel(scanner, "\xFF");
  expectmodel(scanner, "\xFEx<p>y</p>");
}

// Documents put together at random from pieces of markup that reach every branch of the
// tokenizer, and from the bytes that decide them.
TEST(BodyScanModelTest, RandomDocuments) {
  const std::vector<std::string> parts = {
      "<p>", "</p>", "<b>", "</b>", "<br>", "<div id=\"d\">", "</div>", "<h2>", "</h2>",
      "<h1 id=h>", "<a id=a>", "</a>", "<a href=\"x>y\">", "<main>", "</main>",
      "<article>", "</article>", "<nav>", "</nav>", "<script>", "</script>", "<title>",
      "</title>", "<style>", "</style >", "<!--", "-->", "--", "<!x>", "</ >", "<?", "<",
      ">", "\"", "'", "=", "/", " ", "\n", "text", "words and more words", "<head>", "</head>",
      "<body>", "<meta name=description content=\"d\">", "<meta charset=\"x\">", "<dt id=t>",
      "<dl>", "<dd>", "<section id=s>", "<li>", "</li>", "<td class=n>", "<svg>", "</svg>",
      "\xC3\xA9", "\xFF", "<x a='1' b=\"2\" c=3>", "<span role=main>", "<div role=main>",
      std::string(70, 'y'), "<TITLE>", "</SCRIPT>", "<span id=e>", "</span>", "<a id=l>",
      "<span id"};
  std::mt19937 random(28);
  BodyScanner scanner;
  for (int round = 0; round < 400; ++round) {
    std::string doc;
    const int n = 1 + static_cast<int>(random() % 120);
    for (int i = 0; i < n; ++i) doc += parts[random() % parts.size()];
    SCOPED_TRACE(doc);
    expectmodel(scanner, doc);
  }
}

}  // namespace
