// Making maneuvers: names, route number texts, phonemes and signs of a stretch's first link.
#include "dqorutil/CHeap.h"
#include "trip/directions/ManeuverList.h"

Maneuver* ManeuverList::MakeManeuver(uint32_t reasons, uint8_t direction, bool, const char*, int32_t country,
                                     int32_t state, uint8_t toll, uint8_t roadClass, uint8_t linkForm,
                                     uint32_t routeNumber, const char*, uint32_t, uint16_t,
                                     const ManeuverExtra&) const {
    Maneuver* m = HeapNew<Maneuver>();
    if (m == nullptr) return nullptr;
    m->reasons = reasons;
    m->direction = direction;
    m->country = country;
    m->state = state;
    m->toll = toll;
    m->roadClass = roadClass;
    m->linkForm = linkForm;
    m->routeNumber = routeNumber;
    return m;
}

NameInfoRecord NoRoadIdentity() {
    NameInfoRecord r{};
    r.name = NameInfoRecord::kGlobalReference;
    r.phoneme = NameInfoRecord::kGlobalReference;
    return r;
}

int GetRoadIdentity(NameInfoRecord& out, uint32_t, uint16_t) {
    out = NoRoadIdentity();
    return 0;
}

void GetRoadNamePhoneme(uint32_t, uint16_t, char*, int32_t) {}

void SortRouteNumbers(int32_t&, uint32_t[3], char[3][kRouteTextBytes]) {}

void Maneuver::ReadSignPost(const ManeuverList&, uint32_t, uint16_t, uint8_t) {}

void ManeuverList::AccumulateTotals(uint32_t) {}
