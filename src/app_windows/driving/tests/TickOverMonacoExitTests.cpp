// (After the other suites: the imported set takes the process's settings store and device root.)
// Exit 56 "Monaco" of the A8 in the Monaco extract (monaco.osm.pbf of the shared test data;
// OpenStreetMap data (c) OpenStreetMap contributors, Open Database License 1.0), imported with its exit
// nodes and driven toward with real guidance: the driving screen's sign post shows "56" and "Monaco",
// and no lane strip, since the extract tags no lane connections there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DrivingFixture.h"
#include "StyledScreens.h"
#include "StyleSheetText.h"
#include "app_windows/driving/SignPosts.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GpsFix.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grid/GridIndex.h"
#include "grid/LinkSignPostRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/TurnView.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/LinkShape.h"
#include "testsupport/Gallery.h"
#include "trip/CTrip.h"
#include "trip/directions/TripDirections.h"
#include "trip/tests/MonacoFixture.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

constexpr int16_t kExit = 56;
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// The sign the drive found, for the screen's picture below.
JunctionLanes* g_sign = nullptr;
constexpr GpsQuality kGoodFix{kFix3D, 7, 1.5, 1.0, 1.2, {}};

class ExitMonacoTest : public routetest::MonacoLinkTest {
protected:
    void SetUp() override {
        routetest::MonacoLinkTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GuidanceModule::Instance().AddRef();
        m_referenced = true;
    }
    void TearDown() override {
        if (m_trip != nullptr) m_trip->ClearStops();
        if (m_referenced) GuidanceModule::Instance().Release();
        routetest::MonacoLinkTest::TearDown();
    }
    // The sign connection into the exit's ramp: the grid and link it stands on, the ramp's.
    static bool FindExit(int16_t number, uint32_t* grid, uint16_t* link, uint32_t* rampGrid,
                         uint16_t* rampLink) {
        CDynArray<uint32_t> grids;
        s_set->Indexes().ForLevel(0)->CollectGridIds(grids, 0);
        for (uint32_t g = 0; g < grids.Count(); ++g) {
            const GridRef ref = s_set->Grid(grids[g]);
            const SignPostConnectivityView rows(ref);
            for (int32_t i = 0; i <= rows.MaxIndex(); ++i) {
                const SignPostConnectivityRecord r = rows.Get(i);
                if (LinkSignPostView(s_set->Grid(r.targetGrid)).Get(r.targetLink).exitNumber != number)
                    continue;
                *grid = grids[g];
                *link = uint16_t(r.sourceLink);
                *rampGrid = r.targetGrid;
                *rampLink = r.targetLink;
                return true;
            }
        }
        return false;
    }
    CTrip* m_trip = nullptr;
    bool m_referenced = false;
};

TEST_F(ExitMonacoTest, TowardExit56TheSignPostShowsItsNumberAndMonacoWithoutLanes) {
    uint32_t grid = 0, rampGrid = 0;
    uint16_t link = 0, rampLink = 0;
    ASSERT_TRUE(FindExit(kExit, &grid, &link, &rampGrid, &rampLink)) << "no sign connection into exit 56";
    CDynArray<GeoPoint> road, ramp;
    ASSERT_GE(Link_GetPolyline(grid, link, road), 2);
    ASSERT_GE(Link_GetPolyline(rampGrid, rampLink, ramp), 2);
    // From the A8's link the sign stands on onto the ramp.
    GpsManager* gps = Guidance_GetGpsManager();
    ASSERT_NE(gps, nullptr);
    m_trip = gps->GetTrip();
    ASSERT_NE(m_trip, nullptr);
    const GeoPoint from = Polyline_PointAtFraction(road, 0.1);
    const GeoPoint to = Polyline_PointAtFraction(ramp, 0.8);
    // Stops placed on the two links themselves (a snap could take a neighbouring carriageway).
    auto stopOn = [](GeoPoint p, uint32_t g, uint16_t l, double share) {
        StopRecord r;
        ResetStopRecord(&r);
        r.Longitude = p.x;
        r.Latitude = p.y;
        r.Grid[0] = int32_t(g);
        r.Link[0] = int16_t(l);
        r.Distance[0] = 0;
        r.Percent[0] = int16_t(std::lround(share * 10000));
        r.Direction = 3;
        return r;
    };
    const StopRecord a = stopOn(from, grid, link, 0.1), b = stopOn(to, rampGrid, rampLink, 0.8);
    m_trip->ClearStops();
    m_trip->AppendStop(a);
    m_trip->AppendStop(b);
    ASSERT_EQ(m_trip->RunRoute(nullptr, false, false), 0);
    ASSERT_EQ(m_trip->BuildDirections(TripDirections::kGuidanceKind), 1);
    // Along the link toward the junction, one fix a step, until the turn view has the sign.
    GuidanceState* state = Guidance_GetState();
    TurnView* view = Guidance_GetTurnView();
    ASSERT_NE(state, nullptr);
    ASSERT_NE(view, nullptr);
    const JunctionLanes* sign = nullptr;
    for (double share = 0.15; share < 0.96 && sign == nullptr; share += 0.05) {
        const GeoPoint p = Polyline_PointAtFraction(road, share);
        const GeoPoint q = Polyline_PointAtFraction(road, std::min(share + 0.05, 1.0));
        const double course = GeoBearing(p, q, 0);
        state->AddPosition(p.y * 1e-6, p.x * 1e-6, 50.0, course, 10101, 100000, &kGoodFix, true, 0);
        view->UpdateSignPosts();
        for (uint32_t i = 0; i < view->signPosts.Count(); ++i)
            if (view->signPosts.GetAt(i)->onRoute != 0) sign = view->signPosts.GetAt(i);
    }
    ASSERT_NE(sign, nullptr) << view->signPosts.Count() << " signs";
    EXPECT_FALSE(view->UpdateLaneAssist(view->routeArrows, view->otherArrows, view->dividers))
        << "no lane connections in the extract";

    // What the driving screen's sign post shows of it.
    if (g_sign == nullptr) g_sign = HeapNew<JunctionLanes>();
    if (g_sign != nullptr) g_sign->CopyFrom(*sign);
    const CWideString exit = signposts::FormatExitText(*sign);
    const CWideString text = signposts::FormatSignText(*sign, signposts::kSignPostNames);
    EXPECT_EQ(std::u16string(exit.GetBuffer(), exit.GetLength()), u"56");
    EXPECT_NE(std::u16string(text.GetBuffer(), text.GetLength()).find(u"Monaco"), std::u16string::npos)
        << text.GetNarrowText();
}

// The driving screen with the sign the drive found: "56" and "Monaco" in the sign post, no lane strip,
// into the gallery (the project's GUI style sheet and the engine's image cache).
class ExitMonacoScreenTest : public uitest::DrawnRootTest {
protected:
    ExitMonacoScreenTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        Config_SetUserInt("User Settings", "DefaultMapView", 0);
        Config_SetUserInt("User Settings", "SaveView", 0);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        drivingtest::WriteGuiStyleSheet(m_dir);
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    ~ExitMonacoScreenTest() override {
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        SetDrivingEngines(nullptr);
    }
    drivingtest::FakeEngines engines;
    drivingtest::MapWidgetMaker maker;
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(ExitMonacoScreenTest, TheSignPostOfExit56DrawsWithoutALaneStrip) {
    if (g_sign == nullptr) GTEST_SKIP() << "the drive toward exit 56 found no sign";
    // Loose documents: after the real-guidance suite the packed ones are not found here.
    UseLooseFiles();
    WriteLoose("navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg"));
    WriteLoose("guimain", drivingtest::ReadSource("content/ui/guimain.cfg"));
    WriteLoose("styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg"));
    WriteLoose("guidata", drivingtest::ReadSource("content/ui/guidata.cfg"));
    WriteLoose("error", "[this]\n");
    Manager();
    ASSERT_NE(drivingtest::ReadSkinImages(), nullptr);
    QorWidget* dialog = drivingtest::ShowOnNewRoot(m_mgr, m_root, u"navdlg_2d");
    ASSERT_NE(dialog, nullptr);
    OwnedPtrArray<JunctionLanes> signs{1};
    signs.Append(g_sign);
    g_sign = nullptr;
    signposts::SignContext eu;
    QorWidget* group = dialog->FindChild(uitest::W(u"SignPost_Group"), true);
    ASSERT_TRUE(signposts::UpdateSignPostGroup(group, signs, eu));
    QorWidget* lanes = dialog->FindChild(uitest::W(u"LaneAssist_Group"), true);
    signposts::UpdateLaneAssistGroup(lanes, false, false);
    const CWideString exit = group->FindChild(uitest::W(u"ExitNum"), true)->Text();
    const CWideString text = group->FindChild(uitest::W(u"SignPost_Text"), true)->Text();
    EXPECT_EQ(std::u16string(exit.GetBuffer(), exit.GetLength()), u"56");
    EXPECT_NE(std::u16string(text.GetBuffer(), text.GetLength()).find(u"Monaco"), std::u16string::npos);
    EXPECT_FALSE(lanes->TestState(WidgetState::kVisible, true)) << "no lane strip";
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("driving_signpost_monaco_exit56_800x480.png", Pixels(), kScreenW,
                                    kScreenH);
    NavDlg::DeleteInstance();
    DeleteRoot();
}

} // namespace
