// Tests for the words of the search index: where they split and what they fold to.
#include "text/wordfold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brindlemap;

TEST(WordFold, SplitsAndFolds) {
  const struct {
    const char* text;
    const char* words;
  } cases[] = {
      {"", ""},
      {"Hello, World!", "hello world"},
      {"try_reserve(&mut self)", "try reserve mut self"},
      {"json.dumps f-string utf8", "json dumps f string utf8"},
      {"\xc3\x89" "cole Normale", "ecole normale"},                // École: a precomposed letter
      {"E\xcc\x81tudes", "etudes"},                                  // É as E and a combining mark
      {"Stra\xc3\x9f" "e \xc4\xb0stanbul", "stra\xc3\x9f" "e istanbul"},  // ß stays, İ is i
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3 \xcf\x82", "\xce\xbf\xce\xb4\xce\xbf\xcf\x83 \xcf\x83"},
      {"\xe4\xb8\xad\xe6\x96\x87" "ab", "\xe4\xb8\xad \xe6\x96\x87 ab"},  // 中文: a word each
      {"\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"},  // Hangul
      {"a\xff" "b \xe2\x80\x94 c", "a b c"},  // an ill-formed byte and a dash separate words
      {"\xcc\x81 x", "x"},                     // a mark alone is no word
      // A run of small letters and digits that a capital or a letter beyond ASCII goes on.
      {"abC 9Lives ab", "abc 9lives ab"},
      {"caf\xc3\xa9s x\xe4\xb8\xad y\xe2\x80\x94", "cafes x \xe4\xb8\xad y"},
      // Runs found sixteen bytes at a time: ending at, before and past a block's end, at the
      // text's end, and the bytes just outside the letters and digits ('`', '{', '/', ':').
      {"abcdefghijklmno pqrstuvwxyz0123456789X", "abcdefghijklmno pqrstuvwxyz0123456789x"},
      {"abcdefghijklmnop qrstuvwxyz012345", "abcdefghijklmnop qrstuvwxyz012345"},
      {"a`b{c/d:e@f[g 0123456789abcdefghij\xc3\xa9z", "a b c d e f g 0123456789abcdefghijez"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(foldedwords(c.text), c.words);
  }
  size_t n = 0;
  EXPECT_EQ(foldwords("one two  three", [&](std::string_view) { ++n; }), 3u);
  EXPECT_EQ(n, 3u);
}

// Texts of pieces that fall on every side of the 64-byte blocks words are found in: runs of
// ASCII letters and digits, capitals, separators, letters and marks beyond ASCII, ideographs, a
// no-break space, and ill-formed bytes.
TEST(WordFold, BlocksSplitAsCharactersDo) {
  const char* const pieces[] = {"a", "Z", "9", "word", "ABCDEFGHIJ", "x0123456789abcdefghij",
                                " ", ".", "_", "\n", "@", "[", "`", "{", "\x7f",
                                "\xc3\xa9", "\xc3\x89", "\xcc\x81", "\xe4\xb8\xad",
                                "\xc2\xa0", "\xff", "\xe4\xb8", "\xed\xa0\x80"};
  uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int t = 0; t < 3000; ++t) {
    std::string text;
    const size_t want = next() % 300;
    // Mostly words and spaces, as text is; now and then anything.
    while (text.size() < want) {
      const uint32_t r = next();
      text += r % 4 == 0 ? pieces[r / 4 % std::size(pieces)] : r % 4 == 1 ? " " : pieces[r / 4 % 6];
    }
    SCOPED_TRACE(text);
    std::vector<std::string> fast, plain;
    const size_t n = foldwords(text, [&](std::string_view w) { fast.emplace_back(w); });
    const size_t m = foldwordsbychar(text, [&](std::string_view w) { plain.emplace_back(w); });
    ASSERT_EQ(fast, plain);
    ASSERT_EQ(n, m);
    ASSERT_EQ(n, fast.size());
  }
}

TEST(WordFold, JoinedForms) {
  const struct {
    const char* text;
    const char* joined;
  } cases[] = {
      {"f-string", "fstring"},
      {"Chapter 43. PL/pgSQL \xe2\x80\x94 SQL", "plpgsql"},
      {"Chapter\xc2\xa0" "43.\xc2\xa0PL/pgSQL\xc2\xa0\xe2\x80\x94\xc2\xa0SQL", "plpgsql"},  // no-break spaces
      {"from_str try_reserve_exact", "fromstr tryreserveexact"},
      {"(built-in) and read/write/seek, x-y-z-w", "builtin readwriteseek"},  // four: not one
      {"\xc3\x89t\xc3\xa9-hiver", "etehiver"},
      {"plain words only", ""},
      {"a--b a- -b /a a/ x-", ""},                 // a separator between two words only
      {"Lib/os.py https://x.org/a-b json.dumps", ""},  // anything else inside: not a word
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(joinedwords(c.text), c.joined);
  }
}
