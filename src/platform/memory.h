// What the machine offers in memory, for limits that must fit in it, and how
// this process takes its own.
#pragma once

#include <cstdint>

namespace plinka::platform {

// Bytes of physical memory; 0 when the system does not say.
uint64_t physicalMemoryBytes();

// Keeps the C library to a few memory arenas. Left to itself it opens a new
// arena whenever threads want memory at the same moment, up to eight per
// processor, and never closes one; a player's threads come and go all day
// (each song's streaming threads, list commands, loaders), so the arenas,
// their mappings and the free memory each holds on to only ever grow in
// number. Its few busy threads are served well by two. Called once at start
// (again is harmless); arenas made before stay.
void limitMemoryArenas();

}  // namespace plinka::platform
