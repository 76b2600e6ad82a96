// The HTML metadata scanner: a document's title and the name/content pairs of its meta tags.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kMetaSlots = 20;

// The two attribute values of one meta tag; each text is owned by the pair.
struct MetaPair {
  char* name;
  char* content;
};

// What one scan found. title is null when the document has no complete title (an empty title
// is ""). pairs[0..count) hold owned pairs with both texts set, in the order their tags closed.
// Texts are the document's bytes as they stand, line ends included, up to the first NUL.
//
// A record holds at most kMetaSlots pairs. Once it is full, a further complete pair is dropped
// unless its name is description, category, author or date (A-Z in any case) and no stored pair
// has that name yet: then the latest stored pair that no reader of those four names would pick
// (one with another name, or a later one of a name already stored) leaves, the pairs after it
// move down one slot and the new pair takes the last slot. So the first pair of each of the
// four names is always kept, however many meta tags stand before it, and the slots stay in
// closing order.
struct MetaInfo {
  char* title;
  int32_t count;
  MetaPair* pairs[kMetaSlots];
};

// Scans the named file. Returns a MetaInfo the caller owns and releases with meta_info_free, or
// null after reporting "name: system error" on standard error when it cannot be read. A name
// that is not a regular file is never read: a directory is reported as EISDIR, any other kind
// (FIFO, socket, device) as ENXIO, so the scan never waits for a writer.
// A read error ends the process with status 2 ("input in flex scanner failed"), and so does a
// title or value that outgrows the memory available for it ("fatal error - scanner input buffer
// overflow"). Scans must not overlap.
MetaInfo* meta_scan_file(const char* filename);

// Releases info and everything it owns; null is allowed.
void meta_info_free(MetaInfo* info);

// True when name and key are equal with A-Z and a-z taken as the same letters.
bool meta_name_equals(const char* name, const char* key);

// For tests: the number of bytes each later read asks for, clamped to 1..kMetaReadSize; 0
// restores the default kMetaReadSize.
inline constexpr size_t kMetaReadSize = 65536;
void meta_scan_set_read_size(size_t bytes);
