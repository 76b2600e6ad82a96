// The HTML metadata scanner: a document's title and the name/content pairs of its meta tags.
#pragma once

#include <cstdint>

inline constexpr int kMetaSlots = 20;

// The two attribute values of one meta tag; each text is owned by the pair.
struct MetaPair {
  char* name;
  char* content;
};

// What one scan found. title is null when the document has no complete title (an empty title
// is ""). pairs[0..count) hold owned pairs with both texts set, in the order their tags closed.
struct MetaInfo {
  char* title;
  int32_t count;
  MetaPair* pairs[kMetaSlots];
};

// Scans the named file. Returns a MetaInfo the caller owns and releases with meta_info_free, or
// null after reporting "name: system error" on standard error when it cannot be read.
MetaInfo* meta_scan_file(const char* filename);

// Releases info and everything it owns; null is allowed.
void meta_info_free(MetaInfo* info);
