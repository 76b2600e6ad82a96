// Parallel formatting: the parts of a page formatted on several threads and written in order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

namespace brindlemap {

// Formats items [begin, end) to out; called on any of the threads, for ranges that never
// overlap, so it may touch nothing that another range's call changes.
using RangeFormatter = std::function<void(size_t begin, size_t end, FILE* out)>;

// Writes what format makes of the items 0..count-1 to page, in that order, the same bytes as
// format(0, count, page). With jobs > 1 and enough items, the items are cut into runs that up
// to jobs threads (the caller's among them) format into memory, while the caller writes each
// finished run to page as soon as the runs before it are written: the page goes out in large
// blocks while the rest is still being formatted. Memory that runs out on any thread throws
// std::bad_alloc on the calling thread once the others have stopped; nothing more is written.
void writeranges(size_t count, int jobs, const RangeFormatter& format, FILE* page);

}  // namespace brindlemap
