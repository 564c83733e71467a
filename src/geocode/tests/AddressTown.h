// Testburg of the street type-ahead's tests, for the whole-address and step-by-step searches: with a
// namesake in Oregon, Sharon sharing its postcode, and Otherton by a lane without a postcode.
#pragma once

#include "geocode/tests/StreetTown.h"

namespace addresstown {

constexpr uint16_t kOregon = 38;

// Testburg is in King county here.
struct World {
    streettown::Town town;
    World() {
        RoadNetwork& n = town.network;
        n.places[0].county = {RoadName("King", 2)};
        RoadPlace oregon = n.places[0];
        oregon.point = streettown::Deg(-122.60, 45.50);
        oregon.state = kOregon;
        oregon.county = {RoadName("Multnomah", 2)};
        oregon.postcodes = {"97201"};
        oregon.areas.clear();
        RoadPlace sharon = oregon;
        sharon.names = {RoadName("Sharon", 2)};
        sharon.point = streettown::Deg(-122.0, 47.9);
        sharon.state = streettown::kWashington;
        sharon.county.clear();
        sharon.postcodes = {"98101"};
        sharon.sizeClass = 1;
        RoadPlace otherton = sharon;
        otherton.names = {RoadName("Otherton", 2)};
        otherton.point = streettown::Deg(-122.40, 47.5001);
        otherton.postcodes = {"98102"};
        n.places.insert(n.places.end(), {oregon, sharon, otherton});
        RoadLinkSpec lane;
        lane.from = n.AddNode(streettown::Deg(-122.40, 47.50));
        lane.to = n.AddNode(streettown::Deg(-122.399, 47.50));
        lane.country = streettown::kUsa;
        lane.jurisdiction = streettown::kWashington;
        lane.names = {RoadName("Quiet Lane", 2)};
        n.AddLink(lane);
        n.regions.states.push_back({kOregon, "Oregon", "OR", streettown::kUsa});
    }
};

} // namespace addresstown
