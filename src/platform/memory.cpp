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

void returnFreeMemory() { malloc_trim(0); }

}  // namespace plinka::platform
