#include "trip/directions/Maneuver.h"

Maneuver* Maneuver::Init() {
    // Every field, the access distance included: maneuvers that the truck pass never walks (local
    // stretches, loaded ones) must not carry a stale value into the access pass.
    *this = Maneuver();
    return this;
}

bool Maneuver::IsRampOrRoundabout() const {
    return roadClass == kRampClass || IsRoundaboutForm(linkForm);
}

void Maneuver::ShrinkLinks() {
    if (links.Capacity() == links.Count()) return;
    links.SetCapacity(links.Count());
}
