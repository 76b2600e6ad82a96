// Tests for the read cache: what goes in comes out for a matching status only, racy entries are
// read again, and a damaged, foreign or hostile file is refused with its reason.
#include "collect/readcache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "scratchdir.h"

using namespace brindlemap;

namespace {

constexpr uint64_t kOptions = 0x1234;
const struct timespec kTick = {1700000100, 500000000};

FileEntry sample(const char* name, uint64_t inode) {
  FileEntry e;
  e.filename = name;
  e.title = "A title";
  e.description = "";
  e.category = "cat";
  e.date = "2024-01-02";
  e.author = "Ann \xc3\xa9";
  e.size = 4321;
  e.mtime = {1700000000, 123456789};
  e.ctime = {1700000001, 987654321};
  e.device = 2049;
  e.inode = inode;
  e.document.text = "the body text";
  e.document.heading = "Heading";
  e.document.summary = "Summary";
  e.document.summarysource = SummarySource::kText;
  e.document.shown = "A title";
  e.document.redirect = "";
  e.document.anchors.push_back(Anchor{SString("intro"), SString("Intro"), 2, SString("start")});
  e.document.anchors.push_back(Anchor{SString("term"), SString("A term"), 0});
  return e;
}

struct stat statof(const FileEntry& e) {
  struct stat st {};
  st.st_dev = static_cast<dev_t>(e.device);
  st.st_ino = static_cast<ino_t>(e.inode);
  st.st_size = e.size;
  st.st_mtim = e.mtime;
  st.st_ctim = e.ctime;
  return st;
}

std::string describe(const FileEntry& e) {
  std::string s;
  for (const SString* t : {&e.filename, &e.title, &e.description, &e.category, &e.date, &e.author,
                           &e.document.text, &e.document.heading, &e.document.summary,
                           &e.document.shown, &e.document.redirect}) {
    s += t->text;
    s += '|';
  }
  s += std::to_string(static_cast<int>(e.document.summarysource)) + "|";
  for (const Anchor& a : e.document.anchors) {
    s += std::string(a.id.text) + "|" + a.also.text + "=" + a.text.text + "/" +
         std::to_string(a.level) + ";";
  }
  for (long long n : {static_cast<long long>(e.size), static_cast<long long>(e.device),
                      static_cast<long long>(e.inode), static_cast<long long>(e.mtime.tv_sec),
                      static_cast<long long>(e.mtime.tv_nsec),
                      static_cast<long long>(e.ctime.tv_sec),
                      static_cast<long long>(e.ctime.tv_nsec)}) {
    s.append("|").append(std::to_string(n));
  }
  return s;
}

std::string written() {
  ReadCache cache(kOptions, kTick);
  std::vector<FileEntry> top;
  top.push_back(sample("a.html", 11));
  top.push_back(sample("b.html", 12));
  FileEntry unread;  // a document that could not be read has no status and is not kept
  unread.filename = "c.html";
  top.push_back(std::move(unread));
  cache.put("", top);
  std::vector<FileEntry> sub;
  sub.push_back(sample("x.html", 13));
  cache.put("docs/sub", sub);
  return cache.bytes();
}

TEST(ReadCache, WhatWasPutComesBackForTheSameStatus) {
  ReadCache cache;
  std::string why;
  ASSERT_TRUE(cache.parse(written(), kOptions, why)) << why;
  EXPECT_EQ(cache.directories(), 2u);
  EXPECT_EQ(cache.entries(), 3u);
  for (auto [dir, name, inode] : {std::tuple{"", "a.html", 11}, {"", "b.html", 12},
                                  {"docs/sub", "x.html", 13}}) {
    SCOPED_TRACE(name);
    const FileEntry want = sample(name, inode);
    FileEntry got;
    got.filename = name;
    ASSERT_TRUE(cache.lookup(dir, statof(want), got));
    EXPECT_EQ(describe(got), describe(want));
  }
  FileEntry missing;
  for (auto [dir, name] : {std::pair{"", "c.html"}, {"docs", "x.html"}, {"", "z.html"}}) {
    SCOPED_TRACE(name);
    missing.filename = name;
    EXPECT_FALSE(cache.lookup(dir, statof(sample(name, 11)), missing));
    EXPECT_STREQ(missing.filename.text, name);
  }
  // The same cache always gives the same bytes.
  EXPECT_EQ(written(), written());
}

// A watch's next pass takes over the last one's entries, from a loaded file or from a cache that
// made them: they come back as they were, under the tick their folder was read under.
TEST(ReadCache, TakenEntriesComeBackUnderTheirFoldersTick) {
  const struct timespec later = {kTick.tv_sec + 5, 0};
  ReadCache loaded;
  std::string why;
  ASSERT_TRUE(loaded.parse(written(), kOptions, why)) << why;
  ReadCache made(kOptions, kTick);
  made.put("", std::vector<FileEntry>{sample("a.html", 11), sample("b.html", 12)});
  for (ReadCache* from : {&loaded, &made}) {
    SCOPED_TRACE(from == &loaded ? "loaded" : "made");
    ReadCache next(kOptions, later);
    next.take(*from, "");
    next.take(*from, "missing");
    ASSERT_NE(next.folder(""), nullptr);
    EXPECT_EQ(next.folder("")->tick.tv_sec, kTick.tv_sec);
    EXPECT_EQ(next.folder("")->tick.tv_nsec, kTick.tv_nsec);
    EXPECT_EQ(next.directories(), 1u);
    for (auto [name, inode] : {std::pair{"a.html", 11}, {"b.html", 12}}) {
      const FileEntry want = sample(name, inode);
      FileEntry got;
      got.filename = name;
      ASSERT_TRUE(next.lookup("", statof(want), got));
      EXPECT_EQ(describe(got), describe(want));
    }
    // And they survive the file written from them.
    ReadCache again;
    ASSERT_TRUE(again.parse(next.bytes(), kOptions, why) && again.checkall(why)) << why;
    EXPECT_EQ(again.entries(), 2u);
  }
  EXPECT_EQ(made.directories(), 0u);  // moved out
  EXPECT_EQ(loaded.directories(), 1u);
}

// A folder's listing comes back for a directory of the same status only, listed with the same
// descent, and not when the directory changed within the tick it was listed under.
TEST(ReadCache, AListingComesBackForTheSameDirectoryStatusOnly) {
  struct stat dir {};
  dir.st_dev = 2049;
  dir.st_ino = 77;
  dir.st_size = 4096;
  dir.st_mtim = {1700000000, 5};
  dir.st_ctim = {1700000001, 6};
  CacheFolder record;
  record.dir = cachekey(dir);
  record.listtick = kTick;
  record.listing = cachelisting(true, {"a.html", "b.html"}, {"sub"});
  ReadCache made(kOptions, kTick);
  made.put("docs", std::vector<FileEntry>{}, &record);
  ReadCache cache;
  std::string why;
  ASSERT_TRUE(cache.parse(made.bytes(), kOptions, why)) << why;
  struct Case {
    const char* what;
    void (*change)(struct stat&);
    bool descend;
    bool recalled;
  } cases[] = {
      {"the same", [](struct stat&) {}, true, true},
      {"listed without descending", [](struct stat&) {}, false, false},
      {"another inode", [](struct stat& st) { st.st_ino = 78; }, true, false},
      {"changed since", [](struct stat& st) { st.st_mtim.tv_nsec = 9; }, true, false},
      {"another size", [](struct stat& st) { st.st_size = 8192; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat st = dir;
    c.change(st);
    std::vector<std::string> names, subnames;
    EXPECT_EQ(cache.recall(st, c.descend, names, subnames), c.recalled);
    if (c.recalled) {
      EXPECT_EQ(names, (std::vector<std::string>{"a.html", "b.html"}));
      EXPECT_EQ(subnames, (std::vector<std::string>{"sub"}));
    }
  }
  // Listed within the tick it was recorded under: listed again.
  record.listtick = dir.st_ctim;
  ReadCache racy(kOptions, kTick);
  racy.put("docs", std::vector<FileEntry>{}, &record);
  ASSERT_TRUE(cache.parse(racy.bytes(), kOptions, why)) << why;
  std::vector<std::string> names, subnames;
  EXPECT_FALSE(cache.recall(dir, true, names, subnames));
}

TEST(ReadCache, WithoutBodiesOnlyTheHeadsTextsAreKept) {
  ReadCache cache(kOptions, kTick, false);
  std::vector<FileEntry> one;
  one.push_back(sample("a.html", 11));
  cache.put("", one);
  ReadCache loaded;
  std::string why;
  ASSERT_TRUE(loaded.parse(cache.bytes(), kOptions, why)) << why;
  FileEntry want = sample("a.html", 11);
  want.document = Document{};
  FileEntry got;
  got.filename = "a.html";
  ASSERT_TRUE(loaded.lookup("", statof(want), got));
  EXPECT_EQ(describe(got), describe(want));
}

TEST(ReadCache, AnyOtherStatusOrARacyEntryIsReadAgain) {
  ReadCache cache;
  std::string why;
  ASSERT_TRUE(cache.parse(written(), kOptions, why)) << why;
  struct Case {
    const char* what;
    void (*change)(struct stat&);
  } cases[] = {
      {"device", [](struct stat& st) { st.st_dev += 1; }},
      {"inode", [](struct stat& st) { st.st_ino += 1; }},
      {"size", [](struct stat& st) { st.st_size += 1; }},
      {"mtime seconds", [](struct stat& st) { st.st_mtim.tv_sec += 1; }},
      {"mtime nanoseconds", [](struct stat& st) { st.st_mtim.tv_nsec += 1; }},
      {"ctime seconds", [](struct stat& st) { st.st_ctim.tv_sec -= 1; }},
      {"ctime nanoseconds", [](struct stat& st) { st.st_ctim.tv_nsec -= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat st = statof(sample("a.html", 11));
    c.change(st);
    FileEntry e;
    e.filename = "a.html";
    EXPECT_FALSE(cache.lookup("", st, e));
  }

  // Entries changed within the tick of the run that wrote them, or in its second when the file
  // system keeps whole seconds, are never trusted.
  struct Racy {
    const char* what;
    struct timespec mtime, ctime;
    bool trusted;
  } racy[] = {
      {"well before", {1700000000, 1}, {1700000000, 2}, true},
      {"just before the tick", {1700000100, 499999999}, {1700000100, 499999999}, true},
      {"mtime at the tick", {1700000100, 500000000}, {1700000000, 0}, false},
      {"ctime at the tick", {1700000000, 5}, {1700000100, 500000000}, false},
      {"after the tick", {1700000200, 0}, {1700000200, 1}, false},
      {"whole seconds, earlier second", {1700000099, 0}, {1700000099, 0}, true},
      {"whole seconds, the tick's second", {1700000100, 0}, {1700000100, 0}, false},
  };
  for (const Racy& r : racy) {
    SCOPED_TRACE(r.what);
    FileEntry e = sample("r.html", 20);
    e.mtime = r.mtime;
    e.ctime = r.ctime;
    std::vector<FileEntry> one;
    one.push_back(sample("r.html", 20));
    one[0].mtime = r.mtime;
    one[0].ctime = r.ctime;
    ReadCache fresh(kOptions, kTick);
    fresh.put("", one);
    ReadCache loaded;
    ASSERT_TRUE(loaded.parse(fresh.bytes(), kOptions, why)) << why;
    FileEntry got;
    got.filename = "r.html";
    EXPECT_EQ(loaded.lookup("", statof(e), got), r.trusted);
  }
}

// Sets the trailer's checksum right after a change, so that what is tested is the check behind
// it.
uint64_t getword(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return v;
}

void setu64(std::string& bytes, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

std::string resealed(std::string bytes) {
  const size_t trailer = bytes.size() - kCacheTrailerSize;
  const std::string_view table =
      std::string_view(bytes).substr(getword(bytes, trailer + 40), getword(bytes, trailer + 48));
  setu64(bytes, trailer + 56,
         cachedigest(table, cachedigest(std::string_view(bytes).substr(trailer, 56))));
  return bytes;
}

TEST(ReadCache, DamagedOrForeignBytesAreRefusedWithTheirReason) {
  const std::string good = written();
  const size_t trailer = good.size() - kCacheTrailerSize;
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t options;
    const char* why;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", "", kOptions, "not a cache file"});
  cases.push_back({"another file", "<html>" + std::string(100, 'x'), kOptions, "not a cache file"});
  cases.push_back({"other options", good, kOptions + 1, "made with other options"});
  std::string version = good;
  version[8] = static_cast<char>(kCacheVersion + 1);
  cases.push_back({"another version", version, kOptions, "another version"});
  cases.push_back({"cut short", good.substr(0, good.size() - 1), kOptions, "damaged"});
  cases.push_back({"only the front", good.substr(0, kCacheFrontSize + 5), kOptions, "damaged"});
  cases.push_back({"one more byte", good + "x", kOptions, "damaged"});
  // In a section (found when it is read), in the table, in the trailer.
  for (size_t at : {kCacheFrontSize + 3, good.size() / 2, trailer - 2, trailer + 20,
                    good.size() - 1}) {
    std::string flipped = good;
    flipped[at] ^= 0x10;
    cases.push_back({"a flipped byte", flipped, kOptions, "damaged"});
  }
  // Counts far beyond what the file holds, checksum and all right: refused, nothing allocated.
  std::string dirs = good;
  setu64(dirs, trailer + 24, (uint64_t{0xffffffff} << 32) | 500000000);
  cases.push_back({"huge directory count", resealed(dirs), kOptions, "damaged"});
  std::string entries = good;
  setu64(entries, trailer + 32, ~uint64_t{0});
  cases.push_back({"huge entry count", resealed(entries), kOptions, "damaged"});
  CacheWriter writer(kOptions, true);
  writer.add("", "", ~uint64_t{0} >> 1, CacheFolder{});
  writer.finish(kTick);
  cases.push_back({"huge count of a folder", writer.take(), kOptions, "damaged"});
  std::string nanos = good;
  setu64(nanos, trailer + 24, (uint64_t{2} << 32) | 1000000000);
  cases.push_back({"tick past a second", resealed(nanos), kOptions, "damaged"});
  std::string table = good;
  setu64(table, trailer + 40, getword(good, trailer + 40) - 1);
  cases.push_back({"table out of place", resealed(table), kOptions, "damaged"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadCache cache;
    std::string why;
    const bool parsed = cache.parse(c.bytes, c.options, why);
    EXPECT_FALSE(parsed && cache.checkall(why));
    EXPECT_EQ(why, c.why);
    // Refused before anything was kept, or (a section) found damaged when read.
    if (!parsed) {
      EXPECT_EQ(cache.entries(), 0u);
    }
  }
}

TEST(ReadCache, FilesThatAreNotPlainlyOursAreNotRead) {
  ScratchDir scratch("readcache");
  ASSERT_TRUE(scratch.ok());
  const std::string good = written();
  auto put = [](const char* name, const std::string& bytes) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  put("ours", good);
  ASSERT_EQ(symlink("ours", "link"), 0);
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  ASSERT_EQ(mkdir("dir", 0700), 0);
  put("theirs", good);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("theirs", 65534, 65534), 0);
  }
  struct Case {
    const char* name;
    bool used;
    const char* why;
  } cases[] = {
      {"ours", true, ""},
      {"missing", false, ""},
      {"link", false, "a symbolic link"},
      {"fifo", false, "not a regular file"},
      {"dir", false, "not a regular file"},
      {"theirs", !root, root ? "another user's file" : ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadCache cache;
    std::string why;
    EXPECT_EQ(cache.load(AT_FDCWD, c.name, kOptions, why), c.used);
    EXPECT_EQ(why, c.why);
  }
  if (!root) GTEST_SKIP() << "another user's file needs root to make";
}

TEST(ReadCache, AnEntryCostsAtMostItsTextsAndSixtyFourBytes) {
  // Large device and inode numbers, times with nanoseconds: the worst an ordinary entry costs.
  ReadCache cache(kOptions, kTick);
  std::vector<FileEntry> entries;
  size_t texts = 0;
  for (int i = 0; i < 1000; ++i) {
    FileEntry e = sample(("document-" + std::to_string(i) + ".html").c_str(), 0);
    e.device = 0xfd00000001ull;
    e.inode = 0x7ffffffffff0ull + static_cast<uint64_t>(i);
    e.size = 1 << 30;
    e.document.anchors.clear();
    for (const SString* t : {&e.filename, &e.title, &e.description, &e.category, &e.date,
                             &e.author, &e.document.text, &e.document.heading,
                             &e.document.summary, &e.document.shown, &e.document.redirect}) {
      texts += t->length();
    }
    entries.push_back(std::move(e));
  }
  cache.put("some/folder", entries);
  const std::string bytes = cache.bytes();
  EXPECT_LE(bytes.size() - texts, 1000 * kCacheMaxOverhead);
}

}  // namespace
