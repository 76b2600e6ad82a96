// Tests for templates: the tag parser, the template reader and the page written from a template.
#include "output/template.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "collect/filelist.h"
#include "memstream.h"
#include "output/listing.h"
#include "output/liststyle.h"
#include "output/pagewriter.h"
#include "text/identity.h"
#include "output/writer.h"
#include "scratchdir.h"

using namespace brindlemap;

namespace {

constexpr TagKind kListTag = TagKind::kListTag;
constexpr TagKind kCreditsTag = TagKind::kCreditsTag;
constexpr TagKind kTemplateOpened = TagKind::kTemplateOpened;
constexpr TagKind kNoTag = TagKind::kNoTag;

// Runs each test in a fresh directory of its own.
class TemplateTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  // List style files named in a tag are loaded into the fixture's custom, not into the tag, so a
  // test can look at their texts there after the call.
  bool parse(const char* text, TemplateTag& tag) { return parsetag(text, tag, verbose, custom); }
  ScratchDir scratch_{"template-test"};
  bool verbose = false;
  CustomStyle custom;
};

using Page = MemStream;

// A list tag as text: "list" and then only the fields that differ from their defaults; "no tag"
// for anything parsetag does not recognise.
std::string describe(bool recognized, const TemplateTag& tag) {
  // A recognised tag of another kind gives "?", so a credits or title tag can't pass for a list
  // tag with default fields.
  if (!recognized || tag.tagtype != kListTag) return recognized ? "?" : "no tag";
  std::string out = "list";
  // The enumerators are compared as numbers, with 0 as the default of each; reordering the enums
  // changes what the tables below must say.
  const int style = static_cast<int>(tag.liststyle);
  const int sortkey = static_cast<int>(tag.sortkey);
  const int filterkey = static_cast<int>(tag.filterkey);
  if (style != 0) out += " style=" + std::to_string(style);
  if (sortkey != 0) out += " sortkey=" + std::to_string(sortkey);
  if (tag.sortdir != 0) out += " sortdir=" + std::to_string(tag.sortdir);
  // One changed part is enough to show the filter. "category=" has an empty value but a key of 3,
  // so it reads "filter=3:" and stays distinct from a tag with no filter argument at all. '!'
  // marks an excluding filter, ':' an including one.
  if (filterkey != 0 || !tag.filtertext.empty() || tag.filterexcl != 0) {
    out +=
        " filter=" + std::to_string(filterkey) + (tag.filterexcl ? "!" : ":") + tag.filtertext.text;
  }
  if (tag.meta != 0) out += " meta";
  if (tag.natural != 0) out += " natural";
  if (tag.useitemstyle != 0) out += " item=" + tag.itemmarkup;
  return out;
}

constexpr char kNotATag[] = "\tnot a template Tag!\n";

// The order in which an argument is tested matters here. "sortby" is looked for anywhere in the
// argument, so "xsortbyx=title" sorts by title and "category=sortby" counts as a sort argument
// with no value, not as a filter. "itemstyle=sortby" is recognised before that test and taken as a
// file name. A sort argument with an unknown or absent value goes back to key 0, even after a
// valid one. In the last case "numbered" is the ninth argument and still counts, while "newlist"
// and "meta" are dropped.
TEST_F(TemplateTest, ListTagArguments) {
  struct {
    const char* text;
    const char* want;
    const char* err = "";
  } kCases[] = {
      // Keyword and its separators.
      {" list", "list"},
      {"list", "list"},  // !insertlist
      {" LIST numbered", "list style=1"},
      {"\tlist\n numbered\t\tmeta ", "list style=1 meta"},
      {" lists", "no tag", kNotATag},
      {" list\r\nnumbered", "no tag", kNotATag},  // the keyword is "list\r"
      {" list numbered\r", "list"},               // the argument is "numbered\r"
      // Styles and meta; the later argument wins.
      {" list Meta", "list meta"},
      {" list numbered unnumbered", "list"},
      {" list OTHER", "list style=2"},
      {" list paragraph", "list style=2"},
      {" list NewList", "list style=3"},
      {" list newlist numbered", "list style=1"},
      // Sorting: names in any case, but the "sortby" test only in lower case.
      {" list sortreverse", "list sortdir=1"},
      {" list sortby=Date SortReverse", "list sortkey=4 sortdir=1"},
      {" list sortby=filename", "list"},
      {" list sortby=TITLE", "list sortkey=1"},
      {" list sortby=\"description\"", "list sortkey=2"},
      {" list sortby=category", "list sortkey=3"},
      {" list sortby=date", "list sortkey=4"},
      {" list sortby=author", "list sortkey=5"},
      {" list sortby=desc", "list"},
      {" list sortby=title sortby", "list"},
      {" list SORTBY=title", "list"},
      {" list xsortbyx=title", "list sortkey=1"},
      {" list category=sortby", "list"},
      // Filters; the last filter argument wins.
      {" list category=News", "list filter=3:News"},
      {" list category=\"News\"", "list filter=3:News"},
      {" list CATEGORY!=Old", "list filter=3!Old"},
      {" list author=Ada", "list filter=5:Ada"},
      {" list author!=Ada", "list filter=5!Ada"},
      {" list newerthan=1/6/25", "list filter=4:1/6/25"},
      {" list olderthan=1/6/25", "list filter=4!1/6/25"},
      {" list category=a author!=b", "list filter=5!b"},
      {" list category=", "list filter=3:"},
      // Sizes, times, natural order; a missing item style file is reported and not used.
      {" list sortby=size", "list sortkey=6"},
      {" list sortby=MTime sortreverse", "list sortkey=7 sortdir=1"},
      {" list Natural sortby=title", "list sortkey=1 natural"},
      {" list itemstyle=none.item", "list",
       "could not open item style file none.item: No such file or directory\n"},
      {" list itemstyle=sortby", "list",
       "could not open item style file sortby: No such file or directory\n"},
      // Anything else is ignored without a word; only nine arguments count.
      {" list bogus =numbered", "list"},
      {" list 1 2 3 4 5 6 7 8 numbered newlist meta", "list style=1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    // A new tag for each case, so that no field can carry over from the case before; reuse of one
    // tag is tested separately.
    TemplateTag tag;
    testing::internal::CaptureStderr();
    bool recognized = parse(c.text, tag);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(describe(recognized, tag), c.want);
    EXPECT_EQ(tag.tagtype, recognized ? kListTag : kNoTag);
  }
}

// Unlike a list tag, a credits tag reports each argument it does not know, and goes on with the
// rest. The limit of nine arguments holds here too: in the last case "showurl" is the tenth, so it
// is neither obeyed nor reported. "HTML5" is accepted, which shows here only by the absence of a
// warning.
TEST_F(TemplateTest, CreditsTagArguments) {
  struct {
    const char* text;
    bool showdate;
    bool showurl;
    const char* err;
  } kCases[] = {
      {" credits", false, false, ""},
      {"credits", false, false, ""},
      {" CREDITS ShowDate showURL", true, true, ""},
      {" credits showdate bogus", true, false, "strange tag arg: \"bogus\"\n"},
      {" credits showurl=1", false, false, "strange tag arg: \"showurl=1\"\n"},
      {" credits HTML5 showurl", false, true, ""},
      {" credits 1 2 3 4 5 6 7 8 9 showurl", false, false,
       "strange tag arg: \"1\"\nstrange tag arg: \"2\"\nstrange tag arg: \"3\"\n"
       "strange tag arg: \"4\"\nstrange tag arg: \"5\"\nstrange tag arg: \"6\"\n"
       "strange tag arg: \"7\"\nstrange tag arg: \"8\"\nstrange tag arg: \"9\"\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    TemplateTag tag;
    // Both flags start set, so the cases that expect false show that parsing a credits tag clears
    // them first.
    tag.showdate = tag.showurl = 1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(parse(c.text, tag));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(tag.tagtype, kCreditsTag);
    EXPECT_EQ(tag.showdate, c.showdate);
    EXPECT_EQ(tag.showurl, c.showurl);
  }
}

TEST_F(TemplateTest, TitleTagAndItemStyleFile) {
  // One tag goes through all the calls of this test, so each parse has to undo what the one before
  // left in it.
  TemplateTag tag;
  EXPECT_TRUE(parse(" Title ", tag));
  EXPECT_EQ(tag.tagtype, TagKind::kTitleTag);
  testing::internal::CaptureStderr();
  // The title tag takes blanks around its keyword but no argument: with one, the whole text is
  // refused as no tag and would be copied to the page.
  EXPECT_FALSE(parse(" title x", tag));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kNotATag);

  // The file ends in a newline, but the markup expected below does not: the final newline is not
  // part of the item.
  FILE* f = std::fopen("one.item", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<b>{link}</b>\n", f);
  std::fclose(f);
  EXPECT_TRUE(parse(" list itemstyle=one.item numbered", tag));
  EXPECT_EQ(describe(true, tag), "list style=1 item=<b>{link}</b>");
  // A later list tag starts without it.
  EXPECT_TRUE(parse(" list", tag));
  // The markup is described only while useitemstyle is set, so this shows that the flag was
  // cleared, not that the stored text was.
  EXPECT_EQ(describe(true, tag), "list");
}

// The keyword must match as a whole: " credit" is too short and " listcredits" is two keywords run
// together. Blank, tab and newline separate, but a carriage return does not, so "\r list" has "\r"
// as its keyword.
TEST_F(TemplateTest, NotATag) {
  for (const char* text : {"", " ", " nonsense", "\r list", " credit", " listcredits"}) {
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    TemplateTag tag;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parse(text, tag));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kNotATag);
    EXPECT_EQ(tag.tagtype, kNoTag);
  }
}

// The first tag moves each field checked below off its default. The credits tag in between shows
// that the values are reset when the list tag is parsed, even if a tag of another kind came just
// before it.
TEST_F(TemplateTest, ListTagStartsFromTheDefaults) {
  TemplateTag tag;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(parse(" list meta newlist sortby=date sortreverse author!=x", tag));
  ASSERT_TRUE(parse(" credits showdate", tag));
  ASSERT_TRUE(parse(" list", tag));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tag.meta, 0);
  EXPECT_EQ(tag.liststyle, ListStyleId::kUnnumbered);
  EXPECT_EQ(tag.sortkey, SortKey::kFilename);
  EXPECT_EQ(tag.sortdir, 0);
  EXPECT_EQ(tag.filterkey, SortKey::kFilename);
  EXPECT_STREQ(tag.filtertext.text, "");
  EXPECT_EQ(tag.filterexcl, 0);
}

// The two warnings are not part of the trace.
TEST_F(TemplateTest, WarningsWithoutVerbose) {
  {
    TemplateTag tag;
    testing::internal::CaptureStderr();
    // Both calls fall in one capture, so their order is checked along with their texts.
    parse(" nonsense", tag);
    parse(" credits bogus", tag);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(kNotATag) + "strange tag arg: \"bogus\"\n");
  }
}

// Verbose adds a line that quotes the whole tag for an unknown keyword or argument. For list and
// dirs tags this is the only report, since they pass over unknown arguments in silence otherwise;
// for credits it follows the usual warning. The field values are printed after all arguments are
// read, so the misspelt "sortrevers" still shows sortkey 4 from the argument before it, with
// sortdir left at 0. The tagtype numbers are TagKind's values and change if its enumerators are
// reordered.
TEST_F(TemplateTest, VerboseTrace) {
  verbose = true;
  struct {
    const char* text;
    const char* err;
  } kCases[] = {
      {" list numbered sortby=date sortreverse category!=news",
       "\tlist tag found\n\ttagtype = 0\n\t\tliststyle  = 1\n\t\tsortkey    = 4\n"
       "\t\tsortdir    = 1\n\t\tfilterkey  = 3\n\t\tfiltertext = news\n\t\tfilterexcl = 1\n"},
      {" credits showurl",
       "\tcredits tag found\n\ttagtype = 1\n\t\tshowdate = 0\n\t\tshowurl  = 1\n"},
      {" nonsense",
       "\tnot a template Tag!\nunknown template tag \"nonsense\" in <!insert nonsense>\n"
       "\ttagtype = 3\n"},
      {" list numbered sortby=date sortrevers",
       "\tlist tag found\nunknown template list argument \"sortrevers\" in "
       "<!insert list numbered sortby=date sortrevers>\n\ttagtype = 0\n\t\tliststyle  = 1\n"
       "\t\tsortkey    = 4\n\t\tsortdir    = 0\n\t\tfilterkey  = 0\n\t\tfiltertext = \n"
       "\t\tfilterexcl = 0\n"},
      {" credits showdat",
       "\tcredits tag found\nstrange tag arg: \"showdat\"\nunknown template credits argument "
       "\"showdat\" in <!insert credits showdat>\n\ttagtype = 1\n\t\tshowdate = 0\n"
       "\t\tshowurl  = 0\n"},
      {" dirs numbered meta",
       "\tdirs tag found\nunknown template dirs argument \"meta\" in <!insert dirs numbered "
       "meta>\n\ttagtype = 5\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    TemplateTag tag;
    testing::internal::CaptureStderr();
    parse(c.text, tag);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
}

TEST_F(TemplateTest, ListStyleArgumentLoadsTheFileAtOnce) {
  putfile("a.style", "<dl>\n</dl>\n<dt>\n</dt>\n");
  struct {
    const char* text;
    int liststyle;
    const char* listopen;
    const char* err;
  } kCases[] = {
      {" list liststyle=a.style", 4, "<dl>", ""},
      {" list LISTSTYLE=\"a.style\"", 4, "<dl>", ""},
      {" list liststyle=a.style numbered", 1, "<dl>", ""},
      {" list liststyle=", 4, "<ul>", "could not open file \ndefaulting to standard liststyle\n"},
      {" list liststyle=b.style", 4, "<ul>",
       "could not open file b.style\ndefaulting to standard liststyle\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // The junk is renewed for each case, since the text of the last load could otherwise satisfy
    // this one.
    std::strcpy(custom.fields[0], "junk");
    TemplateTag tag;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(parse(c.text, tag));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(static_cast<int>(tag.liststyle), c.liststyle);
    EXPECT_STREQ(custom.fields[0], c.listopen);
  }
}

// Reads the template through nexttag and returns the page with each tag shown as [list] or
// [credits] where it stood.
std::string copied(const char* name) {
  // The reader is built with its default for verbose, not with the fixture's flag, so captures
  // around this function hold only the ordinary warnings.
  TemplateFile file(name);
  EXPECT_TRUE(file.open());
  EXPECT_EQ(file.tag.tagtype, kTemplateOpened);
  Page page;
  // The bound keeps a reader that never reports the end from hanging the test. With more than 99
  // tags in a template the loop would stop early, before kNoTag is seen.
  for (int calls = 0; calls < 100; ++calls) {
    // By the time nexttag returns, the text before the tag is already on the page and the text
    // after it is not, so a marker written now lands exactly where the tag stood.
    TagKind type = file.nexttag(page.stream());
    EXPECT_EQ(type, file.tag.tagtype);
    if (type == kNoTag) break;
    std::fputs(type == kListTag      ? "[list]"
               : type == kCreditsTag ? "[credits]"
                                     : "[?]",
               page.stream());
  }
  EXPECT_EQ(file.nexttag(page.stream()), kNoTag);  // and stays at the end
  return page.text();
}

TEST_F(TemplateTest, TextOutsideTagsIsCopiedByteForByte) {
  // A span holds at most 254 bytes after its '<'. "!insert list" is 12 bytes, and 241 blanks make
  // 253, so the '>' still closes the tag. One blank more fills the span and the '>' is left as
  // text; two more leave " >" as text. In the last case 12 + 238 blanks is 250, so only "numb"
  // fits: it is an unknown argument, ignored, and "ered>" goes to the page.
  const std::string pad(241, ' ');  // after "!insert list": 253 bytes
  const std::string x253(253, 'x'), x254(254, 'x'), x255(255, 'x');
  // A '<' opens a span that runs to the next '>' whatever stands between, so "<<!insert list>" and
  // a tag within a comment are one span and are copied unchanged. A full span ends without a '>',
  // after which the next '<' opens a new one: that is why the tag after 254 bytes is found. The
  // end of the file closes an open tag as '>' would. The NUL cases give their lengths, 26 and 18,
  // because a string built from the literal alone would stop at the first NUL.
  struct {
    const char* label;
    std::string in;
    std::string want;
  } kCases[] = {
      {"no tags, CRLF and high bytes", "<html>\r\n<p>caf\xe9 \x80\xff</p>\r\n</html>\r\n",
       "<html>\r\n<p>caf\xe9 \x80\xff</p>\r\n</html>\r\n"},
      {"NUL bytes", std::string("a\0b<i>\0</i>\0<!insert list>", 26),
       std::string("a\0b<i>\0</i>\0[list]", 18)},
      {"empty template", "", ""},
      {"tags in place", "a<!insert list>b<!INSERT CREDITS>c", "a[list]b[credits]c"},
      {"no separator after !insert", "<!insertlist><!insertcredits>", "[list][credits]"},
      {"adjacent", "<!insert list>><!insert list>", "[list]>[list]"},
      {"ordinary markup", "<b>x</b><!-- note --><>", "<b>x</b><!-- note --><>"},
      {"tag inside a comment", "<!-- <!insert list> -->", "<!-- <!insert list> -->"},
      {"comment closed before the tag", "<!-- x --><!insert list>", "<!-- x -->[list]"},
      {"second '<' in a span", "<<!insert list>", "<<!insert list>"},
      {"unknown keyword", "<!insert nonsense>", "<!insert nonsense>"},
      {"no keyword", "<!insert>", "<!insert>"},
      {"tag split over CRLF lines", "<!insert list\r\nnumbered>\r\n",
       "<!insert list\r\nnumbered>\r\n"},
      {"'!insert' needs its seven characters", "<!inser>", "<!inser>"},
      {"'<' at the very end", "text<", "text<"},
      {"span open at the end", "text<b", "text<b"},
      {"tag open at the end", "text<!insert list", "text[list]"},
      {"no '<' no tag", "!insert list>", "!insert list>"},
      {"253-byte span", "<" + x253 + ">", "<" + x253 + ">"},
      {"254-byte span", "<" + x254 + ">", "<" + x254 + ">"},
      {"255-byte span", "<" + x255 + ">", "<" + x255 + ">"},
      {"a tag right after 254 bytes", "<" + x254 + "<!insert list>", "<" + x254 + "[list]"},
      {"253-byte tag", "<!insert list" + pad + ">z", "[list]z"},
      {"254-byte tag: its '>' is text", "<!insert list" + pad + " >z", "[list]>z"},
      {"255-byte tag: the rest is text", "<!insert list" + pad + "  >z", "[list] >z"},
      {"argument cut at 254 bytes", "<!insert list" + std::string(238, ' ') + "numbered>",
       "[list]ered>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    putfile("page.tmpl", c.in);
    // Warnings are swallowed here, as several cases hold unknown tags; their texts are checked in
    // a test of their own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(copied("page.tmpl"), c.want);
    testing::internal::GetCapturedStderr();
  }
}

// Spans and tags that straddle the end of what the reader holds at once.
TEST_F(TemplateTest, SpansAcrossReadsAreCopiedAndFound) {
  const std::string x254(254, 'x');
  // The byte at offset kTemplateBuffer is moved through the text one place per step. At first it
  // is the 21st byte after the dots, inside the list tag, which covers bytes 9 to 22; then it
  // moves back over "</b>", "y" and "<b>" into the dots. Each place where a span can be split is
  // met once this way.
  for (size_t at = kTemplateBuffer - 20; at < kTemplateBuffer + 4; ++at) {
    SCOPED_TRACE(at);
    const std::string before(at, '.');
    putfile("page.tmpl", before + "<b>y</b><!insert list>z<" + x254 + ">");
    EXPECT_EQ(copied("page.tmpl"), before + "<b>y</b>[list]z<" + x254 + ">");
    // Here the long span crosses the same place. It ends by its length, not by a '>', so the count
    // of its bytes has to carry on across the split for the credits tag after it to be found.
    putfile("page.tmpl", before + "<" + x254 + "<!INSERT CREDITS>");
    EXPECT_EQ(copied("page.tmpl"), before + "<" + x254 + "[credits]");
  }
}

TEST_F(TemplateTest, NextTagLeavesTheTagsArguments) {
  // Upper case keywords work in a template just as in parsetag.
  putfile("page.tmpl", "<!INSERT LIST numbered sortby=date>x<!insert credits showurl>");
  TemplateFile file("page.tmpl");
  ASSERT_TRUE(file.open());
  Page page;
  ASSERT_EQ(file.nexttag(page.stream()), kListTag);
  // Each call of nexttag parses into the same file.tag, so the fields of a tag have to be read
  // before the next call replaces them.
  EXPECT_EQ(file.tag.liststyle, ListStyleId::kNumbered);
  EXPECT_EQ(file.tag.sortkey, SortKey::kDate);
  ASSERT_EQ(file.nexttag(page.stream()), kCreditsTag);
  EXPECT_EQ(file.tag.showurl, 1);
  EXPECT_EQ(file.nexttag(page.stream()), kNoTag);
  // Only the text between the tags reaches the page; nexttag writes nothing in place of a tag,
  // which is left to the caller.
  EXPECT_EQ(page.text(), "x");
}

TEST_F(TemplateTest, UnknownTagsAreReportedAndCopied) {
  // An unknown keyword makes the text no tag, so its bytes are copied and nexttag does not return
  // for it. An unknown credits argument is only a warning: the tag still counts and is replaced.
  putfile("page.tmpl", "<!insert nonsense>|<!insert list\r\nnumbered>|<!insert credits bogus>");
  testing::internal::CaptureStderr();
  EXPECT_EQ(copied("page.tmpl"), "<!insert nonsense>|<!insert list\r\nnumbered>|[credits]");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\tnot a template Tag!\n\tnot a template Tag!\nstrange tag arg: \"bogus\"\n");
}

TEST_F(TemplateTest, OpenRefusesWhatIsNotARegularFile) {
  putfile("page.tmpl", "");
  ASSERT_EQ(mkdir("directory", 0777), 0);
  // No writer ever opens this FIFO, so an open that waits for one would hang the test.
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  TemplateFile file("page.tmpl");
  struct {
    const char* name;
    const char* err;
  } kCases[] = {
      {"missing", "missing: No such file or directory\n"},
      {"directory", "directory: Is a directory\n"},
      {"fifo", "fifo: Invalid argument\n"},
      {"", ": No such file or directory\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The same object is opened again under each name, so a failed open must leave it fit for
    // another try.
    file.name = c.name;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    // A failed open has to leave kNoTag and not kTemplateOpened, since a loop like writetemplate's
    // runs for as long as the tag is anything else.
    EXPECT_EQ(file.tag.tagtype, kNoTag);
  }
  struct stat st;
  EXPECT_NE(stat("missing", &st), 0);  // never created
}

// The page of a template; without entries every list is the no-files notice and neither the
// list writer nor the credits block writes to standard error.
class WriteTemplateTest : public TemplateTest {
 protected:
  std::string write(const std::string& tmpl, std::string* err = nullptr) {
    putfile("page.tmpl", tmpl);
    options.templatename = "page.tmpl";
    options.progress.verbose = verbose;
    Selection selection;
    selection.verbose = verbose;
    selection.reportwithitems = true;
    Page page;
    testing::internal::CaptureStderr();
    const Listing listing = makelisting(list, selection);
    status = writetemplate(listing, options, page.stream());
    std::string captured = testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = captured;
    return page.text();
  }

  void add(const char* name, const char* title, const char* category, const char* date,
           const char* author, const char* description = "") {
    FileEntry* e = &list.add();
    e->filename = name;
    e->title = title;
    e->category = category;
    e->date = date;
    e->author = author;
    e->description = description;
  }

  // The file names each list of page links to, a list's names followed by '|'.
  static std::string listed(const std::string& page) {
    // At each href the name runs from the byte after the opening quote to the closing one; the
    // scan then goes on from there. Addresses starting with "http" are left out. Only "</ul>"
    // gives a bar, so a numbered list ends without one: an unnumbered and a numbered list of
    // n.html read "n.html |n.html ".
    std::string out;
    for (size_t at = 0; at < page.size(); ++at) {
      if (page.compare(at, 6, "href=\"") == 0) {
        size_t end = page.find('"', at + 6);
        if (page.compare(at + 6, 4, "http") != 0) out += page.substr(at + 6, end - at - 6) + " ";
        at = end;
      } else if (page.compare(at, 5, "</ul>") == 0) {
        out += "|";
      }
    }
    return out;
  }

  FileList list;
  TemplateOptions options;
  Status status;
};

TEST_F(WriteTemplateTest, OpenFailureEndsTheRunWithoutAPage) {
  std::string err;
  options.templatename = "missing";
  Page page;
  testing::internal::CaptureStderr();
  Status failed = writetemplate(makelisting(list, Selection{}), options, page.stream());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing: No such file or directory\n");
  EXPECT_EQ(failed.kind, Failure::kRequest);
  EXPECT_EQ(failed.message, "could not open Template File missing!!\n\n");
  EXPECT_EQ(page.text(), "");
}

// The notice brings its own newline at both ends, so in the expected pages it stands between the
// template's bytes without any being dropped.
constexpr char kNoFiles[] = "\n<div><p>(no files)</p></div>\n";

TEST_F(WriteTemplateTest, ListsReplaceTheirTags) {
  std::string err;
  // Without entries the style makes no difference: the numbered list and the plain one both give
  // the same notice.
  EXPECT_EQ(write("<h1>\xe9</h1>\r\n<!insert list numbered>\r\n<p><!insertlist></p>", &err),
            std::string("<h1>\xe9</h1>\r\n") + kNoFiles + "\r\n<p>" + kNoFiles + "</p>");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(status.ok());
}

// Each tag's arguments shape its own list or credits and nothing else, whatever the command
// line asked for the built-in page.
TEST_F(WriteTemplateTest, EachTagShapesItsListOrCredits) {
  putfile("a.style", "<dl>\n</dl>\n<dt>\n</dt>\n");
  add("a.html", "A", "", "", "Zed", "see |this| one");
  const std::string homelink = std::string("<a href=\"") + kHomePage + "\">";
  struct {
    const char* tmpl;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } kCases[] = {
      {"<!insert list>", {"<ul>\n\t<li><a href=\"a.html\">A</a></li>\n</ul>"}, {}},
      {"<!insert list meta newlist>",
       {"<li><em>--- NEW! ---</em> &nbsp;see <a href=\"a.html\">this</a> one</li>"},
       {}},
      {"<!insert list meta><!insert list numbered>",
       {"<ul>\n\t<li>see", "<ol>\n\t<li><a href=\"a.html\">A</a></li>\n</ol>"},
       {}},
      {"<!insert list liststyle=a.style>",
       {"<dl>\n\t<dt><a href=\"a.html\">A</a></dt>\n</dl>"},
       {}},
      {"<!insert list liststyle=a.style numbered>", {"<ol>\n\t<li>"}, {"<dl>"}},
      {"<!insert credits>", {"<em>generated  by <tt>"}, {homelink}},
      {"<!insert credits showurl>", {"<em>generated  by <tt>", homelink}, {}},
      {"<!insert credits showdate>", {}, {"<em>generated  by", homelink}},
  };
  options.progress.quiet = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tmpl);
    const std::string page = write(c.tmpl);
    for (const std::string& want : c.present) EXPECT_NE(page.find(want), std::string::npos) << want;
    for (const std::string& not_ : c.absent) EXPECT_EQ(page.find(not_), std::string::npos) << not_;
    EXPECT_EQ(page.find("<div>\n\t<p>"), std::string::npos);  // never the command line's style
  }
}

TEST_F(WriteTemplateTest, EveryListTagSortsTheEntries) {
  options.progress.quiet = true;  // no spinner from the lists
  add("b.html", "t", "", "15/06/2025", "");
  add("c.html", "t", "", "03/01/2024", "");
  add("a.html", "t", "", "01/02/2025", "");
  struct {
    const char* tmpl;
    const char* lists;
  } kCases[] = {
      {"<!insert list sortby=Date sortreverse>", "b.html a.html c.html |"},
      {"<!insert list sortby=date>", "c.html a.html b.html |"},
      {"<!insert list sortby=Date sortreverse><!insert list>",
       "b.html a.html c.html |a.html b.html c.html |"},
      {"<!insert list sortreverse>", "c.html b.html a.html |"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(listed(write(c.tmpl)), c.lists);
  }
}

TEST_F(WriteTemplateTest, FilterStaysInForceForLaterLists) {
  options.progress.quiet = true;
  add("m.html", "t", "misc", "1/1/26", "Bob");
  add("n.html", "t", "news", "1/1/24", "Ada");
  struct {
    const char* tmpl;
    const char* lists;
  } kCases[] = {
      {"<!insert list category=news><!insert list>", "n.html |n.html |"},
      {"<!insert list category=news><!insert list sortby=date numbered>", "n.html |n.html "},
      {"<!insert list category=news><!insert list author!=Ada>", "n.html |m.html |"},
      {"<!insert list category=news><!insert list category=>", "n.html |n.html |"},
      {"<!insert list category=sortby>", "m.html n.html |"},  // "sortby" wins: no filter
      {"<!insert list olderthan=1/1/25><!insert credits><!insert list>", "n.html |n.html |"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(listed(write(c.tmpl)), c.lists);
  }
}

TEST_F(WriteTemplateTest, VerboseTrace) {
  verbose = true;
  std::string err;
  // Each tag is traced by the parser before writetemplate says what goes in its place, because
  // nexttag parses the tag and only then returns. The "x" between the tags is copied without a
  // message, and the last line comes from the call that reaches the end of the template.
  write("<!insertlist>x<!insert credits>", &err);
  EXPECT_EQ(err,
            "TemplateFile::open() === opening template file page.tmpl\n"
            "\tlist tag found\n\ttagtype = 0\n\t\tliststyle  = 0\n\t\tsortkey    = 0\n"
            "\t\tsortdir    = 0\n\t\tfilterkey  = 0\n\t\tfiltertext = \n\t\tfilterexcl = 0\n"
            "list goes here...\n"
            "\tcredits tag found\n\ttagtype = 1\n\t\tshowdate = 0\n\t\tshowurl  = 0\n"
            "credits go here.\n"
            "no more template tags...\n");
}

}  // namespace
