// List writer: the list of links in the current style, order and filter, with its progress.
#include "output/listwriter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "collect/filelist.h"
#include "collect/ordering.h"
#include "driver/settings.h"
#include "output/liststyle.h"
#include "output/metalink.h"

namespace {

bool keptinhref(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("-._~!$'()*+,;=@", c) != nullptr;
}

bool iseq(const SString& a, const SString& b) {
  return std::strcmp(a.text, b.text) == 0;
}

// The previous output must never show up in its own list: the name it is ignored under, and,
// when the page goes to a file, the file being written now (which may differ after -o).
bool isoldoutput(const FileEntry& entry) {
  if (!settings.ignoreold) return false;
  if (iseq(entry.filename, settings.ignorename)) return true;
  return !settings.tostdout && iseq(entry.filename, settings.outputname);
}

// True when an active filter leaves the entry out.
bool filteredout(const FileList& list, const FileEntry& entry) {
  if (list.filtertext.empty()) return false;
  const SString* text = entry.text(list.filterkey);
  if (text == nullptr) return false;
  if (list.filterkey == kDate) {
    int order = comparedates(text->text, list.filtertext.text);
    return list.filterexcl ? order > 0 : order < 0;
  }
  bool found = std::strstr(text->text, list.filtertext.text) != nullptr;
  return list.filterexcl ? found : !found;
}

// The item's link: from the meta description when asked for and it yields one, else the title
// (or, without a title, the file name shown as text).
SString itemlink(const FileEntry& entry) {
  if (settings.usemeta) {
    SString link;
    if (metalink(markemphasis(entry.description), entry.filename, link)) return link;
  }
  if (!entry.title.empty()) return anchor(entry.filename.text, entry.title.text);
  return anchor(entry.filename.text, htmlescape(entry.filename.text).text);
}

}  // namespace

SString hrefescape(const char* filename) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = filename; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (keptinhref(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return SString(out.c_str());
}

SString htmlescape(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *p;
    }
  }
  return SString(out.c_str());
}

SString anchor(const char* filename, const char* linktext) {
  std::string out = "<a href=\"";
  out += hrefescape(filename).text;
  out += "\">";
  out += linktext;
  out += "</a>";
  return SString(out.c_str());
}

void FileList::writelist(FILE* page) {
  if (count == 0) {
    std::fputs("\n<div><p>(no files)</p></div>\n", page);
    return;
  }
  std::fprintf(page, "\n%s\n", style->listopen);
  std::fflush(page);

  static const char* const kFrames[] = {"\r  -\t", "\r  \\\t", "\r  |\t", "\r  /\t"};
  int spinner = 0;
  for (const FileEntry* entry = first; entry != nullptr; entry = entry->next) {
    if (isoldoutput(*entry) || filteredout(*this, *entry)) {
      if (settings.verbose) std::fprintf(stderr, "skipping %s\n", entry->filename.text);
      continue;
    }
    std::fprintf(page, "\t%s%s%s\n", style->itemopen, itemlink(*entry).text, style->itemclose);
    std::fflush(page);
    if (settings.verbose) {
      std::fputs(".", stderr);
    } else if (!settings.quiet) {
      std::fputs(kFrames[spinner], stderr);
      spinner = (spinner + 1) % 4;
    }
    if (entry == last) break;
  }
  if (!settings.quiet) std::fputs("\r   \t\n", stderr);
  std::fprintf(page, "%s\n", style->listclose);
  std::fflush(page);
}
