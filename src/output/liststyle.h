// ListStyle: the markup of the five list styles, the custom one included.
#pragma once

#include <cstdint>

// The four markup texts of one list style, written around the list and around each item.
struct ListStyle {
  const char* listopen;
  const char* listclose;
  const char* itemopen;
  const char* itemclose;
};

// 0 unnumbered, 1 numbered, 2 paragraph, 3 newlist, 4 custom. Style 4 points at customstyle.
extern const ListStyle liststyles[5];

// The custom style's four process-wide buffers, in ListStyle field order: at most 255 bytes of
// text each. Empty at start; filled by loadliststyle.
inline constexpr int kCustomFieldSize = 256;
extern char customstyle[4][kCustomFieldSize];
