/*
 * Builds, hands out and takes down the long-lived guidance objects, and answers simple queries
 * about them. Init publishes each object in an atomic pointer as soon as it is built, the getters
 * call EnsureInit and load that pointer, and Uninit empties the pointers in an order of its own,
 * deleting what they held. The free functions reach the objects through the single module
 * instance, and those that use an object test it for null first. The turn-arrow lookup stands
 * apart: it works from the bits of its argument alone.
 */
#include "guidance/GuidanceModule.h"
#include "guidance/PositionLog.h"

#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "compress/Compress.h"
#include "config/ConfigModule.h"
#include "data/DataModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "guidance/Itinerary.h"
#include "grid/GridModule.h"
#include "guidance/GpsDemoPlayer.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/TurnView.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/LanguageModule.h"
#include "link/LinkModule.h"
#include "region/RegionModule.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "stopmgr/StopMgrModule.h"
#include "trip/CTrip.h"
#include "trip/MileageCounter.h"
#include "trip/TripModule.h"

namespace {

// Publishes before the next object is made: its constructor may ask for this one.
template <class T> T* Publish(std::atomic<T*>& member) {
    // The member keeps its old value until the constructor has returned, so an object cannot find
    // itself through its getter while it is being built. The release store then lets a thread that
    // loads the pointer see the finished object.
    T* object = HeapNew<T>();
    member.store(object, std::memory_order_release);
    return object;
}

// Takes the member out before deleting it, so that what the destructor reaches answers null.
template <class T> void Retire(std::atomic<T*>& member) {
    // The exchange gives the old pointer to one caller only, so two calls cannot delete the same
    // object.
    HeapDelete(member.exchange(nullptr, std::memory_order_acq_rel));
}

} // namespace

GuidanceModule::~GuidanceModule() {
    ShutDownAtExit();
}

GuidanceModule& GuidanceModule::Instance() {
    // The modules it depends on are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    ConfigModule::Instance();
    DataModule::Instance();
    GPSData::Instance();
    GridModule::Instance();
    LanguageModule::Instance();
    LinkModule::Instance();
    RegionModule::Instance();
    Speech::Instance();
    TripModule::Instance();
    AlertMgrModule::Instance();
    StopMgrModule::Instance();
    Compress::Instance();
    // Built on the first call, after the modules above exist; the calls above run every time. A
    // new dependency belongs both in that list and in AddDependencies, which names the same
    // modules.
    static GuidanceModule module;
    return module;
}

void GuidanceModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(DataModule::Instance());
    AddDependency(GPSData::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(LanguageModule::Instance());
    AddDependency(LinkModule::Instance());
    AddDependency(RegionModule::Instance());
    AddDependency(Speech::Instance());
    AddDependency(TripModule::Instance());
    AddDependency(AlertMgrModule::Instance());
    AddDependency(StopMgrModule::Instance());
    AddDependency(Compress::Instance());
}

int GuidanceModule::Init() {
    // A constructor can fetch only what was published before it: the navigator's can reach the
    // state, but not the other way round. Keep this in mind when moving a line.
    Publish(m_mileageCounter);
    Publish(m_state);
    Publish(m_navigator);
    Publish(m_gpsManager);
    Guidance_RegisterDemoPlayer();
    Publish(m_turnView);
    // Made last: it reads the GPS manager's trip.
    Publish(m_itinerary);
    return 1;
}

// Both arguments are ignored. The order is not the reverse of Init: the state and the GPS manager
// go while the navigator still exists, and the itinerary goes last. A destructor therefore finds
// null for whatever was retired before it.
int GuidanceModule::Uninit(int, int) {
    // Its last record reads the guidance state.
    Guidance_DestroyPositionLog();
    Retire(m_turnView);
    Retire(m_mileageCounter);
    Retire(m_state);
    Retire(m_gpsManager);
    // The traffic worker places its events on the navigator's route: it stops before that trip goes.
    if (AlertMgrModule::Instance().IsInitialised())
        if (AlertMgrTraffic* traffic = AlertMgr_GetTrafficType()) traffic->StopWorker();
    Retire(m_navigator);
    Retire(m_itinerary);
    return 1;
}

// This getter and the others lend out a pointer that Uninit later deletes, so fetch it anew for
// each use instead of keeping it, and test it for null.
MileageCounter* GuidanceModule::GetMileageCounter() {
    EnsureInit();
    return m_mileageCounter.load(std::memory_order_acquire);
}

GuidanceState* GuidanceModule::GetState() {
    EnsureInit();
    return m_state.load(std::memory_order_acquire);
}

Navigator* GuidanceModule::GetNavigator() {
    EnsureInit();
    return m_navigator.load(std::memory_order_acquire);
}

GpsManager* GuidanceModule::GetGpsManager() {
    EnsureInit();
    return m_gpsManager.load(std::memory_order_acquire);
}

GuidanceState* Guidance_GetState() {
    return GuidanceModule::Instance().GetState();
}

Navigator* Guidance_GetNavigator() {
    return GuidanceModule::Instance().GetNavigator();
}

GpsManager* Guidance_GetGpsManager() {
    return GuidanceModule::Instance().GetGpsManager();
}

void Guidance_SetFollowMode(int32_t mode) {
    GuidanceState* state = Guidance_GetState();
    if (state == nullptr) return;
    // The mode is stored first so that the follow step after it already runs under the new mode.
    state->SetViewMode(mode);
    state->FollowLatestPosition();
}

MileageCounter* Guidance_GetMileageCounter() {
    return GuidanceModule::Instance().GetMileageCounter();
}

Itinerary* GuidanceModule::GetItinerary() {
    EnsureInit();
    return m_itinerary.load(std::memory_order_acquire);
}

Itinerary* Guidance_GetItinerary() {
    return GuidanceModule::Instance().GetItinerary();
}

TurnView* GuidanceModule::GetTurnView() {
    EnsureInit();
    return m_turnView.load(std::memory_order_acquire);
}

TurnView* Guidance_GetTurnView() {
    return GuidanceModule::Instance().GetTurnView();
}

namespace {

// The turn codes of the next-turn block (GpsManager::TurnCodeOfKind) and its marks.
constexpr int32_t kTurnStraight = 0;
constexpr int32_t kTurnLeft = 1;
constexpr int32_t kTurnRight = 2;
constexpr int32_t kTurnBearLeft = 3;
constexpr int32_t kTurnBearRight = 4;
constexpr int32_t kTurnUTurn = 7;
constexpr int32_t kLastStopPicture = 10;
constexpr int32_t kKeepLeft = 0x43;
constexpr int32_t kKeepRight = 0x44;
constexpr int32_t kRoundaboutMark = 0x10;
constexpr int32_t kLeftTrafficMark = 0x20;
constexpr int32_t kLinkedMark = 0x80;
// Keeps the low four bits and 0x40, so that 0x43 and 0x44 stay whole while the marks 0x10, 0x20
// and 0x80 drop out: 0xC4 becomes 0x44.
constexpr int32_t kCodeBits = 0x4F;
// Frames of the turn-arrow widget.
constexpr int32_t kClockwiseRoundabouts = 11;
// Each roundabout block holds one frame for each code from 0 to 7: 11 to 18 clockwise and 19 to 26
// anticlockwise, ending just before frame 27.
constexpr int32_t kAnticlockwiseRoundabouts = 19;
constexpr int32_t kUTurnLeft = 27;
constexpr int32_t kExitRight = 30;
constexpr int32_t kExitLeft = 31;

} // namespace

// Reduces the maneuver to its code, then lets the marks pick the frame: roundabout first, then
// exit, then U-turn. A negative maneuver gives 0, the same frame as plain straight on.
int32_t Guidance_GetArrowImage(int32_t maneuver) {
    if (maneuver < 0) return 0;
    const bool leftTraffic = (maneuver & kLeftTrafficMark) != 0;
    int32_t code = maneuver & kCodeBits;
    // The keep codes share the bear frames. They must be mapped before the limit check below,
    // which would turn 0x43 into 0.
    if (code == kKeepLeft) code = kTurnBearLeft;
    if (code == kKeepRight) code = kTurnBearRight;
    if (code > kLastStopPicture) return 0;
    // Codes 8 to 10 are their own frames whatever marks they carry. After this line the code is 0
    // to 7, which keeps the roundabout sums inside their blocks: 0x12 gives 2 + 19 = 21, and 0x32,
    // with the left-traffic mark, gives 2 + 11 = 13.
    if (code > kTurnUTurn) return code;
    // Traffic goes round a roundabout against the side it keeps to.
    if ((maneuver & kRoundaboutMark) != 0)
        return code + (leftTraffic ? kClockwiseRoundabouts : kAnticlockwiseRoundabouts);
    // A turn from the main road onto the ramp that follows it is an exit.
    if ((maneuver & kLinkedMark) != 0 && code != kTurnStraight) {
        // For example, 0x84 has code 4 and gives frame 30. Codes 5 to 7 match neither test and go
        // on as if the mark were absent.
        if (code == kTurnRight || code == kTurnBearRight) return kExitRight;
        if (code == kTurnLeft || code == kTurnBearLeft) return kExitLeft;
    }
    // Frame 7 turns to the right, the way traffic keeping left turns back.
    if (code == kTurnUTurn) return leftTraffic ? kTurnUTurn : kUTurnLeft;
    return code;
}

int32_t Guidance_GetGuidanceMapId() {
    // The manager is only tested: without it the answer is -1 even if a state exists. The map port
    // accepts -1 as an id that names no map.
    if (Guidance_GetGpsManager() == nullptr) return -1;
    const GuidanceState* state = Guidance_GetState();
    return state ? state->mapId : -1;
}

int32_t Guidance_IsTripRouted() {
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    // A missing navigator or trip counts as not routed.
    return trip && trip->IsRouted() ? 1 : 0;
}

int32_t Guidance_GetLocationText(char16_t* buffer, int32_t capacity) {
    if (buffer == nullptr || capacity <= 0) return 1;
    // Emptied first, so the caller has a terminated string even when there is no state.
    buffer[0] = 0;
    const GuidanceState* state = Guidance_GetState();
    if (state == nullptr) return 1;
    int32_t roadClass = -1;
    state->GetLocationText(buffer, capacity, &roadClass);
    // The starting value -1 means no class was reported and leaves the manager alone. The upper
    // limit guards the narrowing to eight bits, where 256 would become 0. Asking for the text thus
    // also updates the manager's position attribute.
    if (roadClass >= 0 && roadClass <= UINT8_MAX)
        if (GpsManager* manager = Guidance_GetGpsManager()) manager->SetPositionAttribute(uint8_t(roadClass));
    return 1;
}

int32_t Guidance_GetDestinationDistanceText(char16_t* buffer, int32_t capacity) {
    GpsManager* manager = Guidance_GetGpsManager();
    if (manager == nullptr) {
        // Without a manager the caller still gets an empty string, provided the buffer has room
        // for the terminator.
        if (buffer && capacity > 0) buffer[0] = 0;
        return 0;
    }
    return manager->GetStopDistanceText(buffer, capacity, 0, false, nullptr, 0, nullptr, 0);
}

int32_t Guidance_IsFollowingRoute() {
    const GpsManager* manager = Guidance_GetGpsManager();
    // Follow mode alone is not enough: the navigator's trip must be routed too, so the answer
    // falls to 0 when the route is gone even if the mode stays.
    return manager && manager->GuidanceMode() == GpsManager::kModeFollow && Guidance_IsTripRouted() ? 1 : 0;
}
