// Option files: --custom's list style and --itemstyle's item markup, loaded into the settings.
#include "driver/optionfiles.h"

#include "output/itemstyle.h"
#include "output/stylefile.h"

namespace brindlemap {

std::string fromstart(const Settings& settings, const std::string& name) {
  if (settings.directory.empty() || name.empty() || name[0] == '/') return name;
  return std::string(settings.directory.text) + "/" + name;
}

void loadoptionfiles(const CommandFiles& files, Settings& settings) {
  // The driver changes to -C's directory once the options are read; the style files are read
  // now, so a relative name is looked up there as every other name is.
  auto indirectory = [&](const std::string& name) { return fromstart(settings, name); };
  if (!files.custom.empty()) {
    loadliststyle(indirectory(files.custom).c_str(), settings.verbose != 0, settings.customstyle);
  }
  if (!settings.itemstyle.empty()) {
    std::string markup;
    settings.useitemstyle =
        loaditemstyle(indirectory(settings.itemstyle.text).c_str(), settings.verbose != 0, markup);
    settings.itemmarkup = markup.c_str();
  }
}

}  // namespace brindlemap
