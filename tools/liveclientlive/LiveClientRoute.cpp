// liveclient --live: route and traffic steps (LiveClientRoute.h).
#include "tools/liveclientlive/LiveClientRoute.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "alert/AlertMgr.h"
#include "alert/AlertType.h"
#include "alert/TrafficEvent.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DevicePath.h"
#include "language/Language.h"
#include "msg/MsgReplyWaiter.h"
#include "msg/TrafficMessages.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/dataset/ToolTripSet.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

// Sends route and traffic requests for two-stop trips and prints what comes back. A route step
// makes its trip, has the Live module's requester wait for the answers, then lists maneuvers and
// image. A traffic step comes in two parts: PlanTrafficTrip routes over the local map early in the
// run, and Traffic later asks for events along that trip and applies the answer to the alert
// manager. The trips live in the Trip module's manager, which the caller keeps referenced, and are
// deleted once their request has ended.
constexpr int kUsage = 2;
constexpr int kFailed = 1;
constexpr double kMicro = 1000000.0;
constexpr double kThousandth = 0.001;

// The server's answer to a traffic request, either id.
class TrafficAnswerWaiter final : public MsgReplyWaiter {
public:
    // One handler serves both ids, so either answer ends the same wait. The object has to exist
    // before the request goes out, or a quick answer would find no handler.
    TrafficAnswerWaiter() {
        MsgOptions_SetHandler(MSG_ID_Traffic, Handler());
        MsgOptions_SetHandler(MSG_ID_NoTraffic, Handler());
    }
    // Without this the message options would keep handlers of a destroyed waiter. They are set to
    // null and not to earlier values, so two of these waiters must not overlap.
    ~TrafficAnswerWaiter() override {
        MsgOptions_SetHandler(MSG_ID_Traffic, nullptr);
        MsgOptions_SetHandler(MSG_ID_NoTraffic, nullptr);
    }

protected:
    bool Matches(const uint8_t* message, uint32_t length) override {
        // The length comes first, since the id is read from the header and a shorter message does
        // not hold a whole one.
        return length >= kMsgHeaderBytes && (MsgId(message) == MSG_ID_Traffic || MsgId(message) == MSG_ID_NoTraffic);
    }
};

bool ParsePoint(const std::string& text, double* lat, double* lon) {
    return ToolParseStop(text.c_str(), lat, lon);
}

StopRecord PointStop(double lat, double lon) {
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Latitude = int32_t(std::lround(lat * kMicro));
    stop.Longitude = int32_t(std::lround(lon * kMicro));
    return stop;
}

// Gives the id of a new trip holding just a and b in travel order, or -1 without a manager or
// trip. The caller has the trip from then on and deletes it by its id.
int32_t NewTrip(const StopRecord& a, const StopRecord& b) {
    TripManager* manager = Trip_GetManager();
    if (manager == nullptr) return -1;
    const int32_t id = manager->CreateTrip();
    CTrip* trip = manager->GetTrip(id);
    if (trip == nullptr) return -1;
    trip->ClearStops();
    trip->AppendStop(a);
    trip->AppendStop(b);
    return id;
}

int Route(const std::vector<std::string>& w) {
    double lat[2] = {}, lon[2] = {};
    if (w.size() < 3 || !ParsePoint(w[1], &lat[0], &lon[0]) || !ParsePoint(w[2], &lat[1], &lon[1])) return kUsage;
    // Both stay 0 without --image and go to the requester like that. --out alone asks for no size,
    // it just names the file for an image that arrives.
    int width = 0, height = 0;
    std::string out;
    for (size_t i = 3; i < w.size(); ++i) {
        char tail = 0;
        if (w[i] == "--image" && i + 1 < w.size()) {
            // "480x272" converts 2 items and passes, "480x272p" converts 3 and is bad usage. Each
            // side must lie in 1 to 2048.
            if (std::sscanf(w[++i].c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 1 || height < 1 ||
                width > 2048 || height > 2048)
                return kUsage;
        } else if (w[i] == "--out" && i + 1 < w.size()) {
            out = w[++i];
        } else {
            return kUsage;
        }
    }
    RouteRequester* requester = LiveModule::GetRouteRequester();
    const int32_t tripId = NewTrip(PointStop(lat[0], lon[0]), PointStop(lat[1], lon[1]));
    if (requester == nullptr || tripId < 0) {
        std::printf("not sent\n");
        return kFailed;
    }
    // The result is kept and judged last, so that whatever part of the answer did arrive is
    // printed even when the step ends with "no response".
    const int32_t result = requester->RequestAndWait(tripId, width, height);
    std::printf("summary %d\n", int(requester->Expected()));
    CTrip* trip = Trip_GetManager()->GetTrip(tripId);
    const ManeuverList& list = trip->GetDirections()->Maneuvers();
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const Maneuver* m = list.GetAt(i);
        const std::string name = WideToUtf8Text(m->name);
        // A distance of 1250 prints as 1.250. A maneuver without a name gets "-", which keeps the
        // number of fields on the line.
        std::printf("maneuver %u %s %.3f\n", unsigned(i), name.empty() ? "-" : name.c_str(), m->distance * kThousandth);
    }
    uint32_t length = 0;
    // The image is a copy that this function frees below. Without one the line says 0 bytes and no
    // file is written.
    uint8_t* image = requester->CopyImage(&length);
    std::printf("image %u bytes\n", unsigned(image ? length : 0));
    if (image && !out.empty()) std::ofstream(out, std::ios::binary).write(reinterpret_cast<char*>(image), length);
    ProgramFree(image);
    // The trip goes before the result is judged, so both endings leave the manager without it. The
    // maneuver list belongs to the trip and must not be read after this.
    Trip_GetManager()->DeleteTrip(tripId);
    if (result != kRouteAnswered) {
        std::printf("no response\n");
        return kFailed;
    }
    return 0;
}

// The item letter of an event's road text (items and events share their first text).
char DirectionOf(const TrafficResult& parsed, const CWideString& road) {
    for (uint32_t i = 0; i < parsed.items.Count(); ++i) {
        const TrafficItem* item = parsed.items.GetAt(i);
        const std::string text = WideToUtf8Text(item->text.text.GetBuffer());
        // The item's text counts up to its first '*': "M1*North" is compared as "M1". Without a
        // '*' find gives npos and the whole text is compared. The first equal item decides.
        if (text.substr(0, text.find('*')) == WideToUtf8Text(road.GetBuffer())) return char(item->kind);
    }
    return '-';
}

// "traffic <lat,lon> <lat,lon> [--ahead <miles>]": the look-ahead, false for bad usage.
bool TrafficArguments(const std::vector<std::string>& w, double lat[2], double lon[2], double* ahead) {
    if (w.size() < 3 || !ParsePoint(w[1], &lat[0], &lon[0]) || !ParsePoint(w[2], &lat[1], &lon[1])) return false;
    *ahead = -1;
    // Without --ahead the distance stays -1 and is handed to the traffic request as it is.
    for (size_t i = 3; i < w.size(); ++i) {
        if (w[i] != "--ahead" || i + 1 >= w.size()) return false;
        *ahead = std::atof(w[++i].c_str());
    }
    return true;
}

int Traffic(const std::vector<std::string>& w, ToolTripSet* map, int32_t tripId) {
    double lat[2] = {}, lon[2] = {}, ahead = -1;
    // The points are parsed again for the usage check alone. The trip was planned from the same
    // words earlier, and the request works from its id.
    if (!TrafficArguments(w, lat, lon, &ahead)) return kUsage;
    if (map == nullptr) {
        std::fprintf(stderr, "liveclient: traffic needs --set\n");
        return kUsage;
    }
    CTrip* trip = tripId >= 0 ? Trip_GetManager()->GetTrip(tripId) : nullptr;
    // A planning that failed arrives here as trip id -1 and ends as "no route".
    if (trip == nullptr || !trip->IsRouted()) {
        std::printf("no route\n");
        return kFailed;
    }
    // The stop is read back from the trip, so it is the point snapped to the map and not the one
    // typed.
    const StopRecord a = trip->GetStop(0)->stop;
    // Events are put into the alert manager and read back from it, so its module is held until the
    // listing is done.
    AlertMgrModule::Instance().AddRef();
    int status = 0;
    {
        // The waiter stands in its own block so that its handlers are cleared before the alert
        // module is released and the trip deleted.
        TrafficAnswerWaiter waiter;
        waiter.Reset();
        if (RequestRouteTraffic(tripId, ahead, true) <= 0) {
            std::printf("not sent\n");
            status = kFailed;
        } else if (waiter.Wait(LiveModule::ReplyWaitMs()) != kReplyArrived) {
            std::printf("no response\n");
            status = kFailed;
        } else {
            uint32_t length = 0;
            uint8_t* answer = waiter.CopyReply(&length);
            // Having no traffic is a proper answer, so the status stays 0. A reply that gives no
            // copy is reported the same way.
            if (answer == nullptr || MsgId(answer) == MSG_ID_NoTraffic) {
                std::printf("no traffic\n");
            } else {
                ParsedMessageRegistry* registry = GetParsedMessageRegistry();
                const int32_t handle = registry->CreateParser(MSG_ID_Traffic);
                // The parsed message stays with the registry under its handle. Msg_ParserDelete
                // below ends it, so parsed is used before that call.
                auto* parsed = dynamic_cast<TrafficResult*>(registry->GetQueue(handle));
                ParseTrafficMessage(parsed, answer, length);
                // The map's own event table; the texts untranslated.
                Language language(nullptr);
                LiveTrafficSources sources;
                sources.events = &map->DataSet().Registry();
                sources.language = &language;
                // Longitude goes before latitude here, the reverse of the step's words.
                const int32_t taken = ApplyTrafficMessage(handle, tripId, a.Longitude, a.Latitude, sources);
                AlertType* type = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
                // This walks what the alert type holds after the answer was applied, while the
                // closing line gives the count returned by ApplyTrafficMessage. Positions that
                // give no copy are skipped, so the two need not agree.
                for (int32_t i = 0; type && parsed && i < type->EventCount(); ++i) {
                    TrafficEvent e;
                    if (!type->GetEventCopy(i, &e)) continue;
                    std::printf("event %d %d %c \"%s\" \"%s\" \"%s\" %.2f\n", int(i), int(e.kind),
                                DirectionOf(*parsed, e.roadText), WideToUtf8Text(e.roadText.GetBuffer()).c_str(),
                                WideToUtf8Text(e.descriptionText.GetBuffer()).c_str(),
                                WideToUtf8Text(e.locationText.GetBuffer()).c_str(), e.distance);
                }
                std::printf("traffic %d events\n", int(taken));
                Msg_ParserDelete(handle);
            }
            ProgramFree(answer);
        }
    }
    AlertMgrModule::Instance().Release();
    Trip_GetManager()->DeleteTrip(tripId);
    return status;
}

} // namespace

int32_t PlanTrafficTrip(const std::vector<std::string>& w, ToolTripSet& map) {
    double lat[2] = {}, lon[2] = {}, ahead = -1;
    StopRecord a, b;
    // Both ends have to snap to the map before a trip is made, so a point it cannot place leaves
    // nothing behind in the manager.
    if (!TrafficArguments(w, lat, lon, &ahead) || !map.Snap(lat[0], lon[0], &a) || !map.Snap(lat[1], lon[1], &b))
        return -1;
    const int32_t tripId = NewTrip(a, b);
    CTrip* trip = tripId >= 0 ? Trip_GetManager()->GetTrip(tripId) : nullptr;
    if (trip == nullptr || trip->RunRoute(nullptr, false, false) != 0) return -1;
    // The shape is read now, while the map's folders are the device's: the request reads it again.
    for (int32_t l = 0; l < trip->GetLegCount(); ++l) {
        // The points are not used here. The call is made for the reading it causes, leg by leg.
        const RoutePoint* points = nullptr;
        if (RouteLeg* leg = trip->GetLeg(l)) leg->GetShapePoints(&points, RouteLeg::kShapePoints);
    }
    return tripId;
}

bool IsLiveRouteStep(const std::string& word) {
    return word == "route" || word == "traffic";
}

int RunLiveRouteStep(const std::vector<std::string>& words, ToolTripSet* map, int32_t plannedTrip) {
    if (words.empty()) return kUsage;
    // Any word but route runs as traffic, so IsLiveRouteStep has to be asked first, as RunStep
    // does.
    return words[0] == "route" ? Route(words) : Traffic(words, map, plannedTrip);
}
