/*
 * Answers the map-browsing screens' questions by passing them to the hub, the map, the place sets,
 * GPS, speech and the driving engines. Callers reach it through GetMapBrowsingEngines(), which
 * gives the built-in object unless another has been set. Engines are looked up at the time of the
 * call, and where one may be missing the method falls back to a neutral value such as 0, false or
 * empty text. Map calls take the current map's id, with 0 standing for no map.
 */
#include "app_windows/driving/MapBrowsingEngines.h"

#include "app/AppHub.h"
#include "app/AppPoiSearchSession.h"
#include "app/AppTripOps.h"
#include "app_widgets/MapWidget.h"
#include "app_windows/destinations/PhoneCall.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RoutePreview.h"
#include "geocode/AddressGeocoding.h"
#include "geocode/address/StopSnap.h"
#include "gpsdata/GPSData.h"
#include "map/InteractionDrawers.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/PlaceDrawer.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "traffic/FlowTrafficService.h"
#include "traffic/TrafficModule.h"

namespace {

constexpr const char* kCaption = "Trovela";
constexpr uint32_t kExclamation = 48;

// The load of a full place record from its set.
constexpr int32_t kLoadFull = 1;
// A stop that is a bare coordinate (no road, no address) is shown this far around, in miles: the map
// zoom of a stop reads its road distances, which such a stop has none of.
constexpr float kBareStopRadiusMiles = 0.5f;
// The tool tip shown at a point of the view.
constexpr int32_t kToolTipShown = 1;

MapBrowsingEngines g_program;
MapBrowsingEngines* g_engines = nullptr;

// Peeks at the hub and folds a missing hub and an id of 0 or less into 0, so callers need a single
// test.
int32_t MapId() {
    AppHub* hub = PeekAppHub();
    return hub != nullptr && hub->CurrentMapId() > 0 ? hub->CurrentMapId() : 0;
}

// The screen point of the cross hairs; false while the drawer has not placed them.
bool CursorPoint(int32_t mapId, GeoPoint* out) {
    MapDrawer* drawer = nullptr;
    // Map calls return 0 for success. The drawer is found by name and its type then checked by the
    // cast; out is written only when both coordinates have been placed.
    if (Map_GetDrawer(mapId, PickStopDrawer::kName, &drawer) != 0) return false;
    auto* pick = dynamic_cast<PickStopDrawer*>(drawer);
    if (pick == nullptr || pick->CursorX() == PickStopDrawer::kNotPlaced ||
        pick->CursorY() == PickStopDrawer::kNotPlaced)
        return false;
    *out = GeoPoint{pick->CursorX(), pick->CursorY()};
    return true;
}

} // namespace

MapBrowsingEngines& GetMapBrowsingEngines() {
    return g_engines != nullptr ? *g_engines : g_program;
}

void SetMapBrowsingEngines(MapBrowsingEngines* engines) {
    // The pointer is kept, not owned: the object must outlive its use here. Passing null brings
    // the built-in engines back.
    g_engines = engines;
}

PoiSearchSession* MapBrowsingEngines::PoiSession() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? AppHub_GetPoiSearchSession(hub) : nullptr;
}

int32_t MapBrowsingEngines::CollectPlacesAt(int32_t x, int32_t y) {
    PoiSearchSession* session = PoiSession();
    if (session == nullptr) return 0;
    // The previous tap's hits go first, so a tap that meets no place leaves an empty list and not
    // the old rows.
    session->TappedPOIs().ClearFrom(0);
    const int32_t mapId = MapId();
    MapHitInfo hit{};
    int32_t kind = int32_t(PlaceDrawer::kHitKind);
    MapDrawer* drawer = nullptr;
    // The conditions run in order: a map must exist, the hit test must succeed, and the hit must
    // be of the place drawer's kind before it is handed to that drawer as one of its cells.
    if (mapId > 0 && Map_HitTest(mapId, x, y, &kind, nullptr, &hit) == 1 &&
        hit.words[0] == PlaceDrawer::kHitKind && Map_GetDrawer(mapId, PlaceDrawer::kName, &drawer) == 0) {
        if (auto* places = dynamic_cast<PlaceDrawer*>(drawer)) {
            POIRecordList<POIRecord> cell{8};
            places->GetCellPlaces(&hit, &cell);
            for (uint32_t i = 0; i < cell.Count(); ++i) {
                const POIRecord* place = cell.GetAt(i);
                // The cell list is local and ends with this block, so each place is copied into a
                // new row for the session. A row holds the ids, category, position, grid and name;
                // other fields come later through LoadPlace.
                auto* row = new POINamedRecord(place->poiIndex, place->setId);
                if (row == nullptr) continue;
                row->typeCode = place->typeCode;
                row->x = place->x;
                row->y = place->y;
                row->gridId = place->gridId;
                row->SetName(place->Name(), -1);
                session->TappedPOIs().Append(row);
            }
        }
    }
    // Sends event 130 for the list of the hits; the session keeps what was put in.
    return session->CollectTappedPOIs(0);
}

bool MapBrowsingEngines::LoadPlace(POIRecord* record) {
    POISetManager* manager = POISetManager_Get();
    // The record must already carry its place index and set id. A result of 0 or less counts as
    // not loaded, and the details popup then falls back to the hit row.
    return record != nullptr && manager != nullptr && manager->LoadRecord(*record, kLoadFull) > 0;
}

CWideString MapBrowsingEngines::CategoryIcon(uint16_t category) {
    POISetManager* manager = POISetManager_Get();
    return manager != nullptr ? manager->GetCategoryIcon(category) : CWideString();
}

int32_t MapBrowsingEngines::PlaceCount() {
    POISetManager* manager = POISetManager_Get();
    return manager != nullptr ? manager->CountPOIs() : 0;
}

void MapBrowsingEngines::MakeStop(const POIRecord& record, StopRecord* out) {
    if (PoiSearchSession* session = PoiSession()) session->MakeStop(record, out);
}

bool MapBrowsingEngines::CanAddStop() {
    AppHub* hub = GetAppHub();
    // Only an answer of exactly 1 allows a stop; without a hub there is no view to add to.
    return hub != nullptr && CanAddStops(hub->GetCurrentView(), 1) == 1;
}

int32_t MapBrowsingEngines::DemoState() {
    const NavScreenController* controller = NavScreenController::Peek();
    // Without a controller no demonstration can be running, so kNone keeps the add buttons from
    // being blocked on that account.
    return controller != nullptr ? controller->DemoStateValue() : DemoState::kNone;
}

int32_t MapBrowsingEngines::ViewState() {
    const NavScreenController* controller = NavScreenController::Peek();
    // -1 differs from kMapViewerState, so without a controller the ordinary details popup is used.
    return controller != nullptr ? controller->ViewState() : -1;
}

void MapBrowsingEngines::PreviewWizardStop() {
    GoToWizardStop(false, false);
}

int32_t MapBrowsingEngines::VehicleType() {
    return GetDrivingEngines().CurrentVehicleType();
}

bool MapBrowsingEngines::WalkingTooFast() {
    NavDlg* screen = NavDlg::Peek();
    return screen != nullptr && screen->Alerts().walkingTooFast;
}

CWideString MapBrowsingEngines::LastWarningName() {
    const NavScreenController* controller = NavScreenController::Peek();
    return controller != nullptr ? controller->LastWarningName() : CWideString();
}

int32_t MapBrowsingEngines::BuildReturnTrip() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? ReturnTrip(hub->GetCurrentView()) : 0;
}

int32_t MapBrowsingEngines::CurrentMapId() {
    return MapId();
}

bool MapBrowsingEngines::PickStop(StopRecord* out, bool snapAndName) {
    // The map the page shows: the top dialog's own, else the hub's (a dialog's map becomes the hub's
    // only once it has drawn, and a page opened from a menu without a map never had the hub's).
    int32_t mapId = 0;
    if (GuiRoot* root = GetGuiRoot())
        if (QorWidget* top = root->GetTopDialog(true))
            if (const auto* own = dynamic_cast<MapWidget*>(top->FindChildByKind(WidgetKind::kMap)))
                mapId = own->MapId();
    if (mapId <= 0) mapId = MapId();
    // Up to here, and on the failures below, out is untouched; a caller that reads it regardless
    // has to reset it first, as OnShowPopupPickOnMap does.
    if (out == nullptr || mapId <= 0) return false;
    GeoPoint world{0, 0};
    GeoPoint screen{0, 0};
    if (CursorPoint(mapId, &screen)) {
        // Once cross hairs are placed a failed conversion ends the pick: falling back to the
        // middle of the view would pick a point the user did not aim at.
        if (Map_ScreenToWorld(mapId, &screen, &world) != 0) return false;
    } else {
        // Without cross hairs drawn (a touch screen) the pick is the middle of the view.
        Rect extent{0, 0, 0, 0};
        double heading = 0.0;
        if (Map_GetExtent(mapId, &extent, &heading) != 0) return false;
        // Edges of -71000000 and -70000000 give -70500000. Even two longitudes of 180 degrees add
        // up to only 360000000, well within 32 bits.
        world = GeoPoint{(extent.left + extent.right) / 2, (extent.top + extent.bottom) / 2};
    }
    ResetStopRecord(out);
    out->Longitude = world.x;
    out->Latitude = world.y;
    if (snapAndName) {
        // Off the road network the stop keeps its bare coordinate.
        StopRecord snapped;
        ResetStopRecord(&snapped);
        if (Geo_SnapStopAndNameStreet(world.x, world.y, &snapped) > 0) {
            StopRecord_Copy(out, &snapped);
            // The copy overwrites the whole stop, coordinates included, so the picked point is put
            // back: the stop takes its street and address from the snap but stays where the user
            // pointed.
            out->Longitude = world.x;
            out->Latitude = world.y;
        }
    }
    return true;
}

bool MapBrowsingEngines::PickStopMode() {
    MapModule& map = MapModule::Instance();
    // The initialised test comes first, so the mode is not asked of a module that has not started.
    return map.IsInitialised() && map.PickStopMode();
}

void MapBrowsingEngines::WatchPlaceTaps(MapInteractionCallback callback) {
    MapModule& map = MapModule::Instance();
    if (!map.IsInitialised()) return;
    // The callback is registered with a null context, which suits OnMapReport as it ignores that
    // argument. The callback set here receives the map's reports, so it has to pass them on
    // itself.
    if (MapInteraction* interaction = MapControl_GetInteraction(map)) interaction->SetCallback(callback, nullptr);
}

void MapBrowsingEngines::SetPickStopMode(bool on) {
    MapModule::Instance().SetPickStopMode(on);
}

void MapBrowsingEngines::ZoomToStop(const StopRecord& stop, QorWidget* dialog) {
    const auto* own = dialog != nullptr ? dynamic_cast<MapWidget*>(dialog->FindChildByKind(WidgetKind::kMap)) : nullptr;
    // The dialog's own map wins if it has a valid id; otherwise the hub's current map is moved.
    const int32_t mapId = own != nullptr && own->MapId() > 0 ? own->MapId() : MapId();
    if (mapId <= 0) return;
    // Both tests must hold. A stop with a road link but no address text, or with an address but no
    // link, still goes to Map_ZoomToStop.
    if (stop.Link[0] == -1 && stop.Address[0] == 0) {
        const GeoPoint centre{stop.Longitude, stop.Latitude};
        Map_SetCenter(mapId, &centre, kBareStopRadiusMiles);
        return;
    }
    Map_ZoomToStop(mapId, &stop);
}

void MapBrowsingEngines::ZoomAboutCentre(double factor) {
    // Without a current map the request is dropped.
    if (const int32_t mapId = MapId(); mapId > 0) Map_Zoom(mapId, factor);
}

void MapBrowsingEngines::ShowToolTip(int32_t x, int32_t y, const CWideString& text) {
    if (const int32_t mapId = MapId(); mapId > 0)
        Map_ShowToolTip(mapId, kToolTipShown, x, y, text.GetNarrowText(), nullptr, 0);
}

bool MapBrowsingEngines::GeocodeStop(StopRecord* stop) {
    int32_t count = 0;
    uint32_t flags = 0, extra = 0;
    // 0 is success. The count and the two flag words are required by the call but not passed on,
    // so callers learn only whether it worked.
    return stop != nullptr && Geo_GeocodeStop(stop, &count, &flags, &extra) == 0;
}

bool MapBrowsingEngines::HasLastFix() {
    return GPSData::Instance().HasLastKnownPosition() != 0;
}

bool MapBrowsingEngines::VehicleStop(StopRecord* out) {
    int32_t longitude = 0, latitude = 0;
    // Asking must not start the GPS module: a program without it has no car to show.
    GPSData& gps = GPSData::Instance();
    // The order matters: the position is asked for only after IsInitialised has said yes. A
    // position of exactly 0, 0 counts as none, and out is reset only once a usable one is in hand.
    if (out == nullptr || !gps.IsInitialised() || gps.GetPositionOrLast(&longitude, &latitude, nullptr, 1) == 0 ||
        (longitude == 0 && latitude == 0))
        return false;
    ResetStopRecord(out);
    out->Longitude = longitude;
    out->Latitude = latitude;
    return true;
}

bool MapBrowsingEngines::NorthAmericanMapData() {
    region::RegionTables* tables = GetRegionTables();
    // Without region tables the answer is false, the same as for another region.
    return tables != nullptr &&
           tables->currentRegion.load(std::memory_order_acquire) == region::kRegionNorthAmerica;
}

bool MapBrowsingEngines::FlowTrafficEnabled() {
    FlowTrafficService* service = Traffic_GetService();
    // The service must be running; its mere existence is not enough.
    return service != nullptr && service->Running();
}

void MapBrowsingEngines::PlaySound(const char16_t* name) {
    GetDrivingEngines().PlaySound(name);
}

void MapBrowsingEngines::Say(const CWideString& text) {
    SpeechMgr* speech = GetSpeechMgr();
    // Empty text is dropped here, so no blank utterance reaches the speech manager.
    if (speech == nullptr || text.IsEmpty()) return;
    Utterance phrase;
    phrase.msgClass = kClassOnRequest;
    phrase.text = text;
    speech->Say(phrase);
}

bool MapBrowsingEngines::PhoneAvailable() {
    return IsPhoneAvailable() != 0;
}

void MapBrowsingEngines::PlaceCall(const CWideString& number) {
    PlacePhoneCall(number);
}

void MapBrowsingEngines::ShowMessage(const CWideString& text) {
    // Messages share one caption and one icon, so callers supply only the text.
    GetDrivingEngines().ShowMessage(text, kCaption, kExclamation);
}
