// ListStyle: the style table and the selection of a style's markup.
#include "output/liststyle.h"

namespace brindlemap {

const ListStyle kBuiltinStyles[4] = {
    {"<ul>", "</ul>", "<li>", "</li>"},
    {"<ol>", "</ol>", "<li>", "</li>"},
    {"<div>", "</div>", "<p>", "</p>"},
    {"<ul>", "</ul>", "<li><em>--- NEW! ---</em> &nbsp;", "</li>"},
};

ListStyle liststyle(ListStyleId id, const CustomStyle& custom) {
  if (id == ListStyleId::kCustom) {
    return {custom.fields[0], custom.fields[1], custom.fields[2], custom.fields[3]};
  }
  return kBuiltinStyles[static_cast<int32_t>(id)];
}

}  // namespace brindlemap
