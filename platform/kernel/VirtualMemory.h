// Address space in the way the program heap expects it from the handheld: regions are reserved, then
// committed and decommitted in pieces, then released. Every region lies inside one arena reserved at
// start-up, so "is this block the program heap's" is answered by "does it lie inside the arena".
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t kPageSize = 4096;
// Granularity of reservations, as on the handheld.
constexpr size_t kReserveGranularity = 64 * 1024;
// Address space set aside for the arena. Only reserved, never backed until committed.
constexpr size_t kArenaBytes = size_t(16) << 30;

// Reserves size bytes (rounded up to the granularity) inside the arena; null when the arena is full
// or the fault hook refuses. The arena itself is reserved on first use.
void* VirtualReserve(size_t size);
// Makes [address, address + size) readable and writable (whole pages); false on failure.
bool VirtualCommit(void* address, size_t size);
// Gives the pages' memory back to the system at once; they read as zero when committed again. Only
// their memory goes: a page once committed stays readable and writable until its region is released,
// so neither call changes the mapping after the first commit (a stale pointer into a decommitted page
// reads zeros instead of faulting).
bool VirtualDecommit(void* address, size_t size);
// Returns a whole region obtained from VirtualReserve to the arena.
bool VirtualRelease(void* address);

bool ArenaContains(const void* address);
// Bytes reserved at present, and bytes committed (each page once, however often it was committed).
size_t ArenaReservedBytes();
size_t ArenaCommittedBytes();

// Test hook: when set, called before each reserve and commit with the size asked; answering false
// makes that call fail as if memory had run out.
using VirtualFaultHook = bool (*)(size_t size);
void SetVirtualFaultHook(VirtualFaultHook hook);

} // namespace platform
