// Template insert tags: splitting a tag into words and applying each argument.
#include "output/templatetag.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output/itemstyle.h"
#include "output/stylefile.h"
#include "output/tagargs.h"
#include "text/formatted.h"
#include "text/messagetext.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The keyword is not counted, so splitwords stops at kMaxArgs + 1, ten words.
constexpr size_t kMaxArgs = 9;

bool isseparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The keyword and at most nine arguments of a tag text.
std::vector<std::string> splitwords(const char* text) {
  // There is no quoting: a space inside a value ends the word, so "itemstyle=my file" gives
  // "itemstyle=my" and "file".
  std::vector<std::string> words;
  const char* p = text;
  // Once ten words are held the loop ends, and the rest of the text is dropped without a report.
  while (words.size() < kMaxArgs + 1) {
    while (*p != '\0' && isseparator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !isseparator(*p)) ++p;
    words.emplace_back(start, p);
  }
  return words;
}

// Ignores case. A word shorter than the prefix needs no length check: the comparison meets its
// ending NUL and fails.
bool startswith(const std::string& word, const char* prefix) {
  return strncasecmp(word.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool is(const std::string& word, const char* name) {
  return strcasecmp(word.c_str(), name) == 0;
}

// The position in kNames is cast straight to SortKey, so the table must keep the order of that
// enum; "size", at index 6, gives the key with value 6. An unknown or empty name falls back to
// kFilename without a report.
SortKey sortkeynamed(const SString& name) {
  static const char* const kNames[] = {"Filename", "title", "description", "category",
                                       "Date",     "Author", "size",       "mtime"};
  for (int32_t key = 0; key < 8; ++key) {
    if (strcasecmp(name.text, kNames[key]) == 0) return static_cast<SortKey>(key);
  }
  return SortKey::kFilename;
}

// A list style word of a list or dirs tag. Returns false for any other argument.
bool applystylearg(const std::string& arg, TemplateTag& tag, bool verbose, CustomStyle& custom,
                   const char* templatename) {
  if (is(arg, "numbered")) {
    tag.liststyle = ListStyleId::kNumbered;
  } else if (is(arg, "unnumbered")) {
    tag.liststyle = ListStyleId::kUnnumbered;
  } else if (is(arg, "other") || is(arg, "paragraph")) {
    tag.liststyle = ListStyleId::kParagraph;
  } else if (is(arg, "newlist")) {
    tag.liststyle = ListStyleId::kNewList;
  } else if (startswith(arg, "liststyle=")) {
    // The style is kCustom whatever the load brings. The loaded style goes to custom, which
    // belongs to the caller and is not reset by the next tag.
    tag.liststyle = ListStyleId::kCustom;
    loadliststyle(besidetemplate(templatename, argvalue(arg.c_str()).text).c_str(), verbose,
                  custom);
  } else {
    return false;
  }
  return true;
}

// The text starts right after "!insert", so its leading separators are skipped to leave exactly
// one space in the printed tag.
void reportunknown(const char* what, const std::string& word, const char* text) {
  while (isseparator(*text)) ++text;
  reportline(formatted("unknown template %s \"%s\" in <!insert %s>\n", what,
                           messagetext(word).c_str(), messagetext(text).c_str()));
}

// One list-tag argument; the first rule that takes it wins. Returns false when none does.
bool applylistarg(const std::string& arg, TemplateTag& tag, bool verbose, CustomStyle& custom,
                  const char* templatename) {
  if (is(arg, "meta")) {
    tag.meta = 1;
  } else if (applystylearg(arg, tag, verbose, custom, templatename)) {
  } else if (startswith(arg, "itemstyle=")) {
    const std::string name = besidetemplate(templatename, argvalue(arg.c_str()).text);
    // A failed load sets the flag back to 0, even when an earlier "itemstyle=" of the same tag had
    // set it.
    tag.useitemstyle = loaditemstyle(name.c_str(), verbose, tag.itemmarkup) ? 1 : 0;
  } else if (is(arg, "natural")) {
    tag.natural = 1;
  } else if (is(arg, "sortreverse")) {
    tag.sortdir = 1;
  } else if (arg.find("sortby") != std::string::npos) {
    // "sortby" is looked for anywhere in the word and, unlike the other names, in lower case only.
    // A word that contains it never reaches parsefilter below.
    tag.sortkey = sortkeynamed(argvalue(arg.c_str()));
  } else {
    // The filter is parsed into locals, so an argument that is refused leaves the tag's filter as
    // it was. A tag holds one filter: a later one replaces all three fields.
    SortKey key = SortKey::kFilename;
    SString value;
    bool exclude = false;
    if (!parsefilter(arg.c_str(), key, value, exclude)) return false;
    tag.filterkey = key;
    tag.filtertext = value;
    tag.filterexcl = exclude ? 1 : 0;
  }
  return true;
}

void tracetag(const TemplateTag& tag) {
  reportline(formatted("\ttagtype = %d\n", static_cast<int>(tag.tagtype)));
  if (tag.tagtype == TagKind::kListTag) {
    reportline(
        formatted("\t\tliststyle  = %d\n\t\tsortkey    = %d\n\t\tsortdir    = %d\n"
                  "\t\tfilterkey  = %d\n\t\tfiltertext = %s\n\t\tfilterexcl = %d\n",
                  static_cast<int>(tag.liststyle), static_cast<int>(tag.sortkey),
                  static_cast<int>(tag.sortdir), static_cast<int>(tag.filterkey),
                  messagetext(tag.filtertext.text).c_str(), tag.filterexcl));
  } else if (tag.tagtype == TagKind::kCreditsTag) {
    reportline(formatted("\t\tshowdate = %d\n\t\tshowurl  = %d\n", tag.showdate, tag.showurl));
  }
}

}  // namespace

// The first word picks the branch, which resets its own fields before the arguments are applied
// from left to right, so a later argument overrides an earlier one. An unknown argument is skipped
// and the tag still counts; only an unknown keyword, or none, gives false.
bool parsetag(const char* text, TemplateTag& tag, bool verbose, CustomStyle& custom,
              const char* templatename) {
  std::vector<std::string> words = splitwords(text);
  if (!words.empty() && is(words[0], "credits")) {
    if (verbose) reportline("\tcredits tag found\n");
    tag.tagtype = TagKind::kCreditsTag;
    tag.showdate = 0;
    tag.showurl = 0;
    tag.html5 = 0;
    for (size_t i = 1; i < words.size(); ++i) {
      if (is(words[i], "showdate")) {
        tag.showdate = 1;
      } else if (is(words[i], "showurl")) {
        tag.showurl = 1;
      } else if (is(words[i], "html5")) {
        tag.html5 = 1;
      } else {
        // This line is printed even without verbose, whereas unknown list and dirs arguments are
        // named only with it.
        reportline(formatted("strange tag arg: \"%s\"\n", messagetext(words[i]).c_str()));
        if (verbose) reportunknown("credits argument", words[i], text);
      }
    }
  } else if (!words.empty() && is(words[0], "list")) {
    if (verbose) reportline("\tlist tag found\n");
    tag.tagtype = TagKind::kListTag;
    // The same TemplateTag serves the whole template, so without these resets a plain "list" would
    // inherit the sorting, filter or item markup of the list tag before it.
    tag.meta = 0;
    tag.liststyle = ListStyleId::kUnnumbered;
    tag.sortkey = SortKey::kFilename;
    tag.sortdir = 0;
    tag.filterkey = SortKey::kFilename;
    tag.filtertext = "";
    tag.filterexcl = 0;
    tag.natural = 0;
    tag.useitemstyle = 0;
    tag.itemmarkup.clear();
    for (size_t i = 1; i < words.size(); ++i) {
      // applylistarg must stay on the left of &&: it does the work, and with verbose tested first
      // a quiet run would apply no arguments.
      if (!applylistarg(words[i], tag, verbose, custom, templatename) && verbose) {
        reportunknown("list argument", words[i], text);
      }
    }
  } else if (words.size() == 1 && is(words[0], "title")) {
    // Title and breadcrumbs take no arguments: "title x" has two words, fails the size test and
    // ends in the last branch as no tag.
    if (verbose) reportline("\ttitle tag found\n");
    tag.tagtype = TagKind::kTitleTag;
  } else if (words.size() == 1 && is(words[0], "breadcrumbs")) {
    if (verbose) reportline("\tbreadcrumbs tag found\n");
    tag.tagtype = TagKind::kBreadcrumbsTag;
  } else if (!words.empty() && is(words[0], "dirs")) {
    if (verbose) reportline("\tdirs tag found\n");
    tag.tagtype = TagKind::kDirsTag;
    // Only the style is reset here; the sort and filter fields keep what the last list tag left.
    tag.liststyle = ListStyleId::kUnnumbered;
    for (size_t i = 1; i < words.size(); ++i) {
      if (!applystylearg(words[i], tag, verbose, custom, templatename) && verbose) {
        reportunknown("dirs argument", words[i], text);
      }
    }
  } else {
    reportline("\tnot a template Tag!\n");
    // A bare "<!insert>" gives no words, so words[0] may be read only after the empty test.
    if (verbose) reportunknown("tag", words.empty() ? std::string() : words[0], text);
    tag.tagtype = TagKind::kNoTag;
  }
  if (verbose) tracetag(tag);
  // On false, TemplateFile::nexttag writes the span to the page as plain text and goes on.
  return tag.tagtype != TagKind::kNoTag;
}

}  // namespace brindlemap
