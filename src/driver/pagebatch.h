// PageBatch: many pages written one after another, made durable together, then put in place.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "driver/pagefile.h"

namespace brindlemap {

// A tree run writes a page into each directory. Made durable one at a time, each page waits on
// its own fsync and its directory's; a batch writes all its pages into their temporary files
// first, makes them durable together (fsync on several threads, which the file system commits
// in common), then puts each in place (backup, rename) in the order added, then makes each
// directory durable once. Every output holds its previous or its new page, whole, at every
// moment, and its backup the previous or the new backup, as with a single page file.
//
// Calling sequence, for each page:
//   std::unique_ptr<PageFile> page = ...; page->open(...); write into page->stream();
//   failures += batch.add(std::move(page));
// then failures += batch.flush() once the last page is added. Pages never flushed are abandoned
// by the destructor (their temporary files removed).
class PageBatch {
 public:
  // consent as for PageFile::commit; jobs: threads for the fsyncs.
  PageBatch(bool consent, int jobs);
  PageBatch(const PageBatch&) = delete;
  PageBatch& operator=(const PageBatch&) = delete;

  // Takes a written page (open() succeeded) and finishes it; flushes when the batch is full.
  // Returns how many pages failed (each reported): this one if it could not be finished, and
  // those of the flush it started.
  int add(std::unique_ptr<PageFile> page);
  // Makes the pages durable and puts them in place. Returns how many failed (each reported).
  int flush();

  // Pages held at once: each keeps its temporary file open (and locked) until it is in place.
  size_t capacity() const { return capacity_; }

 private:
  bool consent_;
  int jobs_;
  size_t capacity_;
  std::vector<std::unique_ptr<PageFile>> pages_;
};

}  // namespace brindlemap
