// Tests for the overwrite question: how much of the input each answer takes, and the results.
#include "driver/confirm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "scratchdir.h"
#include "text/identity.h"

using namespace brindlemap;

namespace {

// Plays scripted answers to the overwrite dialogue and checks its result, the settings it leaves
// and the exact text it prints. Each case writes its input to a file, reopens stdin on it and
// captures the output before calling the dialogue, so the cases share the process's streams and
// must run one after another. Questions and the abort text are expected on stderr, the prompt for
// another name on stdout. The wording is spelled out here, so a change to a message has to be made
// in both places.
const std::string kAbort = "abort!\n\t -- mayday, mayday, going down in flames! -- \n\n";
const std::string kPrompt = "Please enter an alternate filename: ";

// The generator entry marks the page as this program's own, so a question about it carries no note
// on keeping an original.
const std::string kOurs =
    "<html><head><meta name=\"generator\" content=\"brindlemap version " BRINDLEMAP_VERSION "\"></head></html>\n";
const std::string kHint = "(-f replaces without asking; -o NAME writes the page to another file)\n";

// The note goes between the heading and the hint, as in ask(). The text ends without a newline
// because the answer is typed on the same line.
std::string question(const std::string& name, const std::string& note = "") {
  return "\rHey --- a file called " + name + " already exists!\n" + note + kHint +
         "overwrite it? (yes|no|abort)  ";
}

// Runs each case in a fresh directory holding index.html and other.html, with standard input
// read from a file of the case's bytes.
class ConfirmTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    putfile("index.html", kOurs);
    putfile("other.html", kOurs);
  }

  struct Outcome {
    int result;
    Decision decision;
    std::string out;
    std::string err;
    std::string unread;  // what the dialogue left of the input
  };

  Outcome answer(const std::string& input) {
    putfile("input", input);
    EXPECT_NE(std::freopen("input", "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Decision decision = confirmoverwrite(settings, settings.outputname.text);
    const int result = decision.go ? 0 : 1;
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    std::string unread;
    for (int c; (c = std::getc(stdin)) != EOF;) unread += static_cast<char>(c);
    return {result, decision, out, err, unread};
  }

  ScratchDir scratch_{"confirm-test"};
  Settings settings;
};

TEST_F(ConfirmTest, AnswersAndWhatTheyLeaveUnread) {
  const std::string n254(254, 'n');
  struct {
    const char* what;
    std::string output;  // outputname before the question
    unsigned char overwrite;
    std::string input;
    int result;
    std::string wantname;
    unsigned char wantoverwrite;
    std::string out;
    std::string err;
    std::string unread;
  } kCases[] = {
      {"consent already given", "index.html", 1, "n\n", 0, "index.html", 1, "", "", "n\n"},
      {"no such file", "free.html", 0, "n\n", 0, "free.html", 0, "", "", "n\n"},
      {"yes takes one line", "index.html", 0, "yes\nrest\n", 0, "index.html", 1, "",
       question("index.html"), "rest\n"},
      {"a line of exactly 254 bytes is taken whole", "index.html", 0, n254 + "\nfree.html\nrest", 0,
       "free.html", 0, kPrompt, question("index.html"), "rest"},
      {"the 255th byte starts the next answer", "index.html", 0, n254 + "n\nrest", 0, "n", 0,
       kPrompt, question("index.html"), "rest"},
      {"the last line needs no newline", "index.html", 0, "n\nfree.html", 0, "free.html", 0,
       kPrompt, question("index.html"), ""},
      {"alternate names nest", "index.html", 0, "N\nother.html\nno\nindex.html\nY\nrest", 0,
       "index.html", 1, kPrompt + kPrompt,
       question("index.html") + question("other.html") + question("index.html"), "rest"},
      {"an empty alternate name aborts", "index.html", 0, "n\n\nfree.html\n", 1, "index.html", 0,
       kPrompt, question("index.html") + kAbort, "free.html\n"},
      {"end of input at a nested question ends the run", "index.html", 0, "n\nother.html\n", 1,
       "other.html", 0, kPrompt, question("index.html") + question("other.html") + kAbort, ""},
      {"abort at a nested question ends the run", "index.html", 0, "n\nother.html\nabort\nx\n", 1,
       "other.html", 0, kPrompt, question("index.html") + question("other.html") + kAbort, "x\n"},
      {"a page written by hand is named so", "hand.html", 0, "y\n", 0, "hand.html", 1, "",
       question("hand.html", "It was not written by brindlemap: it will be kept as hand.html.orig.\n"),
       ""},
      {"its original kept already", "kept.html", 0, "y\n", 0, "kept.html", 1, "",
       question("kept.html", "It was not written by brindlemap (kept.html.orig exists already).\n"),
       ""},
  };
  putfile("hand.html", "<html><head><title>Home</title></head></html>\n");
  putfile("kept.html", "<html><head><meta name=generator content=Other></head></html>\n");
  putfile("kept.html.orig", "earlier");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    settings = Settings{};
    settings.outputname = c.output.c_str();
    settings.overwrite = c.overwrite;
    Outcome got = answer(c.input);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.decision.outputname, c.wantname);
    EXPECT_EQ(got.decision.consent, c.wantoverwrite != 0);
    // The question changes nothing itself.
    EXPECT_STREQ(settings.outputname.text, c.output.c_str());
    EXPECT_EQ(settings.overwrite, c.overwrite);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.unread, c.unread);
  }
}

TEST_F(ConfirmTest, OneQuestionForATree) {
  const std::string head = "\rHey --- ";
  struct {
    const char* what;
    ExistingPages found;
    std::string input;
    int result;
    std::string err;
  } kCases[] = {
      {"one page of ours", {1, 0, 0, {}}, "y\n", 0,
       "1 page called index.html already exists in this tree!\n" + kHint +
           "overwrite it? (yes|no|abort)  "},
      {"all kept", {3, 2, 2, {}}, "y\n", 0,
       "3 pages called index.html already exist in this tree!\n2 of them were not written by "
       "brindlemap: each will be kept as index.html.orig.\n" +
           kHint + "overwrite them? (yes|no|abort)  "},
      {"some kept already", {4, 3, 1, {}}, "abort\n", 1,
       "4 pages called index.html already exist in this tree!\n3 of them were not written by "
       "brindlemap: 1 will be kept as index.html.orig (the others have one already).\n" +
           kHint + "overwrite them? (yes|no|abort)  " + kAbort},
      {"the one kept already", {2, 1, 0, {}}, "abort\n", 1,
       "2 pages called index.html already exist in this tree!\n1 of them was not written by "
       "brindlemap (its index.html.orig exists already).\n" +
           kHint + "overwrite them? (yes|no|abort)  " + kAbort},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    settings = Settings{};
    putfile("input", c.input);
    ASSERT_NE(std::freopen("input", "r", stdin), nullptr);
    testing::internal::CaptureStderr();
    const ExistingPages found = c.found;
    const Decision decision = confirmtree(settings, [&](const char*) { return found; });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), head + c.err);
    EXPECT_EQ(decision.go ? 0 : 1, c.result);
    EXPECT_EQ(decision.consent, c.result == 0);
  }
  // No existing page: no question.
  settings = Settings{};
  const Decision none = confirmtree(settings, [](const char*) { return ExistingPages{}; });
  EXPECT_TRUE(none.go);
  EXPECT_FALSE(none.consent);
}

// A FIFO at the output name holds no page, but it exists: the probe must ask rather than hang
// waiting for a writer.
TEST_F(ConfirmTest, ProbeDoesNotBlockOnFifo) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  settings.outputname = "pipe";
  Outcome got = answer("abort\n");
  EXPECT_EQ(got.result, 1);
  // No note is expected, so a FIFO is not taken for a page written by someone else.
  EXPECT_EQ(got.err, question("pipe") + kAbort);
}

}  // namespace

namespace {

// The files a page comes with (a sitemap's numbered files) are asked about with it, also when
// the page itself does not exist yet; an alternate name brings its own.
TEST(ConfirmFurther, TheQuestionCoversTheFilesAPageComesWith) {
  ScratchDir scratch("confirm-further");
  ASSERT_TRUE(scratch.ok());
  const std::string ours = "<?xml version=\"1.0\"?>\n<!-- generator: " BRINDLEMAP_NAME " -->\n";
  putfile("map-1.xml", ours);
  putfile("map-2.xml", ours);
  putfile("sitemap.xml", ours);
  auto further = [](const char* name) {
    const std::string stem = std::string(name).substr(0, std::string(name).rfind('.'));
    return std::vector<std::string>{stem + "-1.xml", stem + "-2.xml"};
  };
  struct {
    const char* what;
    const char* name;
    const char* input;
    int result;
    std::string err;
  } kCases[] = {
      {"only the numbered files", "map.xml", "y\n", 0,
       "\rHey --- files called map-1.xml and map-2.xml already exist!\n"
       "Writing map.xml replaces them.\n" + kHint + "overwrite them? (yes|no|abort)  "},
      {"the page and its files", "sitemap.xml", "abort\n", 1,
       "\rHey --- a file called sitemap.xml already exists!\n" + kHint +
           "overwrite it? (yes|no|abort)  " + kAbort},
      {"an alternate name without any", "map.xml", "n\nnew.xml\n", 0,
       "\rHey --- files called map-1.xml and map-2.xml already exist!\n"
       "Writing map.xml replaces them.\n" + kHint + "overwrite them? (yes|no|abort)  "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    putfile("input", c.input);
    ASSERT_NE(std::freopen("input", "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(confirmoverwrite(settings, c.name, further).go ? 0 : 1, c.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    testing::internal::GetCapturedStdout();
  }
  putfile("sitemap-1.xml", ours);
  Settings settings;
  putfile("input", "y\n");
  ASSERT_NE(std::freopen("input", "r", stdin), nullptr);
  testing::internal::CaptureStderr();
  const Decision decision = confirmoverwrite(settings, "sitemap.xml", further);
  EXPECT_TRUE(decision.go);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\rHey --- a file called sitemap.xml already exists!\n"
            "Writing it replaces sitemap-1.xml as well.\n" + kHint +
                "overwrite them? (yes|no|abort)  ");
  EXPECT_TRUE(decision.consent);
}

}  // namespace
