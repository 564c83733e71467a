// Lindenweg, a street of four links in one town (both sides numbered, two postcodes, one side range
// stated downwards, one link whose range is a single number) crossed by Birch Street, Cedar Street and
// an unnamed road, going on past the town's postcodes towards Ostdorf; and the fixture that installs it
// and chooses the street as the search session does, for the street detail engine and its list sources.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/StreetDetail.h"
#include "geocode/tests/GeoTestText.h"
#include "geocode/tests/StreetTown.h"

namespace lindenweg {


using streettown::Deg;

constexpr double kLon = -122.33;
constexpr double kLat = 47.606;
constexpr double kStep = 0.001;

struct Lindenweg {
    RoadNetwork network;
    Lindenweg() {
        uint32_t nodes[6];
        for (int i = 0; i < 6; ++i)
            nodes[i] = network.AddNode(Deg(kLon + kStep * i, kLat));
        struct Side {
            int32_t leftFrom, leftTo, rightFrom, rightTo;
            const char* postcode;
        };
        // The right side of the second link is stated downwards; the fourth link holds the one number 33.
        const Side sides[] = {{1, 9, 2, 10, "98101"},
                              {11, 19, 20, 12, "98101"},
                              {21, 25, 27, 31, "98102"},
                              {33, 33, 0, 0, "98102"},
                              {41, 45, 0, 0, "55555"}};
        for (int i = 0; i < 5; ++i) {
            RoadLinkSpec l;
            l.from = nodes[i];
            l.to = nodes[i + 1];
            l.country = streettown::kUsa;
            l.jurisdiction = streettown::kWashington;
            l.names = {RoadName("Lindenweg", 2)};
            l.address.side1From = sides[i].leftFrom;
            l.address.side1To = sides[i].leftTo;
            l.address.side2From = sides[i].rightFrom;
            l.address.side2To = sides[i].rightTo;
            l.address.side1Postcode = sides[i].postcode;
            l.address.side2Postcode = sides[i].postcode;
            network.AddLink(l);
        }
        // Crossings at the second, third and fourth node, running north.
        const char* crossings[] = {"Birch Street", nullptr, "Cedar Street"};
        for (int i = 0; i < 3; ++i) {
            RoadLinkSpec c;
            c.from = nodes[i + 1];
            c.to = network.AddNode(Deg(kLon + kStep * (i + 1), kLat + kStep));
            c.country = streettown::kUsa;
            c.jurisdiction = streettown::kWashington;
            if (crossings[i]) c.names = {RoadName(crossings[i], 2)};
            c.address.side1Postcode = i == 0 ? "98101" : "98102";
            network.AddLink(c);
        }
        RoadPlace town;
        town.names = {RoadName("Lindau", 2)};
        town.point = Deg(kLon, kLat);
        town.sizeClass = 3;
        town.country = streettown::kUsa;
        town.state = streettown::kWashington;
        town.postcodes = {"98101", "98102"};
        town.areas = {1};
        RoadPlace east;
        east.names = {RoadName("Ostdorf", 2)};
        east.point = Deg(kLon + kStep * 4.5, kLat);
        east.sizeClass = 1;
        east.country = streettown::kUsa;
        east.state = streettown::kWashington;
        network.places = {town, east};
        RoadAdminArea area;
        area.id = 1;
        area.name = "Lindau";
        for (uint32_t link = 0; link < network.LinkCount(); ++link)
            area.links.push_back(link);
        network.adminAreas = {area};
        network.regions.regions = {{4, "North America", "NA", true, true}};
        network.regions.countries = {
            {streettown::kUsa, "United States", "USA", "US", "US", "US", "NA", 840, 'R', true}};
        network.regions.states = {{streettown::kWashington, "Washington", "WA", streettown::kUsa}};
    }
};

using geotest::Utf8;

// The street a type-ahead job of the place lists first for the text, as the search session gets it.
inline bool ChooseStreet(const char* place, const char* text, const GeoPlaceSources& sources, StreetChoice* choice) {
    StopRecord q;
    if (StreetSearch::FindPlaceStop(place, sources, &q) != 1) return false;
    StreetSearchJob* job = HeapNew<StreetSearchJob>(q, false, sources);
    job->Prepare();
    job->Search(text);
    bool ok = false;
    for (uint32_t i = 0; i < job->results.Count() && !ok; ++i) {
        const StreetResultEntry* entry = job->results.GetAt(i);
        if (entry->match < 0) continue;
        StreetResultItem item(CWideString(), 0, false, *entry);
        ok = job->GetChoice(&item, choice) == 1;
    }
    HeapDelete(job);
    return ok;
}

class StreetDetailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_street = new Lindenweg;
        s_build = new MapSetBuild;
        ASSERT_EQ(BuildMapSetGrids(s_street->network, streettown::GeoBuildOptions(), s_build), MapSetBuildResult::kOk);
    }
    static void TearDownTestSuite() {
        delete s_build;
        delete s_street;
    }
    void SetUp() override {
        ASSERT_TRUE(m_installed.Install(*s_build));
        std::filesystem::create_directories(m_installed.set.Root() + "/NA/save");
        GetConfigStore()->SetInt("user\\User Settings", "MaxTypeAhead", 50);
        StreetSearchJob::DropCached();
        ASSERT_TRUE(ChooseStreet("Lindau", "Linden", m_installed.sources, &m_choice));
        // The street restricted to the town's postcodes: the part beyond them lies outside the place.
        m_choice.postcodes.SetCount(0);
        for (const char* code : {"98101", "98102"}) {
            PostcodeText text{};
            std::memcpy(text.text, code, 5);
            m_choice.postcodes.Append(text);
        }
    }
    void TearDown() override { StreetSearchJob::DropCached(); }

    std::unique_ptr<StreetDetail> Detail(int32_t mode) const {
        return std::make_unique<StreetDetail>(m_choice, mode, m_installed.sources);
    }
    static std::vector<std::string> Texts(const StreetDetail& d) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < d.RowCount(); ++i) {
            std::string t;
            d.MakeStop(i, &t, nullptr);
            out.push_back(t);
        }
        return out;
    }
    static std::string Joined(const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& t : v)
            s += "[" + t + "] ";
        return s;
    }

    static inline Lindenweg* s_street = nullptr;
    static inline MapSetBuild* s_build = nullptr;
    streettown::InstalledSources m_installed;
    StreetChoice m_choice;
};

} // namespace lindenweg
