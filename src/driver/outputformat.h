// The output formats a run writes, by name in the code (formats.h has their table).
#pragma once

namespace brindlemap {

enum class OutputFormat { kHtml, kJson, kAtom, kSitemap };

}  // namespace brindlemap
