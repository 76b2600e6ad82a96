// Tests for item links: emphasis marks, the meta description's forms, the title link, each
// written the same into a string and a stream.
#include "output/itemlink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "memstream.h"
#include "output/listing.h"
#include "text/appender.h"

using namespace brindlemap;

namespace {

// Starts with nothing open and closes what is left open, so every tag in the result has its
// partner: "a_b" gives "a<em>b</em>" though its mark is never closed.
std::string emphasis(const char* text, bool escape = false, bool dropbars = false) {
  std::string out;
  Appender to(out);
  Spans spans;
  appendemphasis(to, text, spans, escape, dropbars);
  closespans(to, spans);
  return out;
}

// Each mark flips its own flag and writes its tag on the spot, so the tags follow the order of the
// marks: in "_*a_*" the second '_' closes the em while the strong is still open.
TEST(Emphasis, Spans) {
  struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a_b", "a<em>b</em>"},
      {"my_word_", "my<em>word</em>"},
      {"x_y_z_w", "x<em>y</em>z<em>w</em>"},
      {"_x_", "<em>x</em>"},
      {"*y*", "<strong>y</strong>"},
      {"*_a_*", "<strong><em>a</em></strong>"},
      {"_*a_*", "<em><strong>a</em></strong>"},
      {"**", "<strong></strong>"},
      {"a*b_c", "a<strong>b<em>c</em></strong>"},
      {"a_b|c_d", "a<em>b|c</em>d"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(emphasis(c.in), c.want);
  }
  // As text, the bytes between the marks are escaped and the bars may be left out.
  EXPECT_EQ(emphasis("a<_b&amp;_|\"", true, true), "a&lt;<em>b&amp;</em>&quot;");
}

// The link the rules give for a marked description, written the plain way: the pieces between
// runs of bars, at most three, and the anchor around the link piece.
std::optional<std::string> reference(const std::string& marked, const std::string& href) {
  std::vector<std::string> pieces;
  std::string piece;
  // The bar added at the end makes the loop store the last piece as well; without it "a|b" would
  // lose its "b".
  for (char c : marked + "|") {
    if (c != '|') {
      // Skipping empty pieces makes a run of bars count as one, so "a||b" has the same two pieces
      // as "a|b".
      piece.push_back(c);
    } else if (!piece.empty()) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  // Cut to three before the pieces are counted: "a|b|c|d" links like "a|b|c", and "|a|b|c|d" is
  // turned down like "|a|b|c".
  if (pieces.size() > 3) pieces.resize(3);
  auto put = [&](const std::string& text) { return "<a href=\"" + href + "\">" + text + "</a>"; };
  if (pieces.empty()) return std::nullopt;
  if (marked[0] == '|') {
    if (pieces.size() == 3) return std::nullopt;
    return put(pieces[0]) + (pieces.size() > 1 ? pieces[1] : "");
  }
  if (pieces.size() == 1) return put(pieces[0]);
  return pieces[0] + put(pieces[1]) + (pieces.size() > 2 ? pieces[2] : "");
}

// The expected link is cut from text whose marks are tags already, while appendmetalink cuts the
// raw description and has to carry the open spans across the bars. "_a|" shows the difference: as
// tags it is "<em>a|</em>", so the closing tag alone is a second piece and becomes the link text.
TEST(MetaLink, EveryFormAsTheRulesGiveIt) {
  for (const char* description :
       {"plain link text", "Read |this| now", "a|b", "a||b", "a|b|c|d", "a|b|", "|this|now",
        "|this", "||this||now|", "", "|", "||", "_", "*", "_a|b", "a|_b", "_a|", "a|_",
        "*a_|b*|c_", "|_a|b", "x|y|z|_*", "a_b|c_d|e", "_|_|_|_", "|a|b|c", "|a|b|c|d"}) {
    SCOPED_TRACE(description);
    std::string built;
    Appender to(built);
    // The captured text is taken back before the first ASSERT, which may leave the test early; a
    // capture still open would make the next one fail.
    testing::internal::CaptureStderr();
    const bool made = appendmetalink(to, description, "a%20b.html", "a b.html", false);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::optional<std::string> want = reference(emphasis(description), "a%20b.html");
    // Has to stop the test on a mismatch, since the next check reads *want whenever a link was
    // made.
    ASSERT_EQ(made, want.has_value());
    EXPECT_EQ(built, made ? *want : "");
    // Only a leading bar before three pieces is malformed, and said so.
    const std::string d = description;
    const bool malformed = d == "|a|b|c" || d == "|a|b|c|d";
    EXPECT_EQ(err, malformed ? "something's wrong...  bad meta info in a b.html\n" : "");
  }
}

// The escape byte comes out as the four characters \x1b, so that a file name cannot steer the
// terminal. The '>' stays as it is, because the report is plain text and not markup.
TEST(MetaLink, TheReportShowsControlBytes) {
  std::string out;
  Appender to(out);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(appendmetalink(to, "|a|b|c", "x", "x\x1b[2J>y.html", false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "something's wrong...  bad meta info in x\\x1b[2J>y.html\n");
  EXPECT_EQ(out, "");
}

class ItemLinkTest : public testing::Test {
 protected:
  // Makes the listing anew on each call, so that changes a test makes to its entry in between are
  // seen. The listed document points into list, which therefore has to outlive the listing.
  std::string link(const LinkLook& look) {
    const Listing listing = makelisting(list, Selection{});
    std::string built;
    Appender to(built);
    appenditemlink(to, listing.documents.at(0), look);
    // The same function into a stream gives the same bytes.
    MemStream stream;
    Appender page(stream.stream());
    appenditemlink(page, listing.documents.at(0), look);
    EXPECT_EQ(stream.text(), built);
    return built;
  }

  FileList list;
};

// The description has no leading bar, so "see " goes before the link and the next piece is its
// text; the empty piece after the last bar does not count, as no span is open there. With escaping
// the reference "&amp;" is kept and only the bare '&' of the title is written as one.
TEST_F(ItemLinkTest, TitleMetaOrFileName) {
  FileEntry& e = list.add();
  e.filename = "Q&A \"1\".html";
  e.title = "Fish &amp; <b>chips</b> & co";
  e.description = "see |_this_ <one>|";
  struct {
    LinkLook look;
    const char* want;
  } kCases[] = {
      {{false, false}, "<a href=\"Q%26A%20%221%22.html\">Fish &amp; <b>chips</b> & co</a>"},
      {{false, true},
       "<a href=\"Q%26A%20%221%22.html\">Fish &amp; &lt;b&gt;chips&lt;/b&gt; &amp; co</a>"},
      {{true, false}, "see <a href=\"Q%26A%20%221%22.html\"><em>this</em> <one></a>"},
      {{true, true}, "see <a href=\"Q%26A%20%221%22.html\"><em>this</em> &lt;one&gt;</a>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(link(c.look), c.want);
  }
  e.title = "";
  // Nothing but bars yields no link text, so the title is tried next, and it is empty. The file
  // name is escaped even though this look asks for no escaping.
  e.description = "||";
  EXPECT_EQ(link({true, false}),
            "<a href=\"Q%26A%20%221%22.html\">Q&amp;A &quot;1&quot;.html</a>");
}

}  // namespace
