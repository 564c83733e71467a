// Testburg, the small town of the street type-ahead's tests, stated for the map-set writer.
#pragma once

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include <memory>

#include "dqorutil/EncodingConversion.h"
#include "geocode/GeoModule.h"
#include "geocode/address/PlaceText.h"
#include "link/LinkListCache.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/RoadNetwork.h"

namespace streettown {

constexpr uint8_t kUsa = 224;
constexpr uint16_t kWashington = 48;

inline GeoPoint Deg(double lon, double lat) {
    return {int32_t(std::lround(lon * 1e6)), int32_t(std::lround(lat * 1e6))};
}

inline void SetWide(char16_t* out, int32_t units, const char* text) {
    NarrowToWide(text, -1, out, units);
}

// Testburg: streets of one grid cell, most of them with the town's postcode 98101, two beyond it
// (99999), route-only links 5, 50, 505 and 7, a prefix word, a street type written after names and
// one written before them.
struct Town {
    static constexpr double kLon = -122.33;
    static constexpr double kLat = 47.606;
    static constexpr double kStep = 0.0004; // between the links' starts, about 30 m

    RoadNetwork network;
    uint32_t north = 0, street = 0, avenue = 0, rue = 0;

    Town() {
        north = network.AddPrefix({"N", "North", 0});
        street = network.AddStreetType({"St", "Street", 0x02});
        avenue = network.AddStreetType({"Ave", "Avenue", 0x02});
        rue = network.AddStreetType({"R", "Rue", 0x01 | 0x08});
        struct Spec {
            const char* name;
            uint8_t prefix;
            uint16_t type;
            const char* route;
            const char* postcode;
        };
        const Spec specs[] = {
            {"Main", 0, uint16_t(street), nullptr, "98101"},
            {"Maple", 0, uint16_t(avenue), nullptr, "98101"},
            {"Market", 0, 0, nullptr, "98101"},
            {"Market", 0, 0, nullptr, "99999"},
            {"Elm", uint8_t(north), 0, nullptr, "98101"},
            {"Outer", 0, 0, nullptr, "99999"},
            {"Rivoli", 0, uint16_t(rue), nullptr, "98101"},
            {"Upper Market", 0, 0, nullptr, "98101"},
            {nullptr, 0, 0, "5", "98101"},
            {nullptr, 0, 0, "50", "98101"},
            {nullptr, 0, 0, "505", "98101"},
            {nullptr, 0, 0, "7", "98101"},
            {"Zero", 0, 0, nullptr, "123"},
            {"Twelve", 0, 0, nullptr, "12"},
            {"Oak", 0, 0, nullptr, "98101"},
        };
        uint32_t i = 0;
        for (const Spec& s : specs) {
            const GeoPoint a = Deg(kLon + kStep * i, kLat), b = Deg(kLon + kStep * i, kLat + kStep);
            RoadLinkSpec l;
            l.from = network.AddNode(a);
            l.to = network.AddNode(b);
            l.country = kUsa;
            l.jurisdiction = kWashington;
            if (s.name) {
                RoadName n(s.name, 2);
                n.prefix = s.prefix;
                n.streetType = s.type;
                l.names = {n};
            }
            if (s.route) l.routeNumbers = {RoadRouteNumber::FromText(s.route)};
            l.address.side1Postcode = s.postcode;
            l.address.side1From = 1;
            l.address.side1To = 9;
            network.AddLink(l);
            ++i;
        }
        // Far Road: about 1.1 km north, beyond the reach of a position on Main Street.
        RoadLinkSpec far;
        far.from = network.AddNode(Deg(kLon, kLat + 0.01));
        far.to = network.AddNode(Deg(kLon + 0.001, kLat + 0.01));
        far.country = kUsa;
        far.jurisdiction = kWashington;
        far.names = {RoadName("Far Road", 2)};
        far.address.side1Postcode = "98101";
        network.AddLink(far);

        RoadPlace town;
        town.names = {RoadName("Testburg", 2)};
        town.point = Deg(kLon, kLat);
        town.sizeClass = 3;
        town.country = kUsa;
        town.state = kWashington;
        town.postcodes = {"98101"};
        town.areas = {1};
        network.places = {town};
        RoadAdminArea area;
        area.id = 1;
        area.name = "Testburg";
        for (uint32_t link = 0; link < network.LinkCount(); ++link)
            area.links.push_back(link);
        network.adminAreas = {area};
        network.regions.regions = {{4, "North America", "NA", true, true}};
        network.regions.countries = {{kUsa, "United States", "USA", "US", "US", "US", "NA", 840, 'R', true}};
        network.regions.states = {{kWashington, "Washington", "WA", kUsa}};
    }
};

// The map-set writer's options for sets the geocoder reads: city names and postcodes as the Geo
// module's sanitize flags expect them.
inline MapSetBuildOptions GeoBuildOptions() {
    MapSetBuildOptions options;
    options.cities = {Geo_SanitizeCities() != 0, Geo_SanitizeZips() != 0};
    return options;
}

// A built set installed, the region tables loaded from it, and the geocoder's sources over it with
// word lists of its own.
struct InstalledSources {
    testsupport::InstalledMapSet set;
    std::unique_ptr<LinkListCache> lists;
    GeoPlaceSources sources;

    ::testing::AssertionResult Install(const MapSetBuild& build) {
        if (set.Install(build) != MapSetResult::kOk) return ::testing::AssertionFailure() << "not installed";
        GetRegionTables()->Load(region::RegionSettings::FromConfigStore());
        lists = std::make_unique<LinkListCache>(&set.Registry());
        sources.registry = &set.Registry();
        sources.links = {&set.Indexes(), &set.Manager(), GetRegionTables()};
        sources.names.lists = lists.get();
        return ::testing::AssertionSuccess();
    }
};

} // namespace streettown
