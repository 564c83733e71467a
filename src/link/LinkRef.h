// A reference to one road link, shared by the link queries (the same road on other levels) and the
// route engine (the links of a route, avoided and favoured roads). A plain value; no locks, no failure.
#pragma once

#include <cstdint>
#include <type_traits>

// One road link. The defaults of a list are {-1, 8191, 1, 0, 0}.
struct LinkRef {
    static constexpr int32_t kNoGrid = -1;
    static constexpr uint16_t kNoLink = 8191;

    int32_t gridId;
    uint16_t link;
    uint8_t flag;   // 1 as made from a route; maneuver lists keep the forward flag here
    int32_t valueA; // 0 in every reference made from a route; the mean squared deviation of an equivalent
    int32_t valueB; // the largest squared deviation of an equivalent
};
static_assert(std::is_trivially_copyable_v<LinkRef>, "link references are copied as plain data");
