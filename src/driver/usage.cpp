// The usage text: the options' one-line help, with the program's name and home page.
#include "driver/usage.h"

#include <cstdio>

#include "driver/formats.h"
#include "text/identity.h"
#include "text/report.h"

namespace brindlemap {

namespace {

// The classic options' lines, which scripts compare byte for byte.
constexpr char kClassicText[] =
    "   -h --help\t     print this message\n"
    "   -v --verbose     verbose mode (writes messages to stderr)\n"
    "   -q --quiet       suppress everything (implies --overwrite)\n"
    "   -V --version     print version information\n"
    "   -f --overwrite   force overwrite of output file\n"
    "   -\t\t     write output to stdout\n"
    "   -o <filename>    use <filename> as the output file\n"
    "   -u  \t     write unnumbered lists (default)\n"
    "   -n  \t     write numbered lists\n"
    "   -p  \t     write lists in a paragraph style\n"
    "   -d --date\t     show the date of file generation\n"
    "   -m --usemeta     use meta description string for the title\n"
    "\t\t     fall back is html title, then filename.\n"
    "   -T --title <string>\n"
    "\t\t     use <string> as the output file's header and title\n"
    "   -s --stylesheet [<url>]\n"
    "\t\t     use a Cascading Style Sheet to format the output file.\n"
    "\t\t     if <url> is specified, it is included as an externally\n"
    "\t\t     <link>ed sheet.  It may be either a local file or a\n"
    "\t\t     fully-qualified URL.\n"
    "   -t --template <filename>\n"
    "\t\t     use <filename> as a template for the output file\n"
    "   -i[=<filename>]\n"
    "   -i --ignoreold[=<filename>]\n"
    "\t\t     do not include a list item for \"index.html\" or file\n"
    "\t\t     specified by the optional <filename> (this is the default)\n"
    "   -I --no-ignore   do NOT ignore old output files.\n";

// The options added since, in two parts around --format's line, which names the format table's
// formats.
constexpr char kNewerText[] =
    "   -S --no-stylesheet\n"
    "\t\t     write the page without any style sheet\n"
    "   --sort[=<key>]   order the list by <key>: file, title, desc, cat, date,\n"
    "\t\t     author, size or mtime\n"
    "   --sortdir=rev    order the list in reverse\n"
    "   --filter=<key>=<value>\n"
    "\t\t     list only the matching documents; <key> is category,\n"
    "\t\t     category!, author, author!, newerthan or olderthan\n"
    "   --custom=<file>  write lists in the style read from <file>\n"
    "   -C --directory=<dir>\n"
    "\t\t     index <dir>, as if started there\n"
    "   --base-url=<url> make every link absolute, <url> being the address the\n"
    "\t\t     documents are published under (atom and sitemap need it)\n"
    "   -r --recursive   write a page in every directory that holds documents\n"
    "   --depth=<n>\t     with -r, go at most <n> levels down\n"
    "   --include=<glob> list the names matching <glob> (repeatable;\n"
    "\t\t     the default is *.html in any letter case)\n"
    "   --exclude=<glob> leave out the names matching <glob> (repeatable)\n"
    "   --layout=classic|modern\n"
    "\t\t     the built-in page's layout (classic is the default)\n"
    "   --lang=<code>    the modern page's language (default en)\n"
    "   --charset=<name> add <meta charset=\"<name>\"> to the built-in page\n"
    "   --escape-text    write titles and descriptions as text, not markup\n"
    "   --full-titles    on the modern page, keep the end all titles share\n"
    "   --list-redirects list redirect pages on the modern page and sitemap\n"
    "   --natural        sort texts in natural order (\"2\" before \"10\")\n"
    "   --itemstyle=<filename>\n"
    "\t\t     markup of one list item with {link}, {title}, ... fields\n";

constexpr char kFeedText[] =
    "   --author=<name>  a feed entry's author when its document names none\n"
    "   --limit=<n>      at most <n> feed entries (default 50)\n"
    "   -j --jobs <n>    read the documents on <n> threads\n"
    "   --no-cache       read every document; keep no read cache\n"
    "   --watch          stay, and rewrite the pages of what changes\n";

}  // namespace

std::string usagetext(const char* progname) {
  const std::string format = "   --format=<list>  write " + formatnames(", ", " or ") +
                             " (html is the default),\n"
                             "\t\t     or a comma list of them from one reading\n";
  return std::string("Usage: ") + progname + " [ options ]\n\n" + kClassicText + kNewerText +
         format + kFeedText + "\n\t" + kHomePage + "\n\n";
}

void usage(const char* progname) {
  reportline(usagetext(progname));
}

}  // namespace brindlemap
