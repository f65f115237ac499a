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

// The main arena and one more.
constexpr int kMemoryArenas = 2;

void limitMemoryArenas() { mallopt(M_ARENA_MAX, kMemoryArenas); }

}  // namespace plinka::platform
