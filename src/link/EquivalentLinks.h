// The same road on the other levels and layers: avoided and favoured roads, the turn view and traffic
// carry a choice made on one level of detail over to the others through these. A link of another level
// is the same road when it has the same road class, lies along it (mean and largest squared deviation
// of the more detailed geometry from the other within bounds) and can be driven the same way.
//
// Lists are CDynArray<LinkRef> (the route engine's LinkRefList is one). Every answer entry carries the
// mean and the largest squared deviation (micro-degrees squared) in valueA and valueB, and in flag the
// caller's direction byte when the equivalent runs the same way as the link, its opposite otherwise.
//
// No state and no locks of their own: any thread may ask. A grid without data or a link beyond its
// Link Base rows finds nothing; an entry an array cannot take is dropped.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "link/LinkRef.h"
#include "link/NearestLink.h"

namespace EquivalentLinks {
// Level limits callers pass: kLevel0 keeps the first answer; kUpToLevel2 searches again from the
// links of level 1 or 2 the first answer holds.
constexpr uint32_t kLevel0 = 0;
constexpr uint32_t kUpToLevel2 = 0x80000000;
// Every level and layer.
constexpr uint32_t kAllLevels = 0xF0000000;
// Modes of Link_FindNearbySameClassLinks: the one level prefix given, or every prefix up to it.
constexpr int kModeOneLevel = 0;
constexpr int kModeUpToLevel = 1;
} // namespace EquivalentLinks

// The equivalents of one link (the link itself among them), into out (emptied first). levelLimit: when
// the answer reaches a coarser level than the link's, the equivalents are searched again from the links
// of the level min(levelLimit, coarsest answered grid id), so that a road cut into pieces at the
// link's level is found whole. The answer's count.
uint32_t Link_GetEquivalentLinks(uint32_t gridId, uint16_t link, CDynArray<LinkRef>& out, uint32_t levelLimit,
                                 const NearestLinkSources& sources = {});
// The same for a list of links (each entry's flag is its direction byte).
uint32_t Link_GetEquivalentLinkList(const CDynArray<LinkRef>& in, CDynArray<LinkRef>& out,
                                    uint32_t levelLimit, const NearestLinkSources& sources = {});

// Candidates for the equivalence test: the links of the input links' road classes, on the level
// prefixes the mode selects (0, 0x40000000, 0x50000000, ... 0xD0000000), whose geometry meets the box
// around an input link. Appended to out, which is then sorted by grid id, link and flag without
// repeats. The count.
uint32_t Link_FindNearbySameClassLinks(const CDynArray<LinkRef>& in, CDynArray<LinkRef>& out, int mode,
                                       uint32_t levelLimit, const NearestLinkSources& sources = {});

// Appends to out those candidates, of other level prefixes than the link's (or the link itself), that
// are the same road as (gridId, link), each once by grid id and link. The count.
uint32_t Link_MatchEquivalents(uint32_t gridId, uint16_t link, uint8_t direction,
                               const CDynArray<LinkRef>& candidates, CDynArray<LinkRef>& out,
                               const NearestLinkSources& sources = {});
