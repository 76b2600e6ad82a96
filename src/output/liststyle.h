// ListStyle: the markup of the five list styles, the custom one included.
#pragma once

#include <cstdint>

namespace brindlemap {

// The four markup texts of one list style, written around the list and around each item.
struct ListStyle {
  const char* listopen;
  const char* listclose;
  const char* itemopen;
  const char* itemclose;
};

enum class ListStyleId : int32_t {
  kUnnumbered = 0,
  kNumbered = 1,
  kParagraph = 2,
  kNewList = 3,
  kCustom = 4,
};

// The custom style's four texts, in ListStyle field order: at most 255 bytes each. Empty until
// loadliststyle (stylefile.h) fills it; the owner keeps it for as long as a ListStyle taken
// from it is used.
inline constexpr int kCustomFieldSize = 256;
struct CustomStyle {
  char fields[4][kCustomFieldSize] = {};
};

// The markup of style id; kCustom points into custom.
ListStyle liststyle(ListStyleId id, const CustomStyle& custom);

// The markup of the built-in styles, in ListStyleId order (kCustom aside).
extern const ListStyle kBuiltinStyles[4];

}  // namespace brindlemap
