// The road signs of the driving screen's next maneuver, from guidance's turn view.
#include <vector>

#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/SignPosts.h"
#include "config/ConfigStore.h"
#include "data/DataVersion.h"
#include "guidance/GuidanceModule.h"
#include "guidance/TurnView.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "widgets/QorWidget.h"

namespace {

// Without region tables the answer is false, so the signs are treated as outside the US region.
bool InNorthAmerica() {
    region::RegionTables* tables = GetRegionTables();
    return tables != nullptr &&
           tables->currentRegion.load(std::memory_order_acquire) == region::kRegionNorthAmerica;
}

bool OwnVendorData() {
    DataVersionInfo version;
    DataVersion::GetCurrent(version);
    return VendorCodeToEnum(version.parts[DataVersionInfo::kVendor]) == DataVendor::kOwn;
}

// Returns null until guidance is initialised, so callers handle a null view as having no signs or
// lanes.
TurnView* RunningTurnView() {
    return GuidanceModule::Instance().IsInitialised() ? Guidance_GetTurnView() : nullptr;
}

} // namespace

// Fills the sign post group and the lane strip for views other than turn view. Each is updated
// only if its widget is found, and also when there is no turn view, so that old signs do not stay
// up.
void NavDlg::UpdateSignPosts() {
    signposts::SignContext context;
    context.usRegion = InNorthAmerica();
    if (context.usRegion && OwnVendorData() && !m_display.exitNumber.IsEmpty()) {
        ConfigStore* store = GetConfigStore();
        const GpsManager* gps = Guidance_GetGpsManager();
        // Region, vendor and exit number have already passed, so the result now depends on the
        // distance and the user's setting. Without a GPS manager it is false.
        context.headsUp =
            gps != nullptr &&
            signposts::HeadsUpApplies(
                true, true, true, gps->GetDistanceValue(false),
                store != nullptr ? store->GetInt("User Settings", "HeadsUpLaneAssistDistance") : 0);
    }
    context.headsUpExit = m_display.exitNumber;
    context.headsUpSign = m_display.signText;
    TurnView* view = RunningTurnView();
    if (QorWidget* group = Widget(DrivingWidget::SignPostGroup)) {
        if (view != nullptr) {
            // Must come before signPosts is read, because it brings the turn view's list up to
            // date.
            view->UpdateSignPosts();
            signposts::UpdateSignPostGroup(group, view->signPosts, context);
        } else {
            const OwnedPtrArray<JunctionLanes> none{1};
            signposts::UpdateSignPostGroup(group, none, context);
        }
    }
    if (QorWidget* lanes = FindInDialog(u"LaneAssist_Group")) {
        // Refills the turn view's own arrow and divider arrays and reports whether there are lanes
        // to show. A null view counts as no lanes.
        const bool hasLanes =
            view != nullptr && view->UpdateLaneAssist(view->routeArrows, view->otherArrows, view->dividers);
        signposts::UpdateLaneAssistGroup(lanes, hasLanes, context.usRegion);
        CWideString name;
        name.Assign(u"LaneAssist");
        // The strip paints the turn view's arrays, which changed under it.
        if (QorWidget* strip = hasLanes ? lanes->FindChild(name, true) : nullptr)
            strip->SetState(WidgetState::kNeedsRedraw, true);
    }
}

// The turn view counterpart of UpdateSignPosts. Here the heads-up form needs only the region and
// the vendor, not an exit number or a distance.
void NavDlg::UpdateJunctionSigns() {
    QorWidget* panels = Widget(DrivingWidget::SignPosts);
    if (panels == nullptr) return;
    signposts::SignContext context;
    context.usRegion = InNorthAmerica();
    context.headsUp = context.usRegion && OwnVendorData();
    context.headsUpExit = m_display.exitNumber;
    context.headsUpSign = m_display.signText;
    TurnView* view = RunningTurnView();
    const OwnedPtrArray<JunctionLanes> none{1};
    if (view != nullptr) view->UpdateSignPosts();
    // The turn view's arrow records: the lanes of the sign's road into each sign's target.
    std::vector<signposts::SignArrows> arrows;
    // Copies count and route flag into a local list that lives until the update call below has
    // returned. Without a view the list stays empty and its size is passed as 0.
    if (view != nullptr)
        for (uint32_t i = 0; i < view->signArrows.Count(); ++i)
            arrows.push_back({view->signArrows[i].count, view->signArrows[i].onRoute != 0});
    signposts::UpdateJunctionSignPanels(panels, FindInDialog(u"signtruss"),
                                        view != nullptr ? view->signPosts : none, arrows.data(),
                                        uint32_t(arrows.size()), context, m_signVariants);
}
