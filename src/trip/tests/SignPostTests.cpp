// Sign posts read into maneuvers from links declared with their signs, written by the map-set writer and
// read back through the grid data manager: which links give signs, the sign on a later link of a ramp,
// and the roundabout that keeps its name.
#include <gtest/gtest.h>

#include "DirectionsFixture.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

using namespace directionstest;

namespace {

// The two-way link and the exit 0 link get this class too, so class is not what tells them apart
// from the ramp.
constexpr uint8_t kRampClass = 7;

// Each test gets a freshly installed network. Every signed link except the exit 0 one carries the
// same exit 12 sign, so a missing sign in a test comes from how the link is read and not from its
// data.
class SignPostTest : public DirectionsTest {
protected:
    void SetUp() override {
        RoadNetwork network;
        std::vector<uint32_t> nodes;
        for (int32_t i = 0; i < 6; ++i)
            nodes.push_back(network.AddNode(i * 3000, 0));
        // The roundabout gets two nodes of its own and touches none of the links in the chain.
        const uint32_t n6 = network.AddNode(0, 3000);
        const uint32_t n7 = network.AddNode(3000, 3000);

        // The order of the two texts matters: the first is expected in signText1 and the second in
        // signText2.
        RoadSignPost exit12;
        exit12.exitNumber = 12;
        exit12.texts.push_back({1, 0, "Northfield"});
        exit12.texts.push_back({1, 0, "Eastbrook"});

        // A ramp of three one-way links, only the third with a sign.
        for (int32_t i = 0; i < 3; ++i) {
            RoadLinkSpec spec;
            spec.from = nodes[i];
            spec.to = nodes[i + 1];
            spec.roadClass = kRampClass;
            spec.form = RoadForm::kRamp;
            spec.direction = RoadDirection::kForward;
            spec.names.push_back(RoadName("Ramp Road"));
            // A maneuver made from the first link therefore starts unsigned, and the sign can
            // reach it only through a later ReadSignPost.
            if (i == 2) spec.signPost = exit12;
            m_ramp[i] = network.AddLink(spec);
        }
        // A ramp link whose exit is numbered 0, which only region 4 numbers so.
        RoadLinkSpec zero;
        zero.from = nodes[4];
        zero.to = nodes[5];
        zero.roadClass = kRampClass;
        zero.direction = RoadDirection::kForward;
        zero.signPost.exitNumber = 0;
        m_zero = network.AddLink(zero);
        // A two-way link with a sign row.
        RoadLinkSpec twoWay;
        // The direction is left at the default of the spec, which the test needs to mean both
        // ways.
        twoWay.from = nodes[3];
        twoWay.to = nodes[4];
        twoWay.roadClass = kRampClass;
        twoWay.signPost = exit12;
        m_twoWay = network.AddLink(twoWay);
        // A one-way roundabout link with a sign.
        RoadLinkSpec ring;
        ring.from = n6;
        ring.to = n7;
        ring.roadClass = 4;
        ring.form = RoadForm::kRoundabout;
        ring.direction = RoadDirection::kForward;
        ring.names.push_back(RoadName("Circle Place"));
        ring.signPost = exit12;
        m_ring = network.AddLink(ring);
        // Installed last, once every link is declared, because the tests find their links through
        // DeclaredLink.
        Install(network);
    }

    // Turns the declared link into its grid id and link number and makes a maneuver from them. The
    // caller owns the result and ends it with HeapDelete.
    Maneuver* Make(uint32_t declared, uint8_t roadClass, uint8_t linkForm) {
        const MapSetLinkRef r = DeclaredLink(declared);
        return m_list.MakeManeuver(0, 0, false, "", 0, 0, 0, roadClass, linkForm, 0, nullptr, r.gridId, r.link);
    }

    uint32_t m_ramp[3] = {};
    uint32_t m_twoWay = 0;
    uint32_t m_ring = 0;
    uint32_t m_zero = 0;
    ManeuverList m_list{nullptr};
};

// A substring is enough here, so the tests do not depend on how the rest of the exit text is
// worded.
bool Contains(const char16_t* text, const std::u16string& part) {
    return std::u16string(text).find(part) != std::u16string::npos;
}

} // namespace

TEST_F(SignPostTest, TheSignOnTheThirdLinkOfARampNamesTheManeuver) {
    Maneuver* m = Make(m_ramp[0], kRampClass, 0);
    ASSERT_NE(m, nullptr);
    // An exit number of -1 means that no sign has been taken.
    EXPECT_EQ(m->signPost.exitNumber, -1) << "the first link has no sign";
    EXPECT_EQ(Text(m->name), u"Ramp Road");
    // The links are read in driving order. The second has no sign and the third brings exit 12, as
    // a caller would meet them while following the ramp.
    for (int i = 1; i < 3; ++i) {
        const MapSetLinkRef r = DeclaredLink(m_ramp[i]);
        m->ReadSignPost(m_list, r.gridId, r.link, 0);
    }
    EXPECT_EQ(m->signPost.exitNumber, 12);
    EXPECT_EQ(Text(m->signText1), u"Northfield");
    EXPECT_EQ(Text(m->signText2), u"Eastbrook");
    EXPECT_TRUE(Contains(m->name, u"12")) << "the composed exit text";
    EXPECT_TRUE(Contains(m->name, u"Northfield"));
    HeapDelete(m);
}

TEST_F(SignPostTest, ATwoWayLinkGivesNoSign) {
    Maneuver* m = Make(m_ramp[0], kRampClass, 0);
    ASSERT_NE(m, nullptr);
    const MapSetLinkRef r = DeclaredLink(m_twoWay);
    // This link carries the same exit 12 sign as the ramp, so the -1 below shows that the sign was
    // passed over.
    m->ReadSignPost(m_list, r.gridId, r.link, 0);
    EXPECT_EQ(m->signPost.exitNumber, -1);
    EXPECT_EQ(m->signText1[0], 0);
    EXPECT_EQ(Text(m->name), u"Ramp Road");
    HeapDelete(m);
}

TEST_F(SignPostTest, ARoundaboutKeepsItsNameButTakesTheSign) {
    // The sign is taken while the maneuver is made, with no ReadSignPost call. On the ramp the
    // name turns into the exit text, while here it must remain the street name.
    Maneuver* m = Make(m_ring, 4, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->signPost.exitNumber, 12);
    EXPECT_EQ(Text(m->signText1), u"Northfield");
    EXPECT_EQ(Text(m->name), u"Circle Place");
    HeapDelete(m);
}

TEST_F(SignPostTest, ExitZeroCountsOnlyInRegionFour) {
    region::RegionTables* tables = GetRegionTables();
    ASSERT_NE(tables, nullptr);
    // The loop changes the region in the shared tables, so the present one is kept and put back at
    // the end.
    const int32_t region = tables->currentRegion.load();
    const MapSetLinkRef r = DeclaredLink(m_zero);
    for (const auto& [number, taken] : {std::pair{4, true}, std::pair{1, false}}) {
        SCOPED_TRACE(number);
        // The region is set before the sign is read, since it decides whether 0 is an exit number.
        // In region 4 the result is 0, in region 1 it stays -1.
        tables->currentRegion.store(number);
        // A new maneuver for each region, so that the 0 taken in region 4 cannot carry over into
        // the check for region 1.
        Maneuver* m = Make(m_ramp[0], kRampClass, 0);
        ASSERT_NE(m, nullptr);
        m->ReadSignPost(m_list, r.gridId, r.link, 0);
        EXPECT_EQ(m->signPost.exitNumber, taken ? 0 : -1);
        HeapDelete(m);
    }
    tables->currentRegion.store(region);
}
