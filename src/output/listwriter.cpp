// List writer: the list of links in the current style, order and filter, with its progress.
#include "output/listwriter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "collect/filelist.h"
#include "output/itemstyle.h"
#include "output/liststyle.h"
#include "output/metalink.h"
#include "output/writer.h"
#include "text/htmltext.h"

namespace brindlemap {

namespace {

bool keptinhref(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("-._~!$'()*+,;=@", c) != nullptr;
}

bool iseq(const SString& a, const char* b) {
  return std::strcmp(a.text, b) == 0;
}

// The item's link: from the meta description when asked for and it yields one, else the title
// (or, without a title, the file name shown as text). With escapetext the description and title
// are text; the emphasis and bar marks of a description still work.
SString itemlink(const FileEntry& entry, bool usemeta, bool escapetext) {
  if (usemeta) {
    SString link;
    const SString description =
        escapetext ? SString(htmltext(entry.description.text).c_str()) : entry.description;
    if (metalink(markemphasis(description), entry.filename, link)) return link;
  }
  if (!entry.title.empty()) {
    if (!escapetext) return anchor(entry.filename.text, entry.title.text);
    return anchor(entry.filename.text, htmltext(entry.title.text).c_str());
  }
  return anchor(entry.filename.text, htmlescape(entry.filename.text).text);
}

}  // namespace

bool isoldoutput(const FileEntry& entry, const ListOptions& options) {
  if (!options.ignoreold) return false;
  if (iseq(entry.filename, options.ignorename)) return true;
  return options.outputname != nullptr && iseq(entry.filename, options.outputname);
}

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

void writelist(const FileList& list, const ListOptions& options, FILE* page) {
  const ListStyle& style = options.style;
  if (list.count == 0) {
    std::fputs("\n<div><p>(no files)</p></div>\n", page);
    return;
  }
  std::fprintf(page, "\n%s\n", style.listopen);
  std::fflush(page);

  static const char* const kFrames[] = {"\r  -\t", "\r  \\\t", "\r  |\t", "\r  /\t"};
  int spinner = 0;
  for (const FileEntry* entry = list.first; entry != nullptr; entry = entry->next) {
    if (isoldoutput(*entry, options) || options.filter.excludes(*entry)) {
      if (options.verbose) std::fprintf(stderr, "skipping %s\n", entry->filename.text);
      continue;
    }
    const SString link = itemlink(*entry, options.usemeta, options.escapetext);
    if (options.itemstyle != nullptr) {
      std::fprintf(page, "\t%s%s%s\n", style.itemopen,
                   fillitem(options.itemstyle, *entry, link.text).c_str(), style.itemclose);
    } else {
      std::fprintf(page, "\t%s%s%s\n", style.itemopen, link.text, style.itemclose);
    }
    std::fflush(page);
    if (options.verbose) {
      std::fputs(".", stderr);
    } else if (!options.quiet) {
      std::fputs(kFrames[spinner], stderr);
      spinner = (spinner + 1) % 4;
    }
    if (entry == list.last) break;
  }
  if (!options.quiet) std::fputs("\r   \t\n", stderr);
  std::fprintf(page, "%s\n", style.listclose);
  std::fflush(page);
}

}  // namespace brindlemap
