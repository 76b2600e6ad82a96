// Tests for what a document says: its visible text, headings, summary, shown title, redirect
// and encoding, read through the scanner in pieces of every size.
#include "collect/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/metascan.h"

using namespace brindlemap;

namespace {

// The document as the reader fills it, scanned from memory in reads of readsize bytes.
Document read(const std::string& html, size_t readsize = 0, const char* name = "page.html") {
  MetaScanner scanner;
  scanner.setreadsize(readsize);
  Status status;
  const MetaInfo* info = scanner.scanbuffer(html.data(), html.size(), status);
  EXPECT_TRUE(info != nullptr && status.ok());
  Document document;
  understand(*info->body, name, document);
  return document;
}

std::string anchors(const Document& d) {
  std::string all;
  for (const Anchor& a : d.anchors) {
    all += std::to_string(a.level) + ":" + a.id.text;
    if (!a.also.empty()) all += std::string("|") + a.also.text;
    all += std::string("=") + a.text.text + ";";
  }
  return all;
}

struct Case {
  const char* what;
  std::string html;
  const char* text;
  const char* summary;
  SummarySource source;
  const char* shown;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a body without markings: head, script, style, nav and footer are not text",
       "<html><head><title>T</title><style>p{}</style><script>var a='<p>x</p>';</script>"
       "</head><body><nav><a href=x>Home</a> <p>Menu</p></nav><p>First  para\n graph.</p>"
       "<p>Second</p><footer>(c) us</footer></body></html>",
       "First para graph. Second", "First para graph.", SummarySource::kText, "T"},
      {"the main element wins over the rest of the body",
       "<body><div>Sidebar</div><main><h1>Head</h1><p>Body &amp; soul &#x263A; &#151;</p>"
       "</main><p>after</p></body>",
       "Head Body & soul \u263A \u2014", "Body & soul \u263A \u2014", SummarySource::kText,
       "Head"},
      {"role=main nests divs; comments, doctype and templates say nothing",
       "<!DOCTYPE html><body><div class=x>out</div><div role=\"main\"><div>in <!-- <p>no</p> -->"
       "one</div><template><p>t</p></template><div>two</div></div><div>out</div>",
       "in one two", "in one two", SummarySource::kText, "page.html"},
      {"an article when there is no main",
       "<body><p>skip</p><article><h2>Sub</h2><table><tr><td>Name</td><td>Value</td></tr>"
       "</table></article>",
       "Sub Name Value", "Name Value", SummarySource::kText, "page.html"},
      {"descriptions in their order, names and properties in any case",
       "<head><meta property=\"og:description\" content=\"OG text\"><META NAME=Twitter:Description "
       "CONTENT='tw'></head><body><p>para</p>",
       "para", "OG text", SummarySource::kOpenGraph, "page.html"},
      {"the meta description comes first, its references decoded",
       "<meta name=twitter:description content=tw><meta name=\"description\" "
       "content=\"Fish &amp; chips\"><p>para",
       "para", "Fish & chips", SummarySource::kDescription, "page.html"},
      {"og:title when there is neither a title nor an h1",
       "<meta property=\"og:title\" content=\"Open\"><h2>two</h2>", "two", "",
       SummarySource::kNone, "Open"},
      {"a title in capitals counts; a '>' in a quoted value is no tag's end",
       "<HTML><HEAD><TITLE>Caps &lt;3</TITLE></HEAD><BODY><A TITLE=\"a>b\" HREF=x>link</A> "
       "a < b <<< c</BODY>",
       "link a < b <<< c", "link a < b <<< c", SummarySource::kText, "Caps <3"},
      {"nothing to say", "<html><head><title></title></head><body> </body>", "", "",
       SummarySource::kNone, "page.html"},
  };
  return all;
}

TEST(Document, TextSummaryAndTitleInEveryReadSize) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const Document whole = read(c.html);
    EXPECT_STREQ(whole.text.text, c.text);
    EXPECT_STREQ(whole.summary.text, c.summary);
    EXPECT_EQ(whole.summarysource, c.source);
    EXPECT_STREQ(whole.shown.text, c.shown);
    for (size_t size : {1, 2, 3, 5, 7, 16}) {
      SCOPED_TRACE(size);
      const Document cut = read(c.html, size);
      EXPECT_STREQ(cut.text.text, whole.text.text);
      EXPECT_STREQ(cut.summary.text, whole.summary.text);
      EXPECT_STREQ(cut.shown.text, whole.shown.text);
      EXPECT_EQ(anchors(cut), anchors(whole));
    }
  }
}

TEST(Document, HeadingsAndTermsWithIds) {
  const std::string html =
      "<h1 id=top>Guide<a class=headerlink href=#top>\xC2\xB6</a></h1>"
      "<section id=\"install\"><h2>Installing</h2><p>x</p></section>"
      "<h3><a name=\"old\"></a>Old style</h3><h4>No id</h4>"
      "<dl><dt id=\"opt-v\"><code>-v</code></dt><dd>verbose</dd><dt>plain</dt></dl>"
      "<nav><h2 id=hidden>Menu</h2></nav>";
  for (size_t size : {0, 1, 4}) {
    SCOPED_TRACE(size);
    const Document d = read(html, size);
    EXPECT_STREQ(d.heading.text, "Guide");
    EXPECT_EQ(anchors(d), "1:top=Guide;2:install=Installing;3:old=Old style;0:opt-v=-v;");
  }
}

// A heading without an id of its own takes one from just before it, as documentation
// generators write their targets; nothing further away names it.
TEST(Document, HeadingsNamedFromJustBeforeThem) {
  struct Case {
    const char* what;
    const char* html;
    const char* anchors;
  } table[] = {
      {"Sphinx: the section's id, and the first label written as an empty span",
       "<section id=\"formatted-string-literals\">\n<span id=\"f-strings\"></span>"
       "<span id=\"index-25\"></span><h3>Formatted string literals</h3></section>",
       "3:formatted-string-literals|f-strings=Formatted string literals;"},
      {"empty spans alone: the first of them as the id; beside the heading's own",
       "<p>x</p><span id=\"f-strings\"></span> <span id=\"index-25\"></span><h3>F</h3>"
       "<a id=\"g\"></a><h3 id=\"own\">G</h3><a id=\"h\"></a><h3 id=\"h\">H</h3>",
       "3:f-strings=F;3:own|g=G;3:h=H;"},
      {"rustdoc: the section's id past inline text, for its first heading only",
       "<section id=\"method.push\" class=\"method\"><span class=\"rightside\"><span "
       "class=\"since\">1.0.0</span> \xC2\xB7 <a class=\"src\" href=\"s.html\">Source</a></span>"
       "<h4 class=\"code-header\">pub fn push</h4><h5>Examples</h5></section>",
       "4:method.push=pub fn push;"},
      {"DocBook: the section's id past title blocks that hold nothing else",
       "<div class=\"sect2\" id=\"ARRAYS-ACCESSING\"><div class=\"titlepage\"><div><div>"
       "<h3 class=\"title\">8.15.3. Accessing Arrays</h3></div></div></div><h4>Next</h4>",
       "3:ARRAYS-ACCESSING=8.15.3. Accessing Arrays;"},
      {"Doxygen: an empty link, any letter case of the name",
       "<A id=\"a0c2\" name=\"a0c2\"></A>\n<h2 class=\"memtitle\">size()</h2>",
       "2:a0c2=size();"},
      {"the heading's own id first", "<section id=s><span id=l></span><h2 id=own>T</h2>",
       "2:own|l=T;"},
      {"a layout div with a block before the heading",
       "<div id=\"page\"><div class=\"top\"><p>Logo</p></div><h1>Title</h1><ul><li>x</li></ul>"
       "<h2>Next</h2></div>",
       ""},
      {"a span that is not empty, or text after it",
       "<span id=x>words</span><h2>A</h2><span id=y></span> text <h2>B</h2>", ""},
      {"navigation, a block or a wrapper's text between",
       "<span id=x></span><nav>menu</nav><h2>A</h2><div id=d><nav>m</nav><h2>B</h2></div>"
       "<span id=y></span><div></div><h2>C</h2><section id=s><p>x</p></section><h2>D</h2>", ""},
      {"an empty wrapper, as an empty element; an icon between",
       "<div id=d></div><h2>A</h2><section id=s><svg><path/></svg><h2>B</h2>",
       "2:d=A;2:s=B;"},
      {"a span's id only when written first", "<span class=c id=x></span><h2>A</h2>", ""},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    for (size_t size : {0, 1, 5}) {
      SCOPED_TRACE(size);
      EXPECT_EQ(anchors(read(c.html, size)), c.anchors);
    }
  }
}

TEST(Document, SummaryIsCutAtAWord) {
  std::string words;
  while (words.size() < 400) words += "word ";
  const std::string cut = cutsummary(words);
  // Forty words of 199 characters, and the ellipsis.
  EXPECT_EQ(cut, words.substr(0, 199) + "\xE2\x80\xA6");
  EXPECT_EQ(cutsummary("short text"), "short text");
  const std::string long1(300, 'x');
  EXPECT_EQ(cutsummary(long1), std::string(199, 'x') + "\xE2\x80\xA6");
  // Characters, not bytes, are counted.
  std::string accents;
  while (accents.size() < 600) accents += "\xC3\xA9t\xC3\xA9 ";
  // Fifty words of \"\xC3\xA9t\xC3\xA9\" (199 characters in 299 bytes), and the ellipsis.
  EXPECT_EQ(cutsummary(accents).size(), 302u);
}

TEST(Document, RefreshTargets) {
  struct Refresh {
    const char* content;
    const char* target;
  } table[] = {
      {"0; url=../std/index.html", "../std/index.html"},
      {"0;URL='other.html'", "other.html"},
      {" 5 ; url = x.html ", "x.html"},
      {"9.5, next.html", "next.html"},
      {"10; url=late.html", ""},
      {"0", ""},
      {"soon; url=x", ""},
  };
  for (const Refresh& r : table) {
    SCOPED_TRACE(r.content);
    EXPECT_EQ(refreshtarget(r.content), r.target);
  }
  const Document d = read(
      "<head><meta http-equiv=\"Refresh\" content=\"0; url=../a&amp;b.html\">"
      "<title>Redirection</title></head><body><p>Redirecting to <a href=x>x</a></p>");
  EXPECT_STREQ(d.redirect.text, "../a&b.html");
  EXPECT_STREQ(read("<meta http-equiv=refresh content=\"30; url=x\">").redirect.text, "");
}

TEST(Document, EncodingsAsABrowserReadsThem) {
  struct Decode {
    const char* what;
    std::string html;
    const char* shown;
  } table[] = {
      {"valid UTF-8 without a declaration", "<title>Caf\xC3\xA9 \xC2\xB6</title>",
       "Caf\xC3\xA9 \xC2\xB6"},
      {"not UTF-8 and undeclared: windows-1252", "<title>Caf\xE9 cr\xE8me \x93q\x94</title>",
       "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"declared iso-8859-1, read as windows-1252",
       "<meta charset=\"ISO-8859-1\"><title>\x80 \xE9</title>", "\xE2\x82\xAC \xC3\xA9"},
      {"declared in a content type",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\">"
       "<title>\xE9</title>", "\xC3\xA9"},
      {"a byte-order mark beats a declaration",
       "\xEF\xBB\xBF<meta charset=latin1><title>\xC3\xA9</title>", "\xC3\xA9"},
      {"declared UTF-8 but ill-formed: replacement characters",
       "<meta charset=utf-8><title>a\xE9z</title>", "a\xEF\xBF\xBDz"},
      {"another encoding through iconv", "<meta charset=\"iso-8859-7\"><title>\xE1</title>",
       "\xCE\xB1"},
      {"an unknown label counts as none", "<meta charset=\"no-such\"><title>\xE9</title>",
       "\xC3\xA9"},
      {"a declaration after 1,024 bytes counts as none",
       "<title>\xC3\xA9</title>" + std::string(1100, ' ') + "<meta charset=latin1>",
       "\xC3\xA9"},
      {"UTF-16, little-endian", std::string("\xFF\xFE<\0t\0i\0t\0l\0e\0>\0\xE9\0"
                                            "\x3D\xD8\x00\xDE<\0/\0t\0i\0t\0l\0e\0>\0",
                                            38),
       "\xC3\xA9\xF0\x9F\x98\x80"},
      {"UTF-16, big-endian, a title from the first heading",
       std::string("\xFE\xFF\0<\0h\0\x31\0>\0\xE9\0<\0/\0h\0\x31\0>", 22), "\xC3\xA9"},
  };
  for (const Decode& d : table) {
    SCOPED_TRACE(d.what);
    EXPECT_STREQ(read(d.html).shown.text, d.shown);
    EXPECT_STREQ(read(d.html, 3).shown.text, d.shown);
  }
}

}  // namespace
