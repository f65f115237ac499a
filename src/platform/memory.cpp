#include "platform/memory.h"

#include <malloc.h>
#include <unistd.h>

namespace plinka::platform {

uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0)
    return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

namespace {

// The allocator's own starting size for blocks of their own; naming it
// keeps it from rising.
constexpr int kLargeBlockBytes = 128 * 1024;

// The main arena and one more.
constexpr int kMemoryArenas = 2;

}  // namespace

void returnFreeMemory() { malloc_trim(0); }

void returnLargeBlocksAtOnce() { mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); }

void limitMemoryArenas() { mallopt(M_ARENA_MAX, kMemoryArenas); }

}  // namespace plinka::platform
