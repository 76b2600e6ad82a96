// Tests for the option table: the usage text, the manual's OPTIONS section and the shells'
// completions name every option the parser knows (and no other), and every value a completion
// offers is one the parser takes.
#include <getopt.h>

#include <gtest/gtest.h>

#include <cctype>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/optiontable.h"
#include "driver/formats.h"
#include "driver/optiontable.h"
#include "driver/usage.h"

using namespace brindlemap;

namespace {

std::string sourcefile(const std::string& name) {
  std::ifstream in(std::string(BRINDLEMAP_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces every from in text with to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The manual's OPTIONS section with groff's "\-" as plain "-" and no font changes.
std::string manualoptions() {
  std::string page = sourcefile("doc/brindlemap.1");
  size_t start = page.find("\n.SH OPTIONS\n");
  size_t end = page.find("\n.SH ", start + 1);
  std::string section = page.substr(start, end - start);
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) section = replaced(section, font, "");
  return replaced(section, "\\-", "-");
}

bool wordbyte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

struct Text {
  const char* name;
  std::string text;
  std::string longform;   // how the text names a long option: "--" or fish's "-l "
  std::string shortform;  // and a short one: "-" or fish's "-s "
};

std::vector<Text> texts() {
  return {{"usage text", usagetext("brindlemap"), "--", "-"},
          {"manual", manualoptions(), "--", "-"},
          {"bash completion", sourcefile("completions/brindlemap.bash"), "--", "-"},
          {"zsh completion", sourcefile("completions/_brindlemap"), "--", "-"},
          {"fish completion", sourcefile("completions/brindlemap.fish"), "-l ", "-s "}};
}

// Whether text holds word standing alone (not inside a longer option or word; a short option
// may be followed by a '-', as zsh's "-i-" form for an attached value).
bool names(const std::string& text, const std::string& word) {
  bool isshort = word.size() == 2 || word.rfind("-s ", 0) == 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    char before = at > 0 ? text[at - 1] : ' ';
    char after = at + word.size() < text.size() ? text[at + word.size()] : ' ';
    if (wordbyte(before) || before == '-') continue;
    if (wordbyte(after) || (!isshort && after == '-')) continue;
    return true;
  }
  return false;
}

std::vector<std::string> words(const std::string& list) {
  std::vector<std::string> all;
  std::istringstream in(list);
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

TEST(OptionTable, EveryOptionIsInTheUsageTheManualAndEachCompletion) {
  size_t count = 0;
  const OptionInfo* table = optiontable(count);
  for (const Text& t : texts()) {
    ASSERT_FALSE(t.text.empty()) << t.name;
    for (size_t k = 0; k < count; ++k) {
      const OptionInfo& row = table[k];
      if (!row.documented) continue;
      SCOPED_TRACE(std::string(t.name) + ": " + (row.longname ? row.longname : "") + " " +
                   (row.shortname ? std::string(1, row.shortname) : ""));
      if (row.longname != nullptr) {
        EXPECT_TRUE(names(t.text, t.longform + row.longname));
      }
      if (row.shortname != 0) {
        EXPECT_TRUE(names(t.text, t.shortform + std::string(1, row.shortname)));
      }
      // The usage text and the manual describe values in prose; the completions list them.
      const std::string name = t.name;
      if (name == "usage text" || name == "manual") continue;
      for (const std::string& word : words(optionwords(row))) {
        EXPECT_TRUE(names(t.text, word)) << word;
      }
    }
  }
}

// The format names are the format table's alone: --format's line in the usage text and each
// completion's list are made from it or hold exactly its names, in its order, and the manual
// names each.
TEST(OptionTable, FormatNamesAreTheFormatTables) {
  const std::string list = formatnames(" ", " ");
  ASSERT_EQ(list, "html json atom sitemap");
  for (const Text& t : texts()) {
    SCOPED_TRACE(t.name);
    const std::string name = t.name;
    if (name == "usage text") {
      EXPECT_NE(t.text.find("--format=<list>  write " + formatnames(", ", " or ")),
                std::string::npos);
    } else if (name == "manual") {
      size_t at = t.text.find("\n.BI --format= ");
      ASSERT_NE(at, std::string::npos);
      const std::string entry = t.text.substr(at, t.text.find("\n.TP", at + 1) - at);
      for (const std::string& format : words(list)) {
        EXPECT_TRUE(names(entry, format)) << format;
      }
    } else {
      EXPECT_NE(t.text.find(list), std::string::npos);
    }
  }
}

TEST(OptionTable, NoTextNamesAnOptionTheParserDoesNotKnow) {
  size_t count = 0;
  const OptionInfo* table = optiontable(count);
  std::set<std::string> known;
  for (size_t k = 0; k < count; ++k) {
    if (table[k].longname != nullptr) known.insert(table[k].longname);
  }
  for (const Text& t : texts()) {
    if (t.longform != "--") continue;
    const std::string& text = t.text;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
      if (at > 0 && (wordbyte(text[at - 1]) || text[at - 1] == '-')) continue;
      size_t end = at + 2;
      if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
      while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
      std::string name = text.substr(at + 2, end - at - 2);
      SCOPED_TRACE(std::string(t.name) + ": --" + name);
      // The manual shows shortened names (--verb); each must begin a known name.
      bool found = known.count(name) > 0;
      if (!found && std::string(t.name) == "manual") {
        for (const std::string& k : known) found = found || k.rfind(name, 0) == 0;
      }
      EXPECT_TRUE(found);
    }
  }
}

TEST(OptionTable, EveryOfferedValueIsTaken) {
  size_t count = 0;
  const OptionInfo* table = optiontable(count);
  for (size_t k = 0; k < count; ++k) {
    const OptionInfo& row = table[k];
    if (!row.documented) continue;
    for (const std::string& word : words(optionwords(row))) {
      std::string arg = std::string("--") + row.longname + "=" + word +
                        (word.back() == '=' ? (word.find("than") != std::string::npos ? "1/1/2025" : "x") : "");
      SCOPED_TRACE(arg);
      std::vector<std::string> storage{"brindlemap", arg, "--base-url=https://example.org/"};
      std::vector<char*> argv;
      for (auto& s : storage) argv.push_back(s.data());
      argv.push_back(nullptr);
      Settings settings;
      CommandFiles files;
      testing::internal::CaptureStderr();
      const Parsed parsed =
          parseoptions(static_cast<int>(storage.size()), argv.data(), settings, files);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(parsed, Parsed::kGoOn);
      EXPECT_EQ(err, "");
    }
  }
}

}  // namespace
