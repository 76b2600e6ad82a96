// Tests for the metadata scanner: the rules against the literal model of them (metascan_model.h),
// refills at every byte, the full record, files against memory, and names that cannot be read.
#include "collect/metascan.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "collect/metascan_model.h"
#include "collect/spillbuffer.h"
#include "scratchdir.h"

using namespace brindlemap;

namespace {

using metascanmodel::Found;
using metascanmodel::Pairs;

// The model's scan returns every complete pair, without the limit of kMetaSlots. A result from
// here can equal the scanner's only for documents of at most 20 complete pairs; tests with more go
// through metascanmodel::expected.
Found model(const std::string& doc) {
  return metascanmodel::scan(doc);
}

// Copies the record's texts into strings, so the result stays usable after the next scan has
// replaced the record. info must not be null.
Found convert(const MetaInfo* info) {
  return metascanmodel::found(*info);
}

// Nothing is escaped: a quote inside name or content would end the value early and change what the
// tag means.
std::string metatag(const std::string& name, const std::string& content) {
  return "<meta name=\"" + name + "\" content=\"" + content + "\">\n";
}

// Gives each test a fresh directory of its own as the current directory.
class ScanTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes its files
  // outside a scratch directory.
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

  // Scans doc from memory with reads of readsize bytes (0: the default), with the test's one
  // scanner, so that every scan also checks that nothing of the one before it remains.
  Found scan(const std::string& doc, size_t readsize = 0) {
    scanner_.setreadsize(readsize);
    Status status;
    const MetaInfo* info = scanner_.scanbuffer(doc.data(), doc.size(), status);
    // Back to the default at once, because some tests call scanner_ directly and must not inherit
    // the small reads of an earlier scan.
    scanner_.setreadsize(0);
    EXPECT_TRUE(status.ok());
    EXPECT_NE(info, nullptr);
    // The EXPECT above does not stop the function, and an ASSERT cannot be used in one that
    // returns a value, so null has to be caught here before convert dereferences it.
    if (info == nullptr) return {};
    Found f = convert(info);
    EXPECT_EQ(info->size, static_cast<int64_t>(doc.size()));
    EXPECT_LE(info->count, kMetaSlots);
    // The scanner is reused, so a pointer left over from a fuller record before this one would
    // show up in these slots.
    for (int i = info->count; i < kMetaSlots; ++i) EXPECT_EQ(info->pairs[i], nullptr);
    return f;
  }

  ScratchDir scratch_{"metascan-test"};
  MetaScanner scanner_;
};

using std::string_literals::operator""s;
// No title at all, which must stay distinct from the empty title "" that <title></title> gives.
const std::optional<std::string> kNone;

// doc is a std::string so that it can hold a NUL; such cases need the s suffix, since a plain
// literal would be cut at the NUL when converted.
struct Case {
  std::string doc;
  std::optional<std::string> title;
  Pairs pairs;
};

// Many cases follow from <title> and <meta being recognised in every condition, even inside a
// title or a value. In <meta name="a" content="x<meta name="c">, the inner <meta clears the name a
// and abandons the open content, so the tag closes with the name c alone and gives no pair. In
// contrast, name=" counts only between a tag's values, so content="name=" simply holds the text
// name=.
const Case kCases[] = {
    // Titles.
    {"<title>Hello</title>", "Hello", {}},
    {"<TITLE>Hello</TITLE>", kNone, {}},
    {"<Title>Hello</title>", kNone, {}},
    {"<title >Hello</title>", kNone, {}},
    {"<title>Hello</title >", kNone, {}},
    {"<title></title>", "", {}},
    {"</title><p>text</p>", kNone, {}},
    {"<title>a < b \"quoted\" > c</title>", "a < b \"quoted\" > c", {}},
    {"<title>one</title><title>two</title>", "two", {}},
    {"<title>one</title><title>two", "one", {}},
    {"<title>outer<title>inner</title>", "inner", {}},
    {"<title>line one\nline two\n</title>", "line one\nline two\n", {}},
    {"<title>a</title\n>", kNone, {}},
    {"<!-- <title>in a comment</title> -->", "in a comment", {}},
    {"<title>unclosed", kNone, {}},
    {"", kNone, {}},
    {"no markup at all\n", kNone, {}},
    {"<title>ab\0cd</title>"s, "ab", {}},
    // Partial keywords cost one byte; matching goes on from the next.
    {"<tit<title>T</title>", "T", {}},
    {"<titl<title>T</titl</title>", "T</titl", {}},
    {"<title>T<titl</title>", "T<titl", {}},
    {"<<<title>>>T<</title>", ">>T<", {}},
    // Meta tags.
    {"<meta name=\"author\" content=\"Ann\">", kNone, {{"author", "Ann"}}},
    {"<meta content=\"Ann\" name=\"author\">", kNone, {{"author", "Ann"}}},
    {"<meta\n name=\"author\"\n content=\"Ann\"\n>", kNone, {{"author", "Ann"}}},
    {"<meta name='author' content='Ann'>", kNone, {}},
    {"<meta name=author content=Ann>", kNone, {}},
    {"<meta name = \"author\" content= \"Ann\">", kNone, {}},
    {"<meta NAME=\"author\" Content=\"Ann\">", kNone, {}},
    {"<META name=\"author\" content=\"Ann\">", kNone, {}},
    {"<meta content=\"Ann\">", kNone, {}},
    {"<meta name=\"author\">", kNone, {}},
    {"<meta name=\"\" content=\"\">", kNone, {{"", ""}}},
    {"<meta name=\"a\" name=\"b\" content=\"1\" content=\"2\">", kNone, {{"b", "2"}}},
    {"<meta name=\"a\" content=\"x>y\">", kNone, {{"a", "x>y"}}},
    {"<meta name=\"a\" content=\"b\"/>", kNone, {{"a", "b"}}},
    {"<meta name=\"a\" content=\"x<meta name=\"c\">", kNone, {}},
    {"<meta name=\"a\" content=\"x<meta name=\"c\" content=\"d\">", kNone, {{"c", "d"}}},
    {"<meta name=\"a\" content=\"b\" <meta>", kNone, {}},
    {"<metadata name=\"a\" content=\"b\">", kNone, {{"a", "b"}}},
    {"<meta data-name=\"a\" xcontent=\"b\">", kNone, {{"a", "b"}}},
    {"<meta nam=\"x\" nname=\"a\" conten=\"y\" ccontent=\"b\">", kNone, {{"a", "b"}}},
    {"<meta content=\"name=\" name=\"a\">", kNone, {{"a", "name="}}},
    {"<meta name=\"multi\nline\" content=\"c\r\n\">", kNone, {{"multi\nline", "c\r\n"}}},
    {"<meta name=\"x\0y\" content=\"v\0w\">"s, kNone, {{"x", "v"}}},
    {"<meta name=\"a\" content=\"b\"", kNone, {}},
    {"<meta name=\"a\" content=\"b\"><meta name=\"c\" content=\"d\">",
     kNone,
     {{"a", "b"}, {"c", "d"}}},
    {"> \" name=\"a\" content=\"b\" >", kNone, {}},
    // Title and meta keywords inside each other.
    {"<title>T<meta name=\"a\" content=\"b\">", kNone, {{"a", "b"}}},
    {"<meta name=\"a\" <title>T</title> content=\"b\">", "T", {}},
    {"<meta name=\"<title>T</title>\" content=\"c\">", "T", {}},
    {"<title>\"name=\"x\">\"</title>", "\"name=\"x\">\"", {}},
};

TEST_F(ScanTest, RulesAndTheirConsequences) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.doc));
    Found want{c.title, c.pairs};
    // Holding the model to the handwritten result as well tells a wrong model from a wrong
    // scanner, and backs the tests that have only the model to compare with.
    EXPECT_EQ(model(c.doc), want) << "the model disagrees with the case";
    EXPECT_EQ(scan(c.doc), want);
  }
}

// A document exercising every keyword, gathered texts and partial keywords.
const std::string kRich =
    "<html><head><tit<title>An <i>old</i>\n\"page\"</title>\n"
    "<meta name=\"description\" content=\"line one\nline two\">"
    "<meta ccontent=\"x\" name=\"Author\"/><metax content=\"<titl\" name=\"date\">"
    "<meta name=\"a\" content=\"b<meta name=\"category\" content=\"news\">"
    "</head><body><</title></body></html>";

TEST_F(ScanTest, ResultDoesNotDependOnWhereReadsEnd) {
  const std::string docs[] = {
      kRich,
      "<title>" + std::string(300, 't') + "</title>",
      "<meta content=\"" + std::string(100, 'v') + "\n\" name=\"n\">",
      "<title>x</title><title>y</titl",
  };
  for (const std::string& doc : docs) {
    SCOPED_TRACE(testing::PrintToString(doc));
    const Found want = model(doc);
    EXPECT_EQ(scan(doc), want);
    // Size 1 ends a read inside every keyword and text; the last size asks for one byte more than
    // the document has, so a single read takes it whole.
    for (size_t size = 1; size <= doc.size() + 1; ++size) {
      SCOPED_TRACE(size);
      // Stops at the first size that fails, as the later ones would mostly repeat the same report.
      ASSERT_EQ(scan(doc, size), want);
    }
  }
}

TEST_F(ScanTest, LongTextsSpanManyReads) {
  // This is 196625 bytes. With the tags around it the first document has 196640, which at the
  // default read size makes three full reads and a fourth of 32 bytes.
  const std::string big(3 * kMetaReadSize + 17, 'x');
  // The expected title ends at the first NUL. In the fourth case the scanner must still pass over
  // the second run of x to find </title>, yet return only the first run.
  struct {
    std::string doc;
    std::string title;
  } cases[] = {
      {"<title>" + big + "</title>", big},
      {"<title>" + big + "\n" + big + "</title>", big + "\n" + big},
      {"<title>drop<title>" + big + "</title>", big},
      {"<title>" + big + '\0' + big + "</title>", big},
      {"<title>" + big + big + '\0' + "</title>", big + big},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scan(c.doc), (Found{c.title, {}}));
    // 4093 does not divide 65536, so these reads end at other places in the text than the default
    // ones; the first document takes 49 of them.
    EXPECT_EQ(scan(c.doc, 4093), (Found{c.title, {}}));
  }
  EXPECT_EQ(scan("<meta name=\"n\" content=\"" + big + "\">"), (Found{kNone, {{"n", big}}}));
}

// A file gives what its bytes give from memory, with the file's status.
TEST_F(ScanTest, FileScansAsItsBytes) {
  const std::string big(2 * kMetaReadSize + 3, 'x');
  // In the second document the title inside kRich closes later and replaces the long one, so a
  // text spanning several reads is gathered and then dropped.
  for (const std::string& doc : {kRich, "<title>" + big + "</title>" + kRich}) {
    putfile("doc.html", doc);
    struct stat st;
    ASSERT_EQ(stat("doc.html", &st), 0);
    Status status;
    const MetaInfo* info = scanner_.scanfile("doc.html", status);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, static_cast<int64_t>(doc.size()));
    EXPECT_EQ(info->inode, static_cast<uint64_t>(st.st_ino));
    EXPECT_EQ(info->device, static_cast<uint64_t>(st.st_dev));
    EXPECT_EQ(info->mtime.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(info->mtime.tv_nsec, st.st_mtim.tv_nsec);
    const Found fromfile = convert(info);  // the record lasts until the next scan
    EXPECT_EQ(fromfile, metascanmodel::expected(doc));
    EXPECT_EQ(fromfile, scan(doc));
  }
}

// The entry's copy of a text: a long one is the record's own buffer, a short one a fresh copy.
TEST_F(ScanTest, TakenTextsBelongToTheCaller) {
  // Longer than SpillBuffer::kSpillKeep, so that the title and the author's content are each held
  // in a buffer of their own; the pointer comparison on tooktitle depends on it.
  const std::string big(SpillBuffer::kSpillKeep + 5, 'x');
  const std::string doc =
      "<title>" + big + "</title>" + metatag("description", "short") + metatag("author", big);
  Status status;
  const MetaInfo* info = scanner_.scanbuffer(doc.data(), doc.size(), status);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->count, 2);
  const char* title = info->title;
  const char* description = info->pairs[0]->content;
  char* tooktitle = scanner_.taketext(title);
  char* tookdescription = scanner_.taketext(description);
  // Equal addresses show that the buffer itself was handed over. The short description must have
  // another address, because its original lies in the block the next scan reuses.
  EXPECT_EQ(tooktitle, title);
  EXPECT_NE(tookdescription, description);
  EXPECT_STREQ(tookdescription, "short");
  EXPECT_EQ(scanner_.taketext(nullptr), nullptr);
  // The author's long text, not taken, goes with the next scan; the taken ones stay.
  EXPECT_EQ(scan("<title>next</title>"), (Found{"next", {}}));
  // Compares the text, not the address: a scan has run since, so a buffer the scanner had kept
  // using would no longer hold it.
  EXPECT_EQ(tooktitle, big);
  // Both buffers come from malloc and have been the test's since taketext, so they are released
  // with free and not by the scanner.
  std::free(tooktitle);
  std::free(tookdescription);
}

// Titles and tags replaced or dropped by the thousand leave the record as the model has it.
TEST_F(ScanTest, ManyReplacedTextsLeaveTheRecordRight) {
  std::string doc;
  for (int i = 0; i < 4000; ++i) {
    const std::string n = std::to_string(i);
    doc += "<title>title number " + n + " of many</title>";
    // The second name replaces the first, so round 7 gives the pair b7 and 7, and a7 is gathered
    // for nothing.
    doc += "<meta name=\"a" + n + "\" name=\"b" + n + "\" content=\"" + n + "\">";
    // Neither tag gives a pair: the first closes without a name, and the second is never closed,
    // so the next <meta clears its values.
    doc += "<meta content=\"dropped " + n + "\"><meta name=\"x\" content=\"y\"";
    // The date of round 0 takes the second slot, and the record is full after b18. The author of
    // round 500 then pushes out b18 and takes the last slot. Later dates and authors find their
    // name stored and are dropped, which leaves b0, date, b1 to b17 and author.
    if (i % 500 == 0) doc += metatag(i % 1000 == 0 ? "date" : "author", n);
  }
  const Found want = metascanmodel::expected(doc);
  ASSERT_EQ(want.title, "title number 3999 of many");
  EXPECT_EQ(scan(doc), want);
  EXPECT_EQ(scan(doc, 4093), want);
}

// Scanners share nothing: two threads scanning long texts at once each get their own document's.
TEST_F(ScanTest, ScannersRunAtOnce) {
  const std::string a(2 * kMetaReadSize + 5, 'a');
  const std::string b(3 * kMetaReadSize + 7, 'b');
  putfile("a.html", "<title>" + a + "</title>");
  putfile("b.html", "<meta name=\"n\" content=\"" + b + "\">");
  auto run = [](const char* name, Found* out) {
    // Each thread has its own scanner, because a record lives in its scanner and the next scan
    // there replaces it.
    MetaScanner scanner;
    scanner.setreadsize(4093);
    for (int i = 0; i < 20; ++i) {
      Status status;
      const MetaInfo* info = scanner.scanfile(name, status);
      if (info == nullptr) return;
      *out = convert(info);
    }
  };
  Found fa, fb;
  std::thread ta(run, "a.html", &fa);
  std::thread tb(run, "b.html", &fb);
  // Both threads must have ended before fa and fb are read, since they write to them without a
  // lock.
  ta.join();
  tb.join();
  EXPECT_EQ(fa, (Found{a, {}}));
  EXPECT_EQ(fb, (Found{std::nullopt, {{"n", b}}}));
}

// Documents from fragments that keep meeting keywords, cut keywords, quotes and line ends.
TEST_F(ScanTest, AgreesWithTheModelOnGeneratedDocuments) {
  const char* const kFragments[] = {"<title>", "</title>", "<meta", "name=\"", "content=\"", "\"",
                                    ">",       "<",        "<tit",  "</titl",  "<me",        "nam",
                                    "conten",  "=",        "\n",    "a",       "Author",     "date",
                                    " ",       "/",        "t",     "m",       "c",          "n"};
  // The fixed seed gives the same documents on each run with the same standard library, so a
  // failure can be repeated.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string doc;
    for (int n = length(random); n > 0; --n) doc += kFragments[pick(random)];
    // A NUL as the last byte can complete neither a title nor a tag, so it must leave the result
    // unchanged.
    if (round % 7 == 0) doc += '\0';
    SCOPED_TRACE(testing::PrintToString(doc));
    Found want = metascanmodel::expected(doc);
    ASSERT_EQ(scan(doc), want);
    // Read sizes run from 1 to 11, on both sides of the longest keyword, content=" with its 9
    // bytes.
    ASSERT_EQ(scan(doc, 1 + round % 11), want);
  }
}

// Each second document would complete what the first left open if any state were carried over: a
// title, a tag, a value, or a half-matched keyword as in <titl followed by e>.
TEST_F(ScanTest, ScansStartAfreshWhateverThePreviousDocumentLeftOpen) {
  struct {
    const char* first;
    const char* second;
  } kCases[] = {
      {"<title>unclosed", "text</title>"},
      {"<meta name=\"a\" content=\"b\"", ">"},
      {"<meta name=\"a", "\" content=\"b\">"},
      {"<meta content=\"b\" name=\"a", "\">"},
      {"<titl", "e>x</title>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.first);
    // Only the state this leaves behind matters, so the result is ignored.
    scan(c.first, 3);
    EXPECT_EQ(scan(c.second), Found{});
  }
}

TEST_F(ScanTest, FullRecordKeepsTheFirstPairOfEachMappedName) {
  std::string doc;
  Pairs want;
  for (int i = 0; i < 25; ++i) {
    doc += metatag("og:" + std::to_string(i), "v");
    // The slots first hold og:0 to og:19. Each of the four mapped names then pushes out the latest
    // og pair, og:19 down to og:16, so 16 of them stay.
    if (i < 16) want.emplace_back("og:" + std::to_string(i), "v");
  }
  for (const char* name : {"Description", "category", "AUTHOR", "date"}) {
    doc += metatag(name, "first");
    want.emplace_back(name, "first");
  }
  // Both are dropped: description is already stored as Description, as case does not count, and
  // og:late is not a mapped name.
  doc += metatag("description", "second") + metatag("og:late", "v");
  EXPECT_EQ(metascanmodel::expected(doc), (Found{kNone, want}));
  EXPECT_EQ(scan(doc), (Found{kNone, want}));

  // With the slots full of one mapped name, its later pairs make room for the others.
  doc.clear();
  want.clear();
  for (int i = 0; i < 20; ++i) {
    doc += metatag("date", std::to_string(i));
    if (i < 19) want.emplace_back("date", std::to_string(i));
  }
  // Ann's pair pushes out date 19, the latest of the repeated dates. Bob and the last date then
  // meet names already stored and are dropped, leaving dates 0 to 18 and Ann.
  doc += metatag("author", "Ann") + metatag("Author", "Bob") + metatag("date", "x");
  want.emplace_back("author", "Ann");
  EXPECT_EQ(metascanmodel::expected(doc), (Found{kNone, want}));
  EXPECT_EQ(scan(doc), (Found{kNone, want}));
}

TEST_F(ScanTest, NamesThatCannotBeReadAreReportedWithoutResult) {
  ASSERT_EQ(mkdir("dir.html", 0755), 0);
  // Nothing ever opens this FIFO for writing, so a scanner that opened it for reading in blocking
  // mode would hang the test.
  ASSERT_EQ(mkfifo("fifo.html", 0644), 0);
  ASSERT_EQ(symlink("missing", "dangling.html"), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "sock.html");
  // Binding creates the socket's file in the scratch directory. The relative name keeps the path
  // well within the small sun_path array.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct {
    const char* name;
    const char* report;
  } kCases[] = {
      {"absent.html", "absent.html: No such file or directory\n"},
      {"dangling.html", "dangling.html: No such file or directory\n"},
      {"dir.html", "dir.html: Is a directory\n"},
      {"fifo.html", "fifo.html: No such device or address\n"},
      {"sock.html", "sock.html: No such device or address\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    Status status;
    const MetaInfo* info = scanner_.scanfile(c.name, status);
    // This also ends the capture, so it has to come before the other checks, and it compares the
    // whole output: one line per name and nothing else.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(info, nullptr);
  }
  close(sock);
  // A failed open leaves nothing behind for the next scan.
  EXPECT_EQ(scan("<title>ok</title>"), (Found{"ok", {}}));
}

// The pairs @ and `, [ and {, and the bytes c4 and e4 each differ only by 0x20, as A and a do, so
// a comparison that merely ignored that bit would wrongly match them. The byte escapes stand in
// literals of their own because the a that follows would be read as another hex digit.
TEST(MetaNameEquals, IgnoresTheCaseOfAsciiLettersOnly) {
  struct {
    const char* name;
    const char* key;
    bool want;
  } kCases[] = {
      {"description", "description", true},
      {"DeScRiPtIoN", "description", true},
      {"descriptions", "description", false},
      {" author", "author", false},
      {"", "", true},
      {"date", "", false},
      {"\xc4"
       "ate",
       "\xe4"
       "ate",
       false},
      {"@", "`", false},
      {"[", "{", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(metanameequals(c.name, c.key), c.want);
  }
}

}  // namespace
