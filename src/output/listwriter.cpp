// List writer: the list of links in the current style, order and filter, with its progress.
#include "output/listwriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "collect/filelist.h"
#include "output/href.h"
#include "output/itemstyle.h"
#include "output/liststyle.h"
#include "output/metalink.h"
#include "output/parallelwrite.h"
#include "output/writer.h"
#include "text/htmltext.h"
#include "text/messagetext.h"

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
// are text; the emphasis and bar marks of a description still work. The href starts where the
// page is (options.links).
SString itemlink(const FileEntry& entry, const ListOptions& options) {
  const std::string href = documenthref(entry.filename.text, options.links);
  if (options.usemeta) {
    SString link;
    const SString description =
        options.escapetext ? SString(htmltext(entry.description.text).c_str()) : entry.description;
    if (metalink(markemphasis(description), entry.filename, link, href.c_str())) return link;
  }
  if (!entry.title.empty()) {
    if (!options.escapetext) return anchorhref(href.c_str(), entry.title.text);
    return anchorhref(href.c_str(), htmltext(entry.title.text).c_str());
  }
  return anchorhref(href.c_str(), htmlescape(entry.filename.text).text);
}

// The same link written straight to the page, for the classic item (the link alone, its texts
// as they are): a long title or description is never copied.
void writelink(const FileEntry& entry, const ListOptions& options, FILE* page) {
  const std::string href = documenthref(entry.filename.text, options.links);
  if (options.usemeta &&
      writemetalink(entry.description.text, entry.filename.text, page, href.c_str())) {
    return;
  }
  std::fputs("<a href=\"", page);
  std::fputs(href.c_str(), page);
  std::fputs("\">", page);
  if (!entry.title.empty()) {
    std::fputs(entry.title.text, page);
  } else {
    std::fputs(htmlescape(entry.filename.text).text, page);
  }
  std::fputs("</a>", page);
}

}  // namespace

bool isoldoutput(const FileEntry& entry, const ListOptions& options) {
  if (!options.ignoreold) return false;
  if (iseq(entry.filename, options.ignorename)) return true;
  // The output may be named in many ways (./out.html, sub/../out.html, a full path): the file
  // itself is known by its device and inode.
  if (options.outputknown && entry.inode != 0 && entry.inode == options.outputinode &&
      entry.device == options.outputdevice) {
    return true;
  }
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
  return anchorhref(hrefescape(filename).text, linktext);
}

SString anchorhref(const char* href, const char* linktext) {
  std::string out = "<a href=\"";
  out += href;
  out += "\">";
  out += linktext;
  out += "</a>";
  return SString(out.c_str());
}

void writelist(const FileList& list, const ListOptions& options, FILE* page) {
  const ListStyle& style = options.style;
  if (list.empty()) {
    std::fputs("\n<div><p>(no files)</p></div>\n", page);
    return;
  }
  std::fprintf(page, "\n%s\n", style.listopen);
  if (options.flushlines) std::fflush(page);

  // One item of the page, or nothing for an entry left out.
  auto writeitem = [&](const FileEntry& entry, FILE* out) {
    if (isoldoutput(entry, options) || options.filter.excludes(entry)) return false;
    if (options.itemstyle == nullptr && !options.escapetext) {
      std::fputc('\t', out);
      std::fputs(style.itemopen, out);
      writelink(entry, options, out);
      std::fputs(style.itemclose, out);
      std::fputc('\n', out);
    } else {
      const SString link = itemlink(entry, options);
      if (options.itemstyle != nullptr) {
        std::fprintf(out, "\t%s%s%s\n", style.itemopen,
                     fillitem(options.itemstyle, entry, link.text, options.links).c_str(),
                     style.itemclose);
      } else {
        std::fprintf(out, "\t%s%s%s\n", style.itemopen, link.text, style.itemclose);
      }
    }
    return true;
  };

  // Without progress to show and lines to flush, each item depends on its entry alone, so the
  // items are formatted on several threads and the page written in order as they are ready.
  const bool progress = options.verbose || (!options.quiet && options.terminal);
  if (!progress && !options.flushlines) {
    const std::vector<FileEntry>::const_iterator first = list.begin();
    writeranges(
        list.size(), options.jobs,
        [&](size_t begin, size_t end, FILE* out) {
          for (size_t i = begin; i < end; ++i) writeitem(first[i], out);
        },
        page);
    std::fprintf(page, "%s\n", style.listclose);
    return;
  }

  static const char* const kFrames[] = {"\r  -\t", "\r  \\\t", "\r  |\t", "\r  /\t"};
  int spinner = 0;
  for (const FileEntry& entry : list) {
    if (!writeitem(entry, page)) {
      if (options.verbose) {
        std::fprintf(stderr, "skipping %s\n", messagetext(entry.filename.text).c_str());
      }
      continue;
    }
    if (options.flushlines) std::fflush(page);
    if (options.verbose) {
      std::fputs(".", stderr);
    } else if (!options.quiet && options.terminal) {
      std::fputs(kFrames[spinner], stderr);
      spinner = (spinner + 1) % 4;
    }
  }
  if (!options.quiet && (options.verbose || options.terminal)) std::fputs("\r   \t\n", stderr);
  std::fprintf(page, "%s\n", style.listclose);
  if (options.flushlines) std::fflush(page);
}

void writedirs(const std::vector<DirLink>& dirs, const ListStyle& style, FILE* page) {
  if (dirs.empty()) return;
  std::fprintf(page, "\n%s\n", style.listopen);
  for (const DirLink& dir : dirs) {
    std::fprintf(page, "\t%s%s%s\n", style.itemopen,
                 anchorhref(dir.href.c_str(), htmlescape(dir.text.c_str()).text).text,
                 style.itemclose);
  }
  std::fprintf(page, "%s\n", style.listclose);
  std::fflush(page);
}

}  // namespace brindlemap
