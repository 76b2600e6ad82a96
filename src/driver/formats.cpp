// The output formats --format chooses among, and each writer's options made from the settings.
#include "driver/formats.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "driver/dirrun.h"
#include "driver/settings.h"
#include "output/href.h"
#include "output/sitemapwriter.h"

namespace brindlemap {

namespace {

// writer with options, for an output whose writer takes them as they are.
template <typename Options>
OutputWriter bind(Status (*writer)(const Listing&, const Options&, FILE*), Options options) {
  return [writer, options](const Listing& listing, const WriteTarget& target, FILE* page) {
    if constexpr (requires { options.progress; }) {
      Options shown = options;
      shown.progress.flushlines = target.flushlines;
      return writer(listing, shown, page);
    } else {
      return writer(listing, options, page);
    }
  };
}

// The progress the built-in pages and templates show on standard error.
Progress progress(const Settings& settings) {
  Progress shown;
  shown.verbose = settings.verbose != 0;
  shown.quiet = settings.quiet != 0;
  shown.terminal = isatty(STDERR_FILENO) == 1;
  return shown;
}

CreditsOptions credits(const Settings& settings) {
  CreditsOptions credits;
  credits.showdate = settings.showdate != 0;
  credits.showurl = settings.showurl != 0;
  credits.generated = settings.generated;
  return credits;
}

PageLook look(const Settings& settings) {
  PageLook look;
  look.pagetitle = settings.pagetitle.text;
  look.usestyle = settings.usestyle != 0;
  look.styleurl = settings.styleurl.text;
  look.charset = settings.charset.text;
  return look;
}

FormatWriter classicpage(const Settings& settings) {
  ClassicPageOptions options;
  options.look = look(settings);
  options.style = liststyle(settings.liststyle, settings.customstyle);
  options.links.usemeta = settings.usemeta != 0;
  options.links.escapetext = settings.escapetext != 0;
  options.itemstyle = settings.useitemstyle ? settings.itemmarkup.text : nullptr;
  options.credits = credits(settings);
  options.progress = progress(settings);
  options.jobs = readjobs(settings);
  FormatWriter writer;
  writer.write = bind(writepage, options);
  writer.rewrite = true;
  return writer;
}

FormatWriter modernpage(const Settings& settings) {
  ModernPageOptions options;
  options.look = look(settings);
  options.lang = settings.lang.text;
  options.fulltitles = settings.fulltitles != 0;
  options.usemeta = settings.usemeta != 0;
  options.order.key = settings.sortkey;
  options.order.direction = settings.sortdir;
  options.order.sorted = settings.sortpage != 0;
  options.credits = credits(settings);
  options.progress = progress(settings);
  // The page links the feed of the same run, by the address the feed gives itself.
  const auto& formats = settings.formats;
  std::string feedhref;
  if (std::find(formats.begin(), formats.end(), OutputFormat::kAtom) != formats.end()) {
    feedhref = outputaddress(formatinfo(OutputFormat::kAtom).defaultoutput, settings.baseurl.text);
  }
  FormatWriter writer;
  writer.write = [options, feedhref](const Listing& listing, const WriteTarget& target,
                                     FILE* page) {
    ModernPageOptions shown = options;
    shown.feedhref = feedhref.c_str();
    shown.progress.flushlines = target.flushlines;
    return writemodernpage(listing, shown, page);
  };
  writer.modern = true;
  return writer;
}

FormatWriter templatepage(const Settings& settings) {
  TemplateOptions options;
  options.templatename = settings.templatename.text;
  options.pagetitle = settings.pagetitle.text;
  options.customstyle = settings.customstyle;
  options.escapetext = settings.escapetext != 0;
  options.generated = settings.generated;
  options.progress = progress(settings);
  FormatWriter writer;
  writer.write = bind(writetemplate, options);
  writer.rewrite = true;
  return writer;
}

FormatWriter html(const Settings& settings, const char*) {
  if (settings.usetemplate) return templatepage(settings);
  return settings.modern ? modernpage(settings) : classicpage(settings);
}

FormatWriter json(const Settings& settings, const char*) {
  JsonOptions options;
  options.showdate = settings.showdate != 0;
  options.generated = settings.generated;
  FormatWriter writer;
  writer.write = bind(writejson, options);
  return writer;
}

FormatWriter atom(const Settings& settings, const char* outputname) {
  FeedOptions options;
  options.pagetitle = settings.pagetitle.text;
  options.baseurl = settings.baseurl.text;
  options.author = settings.author.text;
  options.limit = settings.limit;
  options.generated = settings.generated;
  // The feed's self link names the file, also when it goes to standard output; the name given
  // may not outlive the writer, so the writer keeps its own copy.
  std::string pagename =
      outputname != nullptr ? outputname : formatinfo(OutputFormat::kAtom).defaultoutput;
  FormatWriter writer;
  writer.write = [options, pagename](const Listing& listing, const WriteTarget&, FILE* page) {
    FeedOptions named = options;
    named.pagename = pagename.c_str();
    return writeatom(listing, named, page);
  };
  return writer;
}

FormatWriter sitemap(const Settings& settings, const char* outputname) {
  SitemapOptions options;
  options.baseurl = settings.baseurl.text;
  options.tostdout = outputname == nullptr;
  FormatWriter writer;
  writer.write = [options](const Listing& listing, const WriteTarget& target, FILE* page) {
    return writesitemap(listing, options, target.further, page);
  };
  writer.plan = [options](const Listing& listing, const std::string& outputpath) {
    return plansitemap(listing, options, outputpath);
  };
  writer.check = [options](const FurtherFiles& further) { return checksitemap(options, further); };
  writer.writefurther = [options](const Listing& listing, const FurtherFiles& further,
                                  size_t index, FILE* page) {
    return writesitemappart(listing, options, further, index, page);
  };
  return writer;
}

const FormatInfo kFormats[] = {
    {OutputFormat::kHtml, "html", "index.html", false, html},
    {OutputFormat::kJson, "json", "index.json", false, json},
    {OutputFormat::kAtom, "atom", "feed.atom", true, atom},
    {OutputFormat::kSitemap, "sitemap", "sitemap.xml", true, sitemap},
};

}  // namespace

const FormatInfo* formatnamed(const char* name) {
  for (const FormatInfo& info : kFormats) {
    if (strcasecmp(name, info.name) == 0) return &info;
  }
  return nullptr;
}

const FormatInfo& formatinfo(OutputFormat format) {
  for (const FormatInfo& info : kFormats) {
    if (info.format == format) return info;
  }
  return kFormats[0];
}

std::string formatnames(const char* separator, const char* last) {
  std::string names;
  for (const FormatInfo& info : kFormats) {
    if (!names.empty()) names += &info == std::end(kFormats) - 1 ? last : separator;
    names += info.name;
  }
  return names;
}

FormatWriter formatwriter(const Settings& settings, OutputFormat format, const char* outputname) {
  return formatinfo(format).writer(settings, outputname);
}

}  // namespace brindlemap
