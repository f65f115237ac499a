// What the machine offers in memory, for limits that must fit in it; how
// this process takes its own, and hands back what it no longer uses.
#pragma once

#include <cstdint>

namespace plinka::platform {

// Bytes of physical memory; 0 when the system does not say.
uint64_t physicalMemoryBytes();

// Hands back to the system the free memory the allocator keeps for later,
// of every thread's pool, in the middle of the heap as well as at its end:
// after a large structure (an index of every song) has been freed, which
// would otherwise stay counted against this process for the rest of the run.
void returnFreeMemory();

// From now on every large block (from a few hundred kilobytes: an index of
// every song, a table's per-slot bookkeeping) is taken from the system on
// its own and given back the moment it is freed. Left alone, the allocator
// raises that size after the first such block is freed and keeps later ones
// in its heap, where a freed one stays counted against the process. For a
// program's start, before its threads.
void returnLargeBlocksAtOnce();

// Keeps the C library to a few memory arenas. Left to itself it opens a new
// arena whenever threads want memory at the same moment, up to eight per
// processor, and never closes one; a player's threads come and go all day
// (each song's streaming threads, list commands, loaders), so the arenas,
// their mappings and the free memory each holds on to only ever grow in
// number. Its few busy threads are served well by two. Called once at start
// (again is harmless); arenas made before stay.
void limitMemoryArenas();

}  // namespace plinka::platform
