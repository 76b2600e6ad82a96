// The read cache's writing: a file made piece by piece, sections as folders are done, the
// table and the trailer last.
#include "collect/readcache.h"

#include <algorithm>
#include <utility>

#include "collect/readcache_internal.h"

namespace brindlemap {

using namespace readcache;

CacheWriter::CacheWriter(uint64_t fingerprint, bool bodies)
    : fingerprint_(fingerprint), bodies_(bodies), pending_(frontbytes()) {
  offset_ = pending_.size();
}

namespace {

// The section of entries (a vector or a FileList), with how many it holds.
template <typename Entries>
std::string encodeall(const Entries& entries, bool bodies, uint64_t& count) {
  std::string out;
  count = 0;
  for (const FileEntry& e : entries) {
    if (!kept(e)) continue;
    encodeentry(out, e, bodies);
    ++count;
  }
  return out;
}

}  // namespace

std::string CacheWriter::encode(const std::vector<FileEntry>& entries, uint64_t& count) const {
  return encodeall(entries, bodies_, count);
}

std::string CacheWriter::encode(const FileList& list, uint64_t& count) const {
  return encodeall(list, bodies_, count);
}

void CacheWriter::put(const std::string& dir, const std::vector<FileEntry>& entries,
                      const CacheFolder& record) {
  uint64_t count = 0;
  const std::string bytes = encode(entries, count);
  add(dir, bytes, count, record);
}

void CacheWriter::put(const std::string& dir, const FileList& list, const CacheFolder& record) {
  uint64_t count = 0;
  const std::string bytes = encode(list, count);
  add(dir, bytes, count, record);
}

bool CacheWriter::copy(const std::string& dir, const ReadCache& old, const CacheFolder* record) {
  std::string_view bytes;
  uint64_t count = 0;
  const CacheFolder* stored = old.folder(dir);
  if (stored == nullptr || !old.section(dir, bytes, count)) return false;
  add(dir, bytes, count, record != nullptr ? *record : *stored);
  return true;
}

void CacheWriter::add(const std::string& dir, std::string_view bytes, uint64_t count,
                          const CacheFolder& record) {
  Row row;
  row.path = dir;
  row.record = record;
  row.offset = offset_;
  row.size = bytes.size();
  row.count = count;
  row.checksum = sectionsum(dir, bytes, count);
  pending_.append(bytes);
  offset_ += bytes.size();
  entries_ += count;
  table_.push_back(std::move(row));
}

void CacheWriter::finish(struct timespec written) {
  // In path order, so that the same folders always give the same table.
  std::sort(table_.begin(), table_.end(),
            [](const Row& a, const Row& b) { return a.path < b.path; });
  std::string table;
  for (const Row& row : table_) {
    putvarint(table, row.path.size());
    table.append(row.path);
    putvarint(table, row.offset);
    putvarint(table, row.size);
    putvarint(table, row.count);
    std::string word;
    putu64(word, row.checksum);
    putvarint(table, 8);
    table.append(word);
    word.clear();
    putu64(word, row.record.inputs);
    putvarint(table, 8);
    table.append(word);
    puttime(table, row.record.tick);
    putkey(table, row.record.page);
    putkey(table, row.record.dir);
    puttime(table, row.record.listtick);
    putvarint(table, row.record.listing.size());
    table.append(row.record.listing);
  }
  std::string trailer(kTail, sizeof kTail);
  putu64(trailer, fingerprint_);
  putu64(trailer, static_cast<uint64_t>(static_cast<int64_t>(written.tv_sec)));
  putu64(trailer, static_cast<uint64_t>(written.tv_nsec) | (uint64_t{table_.size()} << 32));
  putu64(trailer, entries_);
  putu64(trailer, offset_);
  putu64(trailer, table.size());
  putu64(trailer, cachedigest(table, cachedigest(trailer)));
  pending_.append(table);
  pending_.append(trailer);
  offset_ += table.size() + trailer.size();
}

std::string CacheWriter::take() {
  std::string out;
  out.swap(pending_);
  return out;
}

}  // namespace brindlemap
