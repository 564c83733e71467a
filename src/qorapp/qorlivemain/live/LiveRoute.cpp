/*
 * Builds the live server's route, guidance, monitoring and traffic messages, and turns their
 * answers into maneuvers, a map image and traffic alerts. A trip's route runs through
 * RouteRequester: Arm raises the request number and attaches the handler, RequestAndWait sends and
 * blocks, and OnMessage, on connection threads, collects the answers under m_lock and sets the
 * event once the announced count is reached. Only then does the requesting thread hand the
 * collected maneuver records to the trip. The guidance and monitoring messages are sent without
 * waiting. Traffic goes both ways: a trip's shape is thinned to one point per grid cell entered
 * for the request, and a parsed answer becomes events for the alert manager.
 */
#include "qorapp/qorlivemain/live/LiveRoute.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "alert/AlertType.h"
#include "alert/TrafficEvent.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/DevicePath.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/Translation.h"
#include "msg/SdkCore.h"
#include "msg/TrafficMessages.h"
#include "qorapp/qorlivemain/live/LiveModule.h"
#include "qortmc/TmcEventList.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

// The body starts after the 16-byte header; the answers echo the request number here.
constexpr uint32_t kFirstBodyField = 16;
// Arm attaches and the destructor detaches by this one list, so an id added here also needs its
// case in OnMessage.
constexpr uint32_t kRouteAnswerIds[] = {MSG_ID_RouteSummary, MSG_ID_MapResponse, MSG_ID_Segments};
// The language whose traffic texts carry no direction words.
constexpr int32_t kNoDirectionLanguage = 2;
// TranslateString flags: first letter upper case, and a leading space.
constexpr uint32_t kFirstUpper = 1;
constexpr uint32_t kLeadingSpace = 4;
constexpr uint32_t kEventTextForKey = 11;
constexpr char16_t kTextSection[] = u"text";
constexpr int32_t kTextChars = 512;
// Event types by the event table (the alert kinds).
constexpr int32_t kTypeListedCode = 2;
constexpr int32_t kTypeUrgent = 5;
constexpr int32_t kTypeOther = 3;
constexpr int32_t kTypeUnknown = 4;
constexpr uint8_t kBothDirections = 'A';

uint16_t TenthsOf(double value) {
    if (!std::isfinite(value)) return 0;
    const double tenths = value * 10.0;
    // Half away from zero; what no 16 bits hold wraps as the wire would.
    const double rounded = tenths < 0 ? -std::floor(-tenths + 0.5) : std::floor(tenths + 0.5);
    // The remainder is taken while the value is still a double, because a cast from beyond the
    // int64 range is undefined. 7000.0 gives 70000 tenths and leaves 4464.
    return uint16_t(int64_t(std::fmod(rounded, 65536.0)));
}

CTrip* TripOf(int32_t tripId) {
    TripManager* manager = Trip_GetManager();
    return manager ? manager->GetTrip(tripId) : nullptr;
}

// Hands the message straight to the messenger, not through SendToServerConnections. 0 also stands
// for "no messenger", which RequestAndWait reads as not sent.
int32_t SendToAll(const uint8_t* bytes, uint32_t length) {
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger ? messenger->Send(bytes, length, -1) : 0;
}

// The UI declarations' text of a key of the section "text", translated with the flags.
CWideString DeclaredText(const char16_t* key, uint32_t flags, Language* language) {
    CWideString section;
    section.Assign(kTextSection);
    // The key's text comes back in the payload itself: it is read right after Send, so a listener
    // has to fill it during the call. Without a bus or a listener it stays empty, and the callers
    // then append nothing.
    TextKeyPayload payload(section, key);
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventTextForKey, &payload);
    if (payload.output.IsEmpty()) return CWideString();
    const std::string utf8 = WideToUtf8Text(payload.output.GetBuffer());
    // Without a language object the program-wide translation is used; a given one, such as a
    // source passed to ApplyTrafficMessage, translates by itself into the fixed buffer below.
    if (language == nullptr) return TranslateString(utf8.c_str(), flags);
    char16_t out[kTextChars] = {};
    language->Translate(utf8.c_str(), out, kTextChars, flags);
    CWideString text;
    text.Assign(out);
    return text;
}

// Null for anything but the four compass letters, so 'A' (both directions) gets no direction words
// here; ApplyTrafficMessage words that case separately.
const char16_t* DirectionKey(uint8_t direction) {
    switch (direction) {
    case 'N':
        return u"traffic_northbound";
    case 'S':
        return u"traffic_southbound";
    case 'E':
        return u"traffic_eastbound";
    case 'W':
        return u"traffic_westbound";
    default:
        return nullptr;
    }
}

// The parts of "<first>*<second>*<third>*": a part counts only when its "*" closes it, and none after
// an open one.
void SplitTexts(const CWideString& text, CWideString parts[3]) {
    // "A1*Crash*Exit 9" fills the first two parts and leaves the third empty, because no star
    // closes "Exit 9". With a star at the end all three are filled.
    const char16_t* p = text.GetBuffer();
    for (int i = 0; i < 3 && p != nullptr; ++i) {
        const char16_t* star = p;
        while (*star && *star != u'*')
            ++star;
        if (*star != u'*') break;
        parts[i].Assign(p, int32_t(star - p));
        p = star + 1;
    }
}

// The type of an event code by the TMC event table: listed codes 2, then by the urgency mark of the
// class (5 above 0, 3 below), 4 for a code the table does not have.
int32_t EventType(TmcEventList& table, int32_t code, int8_t* category) {
    *category = 0;
    // A listed code is type 2 whether or not the table resolves it; the table only supplies the
    // category, which otherwise stays 0.
    if (TmcIsKind2Code(code)) {
        int8_t marks[TmcEventList::kMaxEvents] = {};
        const uint16_t codes[2] = {uint16_t(code), 0};
        if (table.Resolve(codes)) table.Classify(category, marks);
        return kTypeListedCode;
    }
    const uint16_t codes[2] = {uint16_t(code), 0};
    // The range is tested before the look-up because the list holds 16-bit codes: 65537 would
    // otherwise be looked up as code 1. The 0 after the code ends the list.
    if (code < 0 || code > 0xFFFF || !table.Resolve(codes)) return kTypeUnknown;
    int8_t categories[TmcEventList::kMaxEvents] = {};
    int8_t marks[TmcEventList::kMaxEvents] = {};
    if (table.Classify(categories, marks) < 1) return kTypeUnknown;
    *category = categories[0];
    // A mark of exactly 0 also gives type 4, although the table has the code.
    return marks[0] > 0 ? kTypeUrgent : marks[0] < 0 ? kTypeOther : kTypeUnknown;
}

// Swaps in place from both ends; with an odd count the middle point stays, and with 0 or 1 points
// nothing happens.
void ReversePoints(CDynArray<GeoPoint>& points) {
    const uint32_t n = points.Count();
    for (uint32_t i = 0; i < n / 2; ++i) {
        const GeoPoint a = points[i];
        points[i] = points[n - 1 - i];
        points[n - 1 - i] = a;
    }
}

} // namespace

// ---- the RouteRequest ----

void RouteRequestFields::Write(uint8_t* out) const {
    // Clears everything first, so that the bytes no field covers (48 to 59, 78 to 84, 90 and 91)
    // go out as 0 and not as leftovers of the caller's buffer.
    std::memset(out, 0, kRouteRequestBytes);
    MsgHeader header(MSG_ID_RouteRequest);
    header.Write(out);
    msgwire::PutI32(out + 16, region);
    // The position record carries a header of its own inside the message, which is why the origin
    // starts at 36 and not at 20.
    MsgHeader position(MSG_ID_PositionRecord);
    position.Write(out + 20);
    msgwire::PutI32(out + 36, originLongitude);
    msgwire::PutI32(out + 40, originLatitude);
    msgwire::PutU16(out + 44, TenthsOf(speed));
    msgwire::PutU16(out + 46, TenthsOf(heading));
    msgwire::PutI32(out + 60, destinationLongitude);
    msgwire::PutI32(out + 64, destinationLatitude);
    msgwire::PutU32(out + 68, kind);
    msgwire::PutU32(out + 72, requestNumber);
    msgwire::PutU16(out + 76, uint16_t(value));
    // Language 0 goes out as 1, and Read takes the 1 off again. The field is a single byte.
    out[85] = uint8_t(language + 1);
    msgwire::PutU16(out + 86, width);
    msgwire::PutU16(out + 88, height);
}

bool RouteRequestFields::Read(const uint8_t* message, uint32_t length) {
    // The length is tested before the id is read. On false no field has been changed; bytes beyond
    // the 92 are ignored.
    if (message == nullptr || length < kRouteRequestBytes || MsgId(message) != MSG_ID_RouteRequest) return false;
    region = msgwire::GetI32(message + 16);
    originLongitude = msgwire::GetI32(message + 36);
    originLatitude = msgwire::GetI32(message + 40);
    // Tenths are read back unsigned, so speed and heading come out between 0 and 6553.5.
    speed = msgwire::GetU16(message + 44) / 10.0;
    heading = msgwire::GetU16(message + 46) / 10.0;
    destinationLongitude = msgwire::GetI32(message + 60);
    destinationLatitude = msgwire::GetI32(message + 64);
    kind = msgwire::GetU32(message + 68);
    requestNumber = msgwire::GetU32(message + 72);
    value = int16_t(msgwire::GetU16(message + 76));
    language = int32_t(message[85]) - 1;
    width = msgwire::GetU16(message + 86);
    height = msgwire::GetU16(message + 88);
    return true;
}

int32_t LiveLanguageNumber() {
    Language* language = GetLanguage();
    const int32_t id = language ? language->CurrentLanguageId() : 0;
    // A negative id counts as language 0, so the byte Write derives from it never drops to 0 on
    // that account.
    return id < 0 ? 0 : id;
}

// ---- the route requester ----

RouteRequester::RouteRequester() = default;

RouteRequester::~RouteRequester() {
    // Returns only once a dispatch running into this requester has ended.
    if (m_attached)
        for (uint32_t id : kRouteAnswerIds)
            MsgOptions_SetHandler(id, nullptr);
    // Freed after the detaching above, since a running OnMessage may still be writing these
    // buffers.
    ProgramFree(m_image);
    ProgramFree(m_segments);
}

// The caller must hold m_lock, as connection threads append to this buffer. The image is not
// touched: it outlives a new request until the next Map Response replaces it.
void RouteRequester::DropPending() {
    ProgramFree(m_segments);
    m_segments = nullptr;
    m_segmentLength = 0;
}

void RouteRequester::Arm(int32_t tripId) {
    {
        // The number and the counts change under one lock. An answer to the previous request is
        // therefore either handled before this block, and its records dropped here, or it arrives
        // later and fails the number test in OnMessage.
        CLockGuard guard(m_lock);
        ++m_requestNumber;
        m_received = 0;
        m_expected = 0;
        m_tripId = tripId;
        DropPending();
        // An event still set from the last request would end the next wait at once.
        m_event.Reset();
        CTrip* trip = TripOf(tripId);
        if (trip != nullptr && trip->GetStopCount() >= 2) {
            const TripStop* from = trip->GetStop(0);
            const TripStop* to = trip->GetStop(1);
            m_origin[0] = from->stop.Longitude;
            m_origin[1] = from->stop.Latitude;
            m_destination[0] = to->stop.Longitude;
            m_destination[1] = to->stop.Latitude;
        }
    }
    // Done after the lock is released: the same call in the destructor waits for a running
    // dispatch, and that dispatch may itself be waiting for m_lock in OnMessage.
    bool attached = true;
    // The call stands before the && so that each of the three ids is tried even after one has
    // failed.
    for (uint32_t id : kRouteAnswerIds)
        attached = MsgOptions_SetHandler(id, this) == 1 && attached;
    m_attached = m_attached || attached;
}

int32_t RouteRequester::RequestAndWait(int32_t tripId, int32_t width, int32_t height) {
    // Must come before the send: an answer can arrive on a connection thread before the send
    // returns, and it needs the handler attached and the new number in place.
    Arm(tripId);
    RouteRequestFields request;
    request.region = LiveRegion();
    request.language = LiveLanguageNumber();
    request.kind = kRouteKindWithImage;
    // Clamped, not just cast: a width of 70000 goes out as 65535, where a cast would send 4464,
    // and a negative one goes out as 0.
    request.width = uint16_t(width < 0 ? 0 : width > 0xFFFF ? 0xFFFF : width);
    request.height = uint16_t(height < 0 ? 0 : height > 0xFFFF ? 0xFFFF : height);
    {
        // The number and the stops are copied out under the lock, which is released before sending
        // and waiting because OnMessage needs it to take the answers.
        CLockGuard guard(m_lock);
        request.requestNumber = m_requestNumber;
        request.originLongitude = m_origin[0];
        request.originLatitude = m_origin[1];
        request.destinationLongitude = m_destination[0];
        request.destinationLatitude = m_destination[1];
    }
    uint8_t bytes[kRouteRequestBytes];
    request.Write(bytes);
    if (SendToAll(bytes, sizeof bytes) == 0) return kRouteNotAnswered;
    const uint32_t waited = platform::WaitForSingleObject(&m_event, LiveModule::ReplyWaitMs());
    const int32_t result = waited == platform::kWaitObject0  ? kRouteAnswered
                           : waited == platform::kWaitTimeout ? kRouteNotAnswered
                                                              : kRouteWaitFailed;
    // Takes the buffer over from the requester, so the loading below runs without the lock.
    // Segments that still arrive for this request start a new buffer, which stays until the next
    // Arm drops it.
    uint8_t* segments = nullptr;
    uint32_t length = 0;
    {
        CLockGuard guard(m_lock);
        segments = m_segments;
        length = m_segmentLength;
        m_segments = nullptr;
        m_segmentLength = 0;
    }
    // Runs after a timeout as well: the maneuvers that did arrive are applied although the result
    // is 0.
    if (segments != nullptr) {
        // Looked up again by its id, since the trip may have gone during the wait. The records are
        // freed in either case.
        if (CTrip* trip = TripOf(tripId))
            if (TripDirections* directions = trip->GetDirections()) {
                ManeuverList& list = directions->Maneuvers();
                list.LoadSegments(segments, length);
                list.AccumulateTotals(0);
            }
        ProgramFree(segments);
    }
    return result;
}

int RouteRequester::OnMessage(const uint8_t* message, uint32_t length) {
    // 20 bytes cover the header and the echoed number; the subtraction in the Segments case relies
    // on this test too.
    if (message == nullptr || length < kFirstBodyField + 4) return 0;
    CLockGuard guard(m_lock);
    // An answer to an older request is neither stored nor counted.
    if (msgwire::GetU32(message + kFirstBodyField) != m_requestNumber) return 0;
    int result = 0;
    switch (MsgId(message)) {
    case MSG_ID_Segments: {
        // Whole records only; the rest of a cut one is not kept.
        const uint32_t records = (length - kSegmentsRecordsAt) / ManeuverList::kSegmentRecordBytes;
        // For a message of 400 bytes, 380 follow the offset of 20: 380 / 124 gives 3 records, so
        // 372 bytes are kept and the last 8 dropped.
        const uint32_t bytes = records * ManeuverList::kSegmentRecordBytes;
        // Several Segments messages are joined in order of arrival. The second test keeps the
        // 32-bit sum from wrapping into a block too small for the copies.
        if (bytes > 0 && m_segmentLength <= UINT32_MAX - bytes) {
            auto* grown = static_cast<uint8_t*>(AllocBlock(m_segmentLength + bytes, "RouteSegments", false, false));
            if (grown != nullptr) {
                if (m_segments) std::memcpy(grown, m_segments, m_segmentLength);
                std::memcpy(grown + m_segmentLength, message + kSegmentsRecordsAt, bytes);
                // The old block goes only after its bytes were copied, so a failed allocation
                // leaves the records held so far as they were.
                ProgramFree(m_segments);
                m_segments = grown;
                m_segmentLength += bytes;
            }
        }
        result = 1;
        break;
    }
    case MSG_ID_RouteSummary:
        // The announced count includes this summary: 4 means the summary and three other answers.
        // The summary may arrive last, because the others have been counted already when the
        // comparison below is made. The result stays 0 for this id.
        m_expected = length >= kRouteSummaryCountAt + 4 ? msgwire::GetI32(message + kRouteSummaryCountAt) : 0;
        m_summaryValue = length >= kRouteSummaryValueAt + 4 ? msgwire::GetI32(message + kRouteSummaryValueAt) : 0;
        break;
    case MSG_ID_MapResponse:
        if (length >= kMapResponseImageAt) {
            // The old image goes before the new one is allocated, so after a failed allocation
            // none is kept and CopyImage returns null.
            ProgramFree(m_image);
            m_image = nullptr;
            m_imageLength = 0;
            const uint32_t n = length - kMapResponseImageAt;
            // At least one byte is allocated, so that an empty image still has a non-null pointer
            // and counts as kept, with length 0.
            m_image = static_cast<uint8_t*>(AllocBlock(n ? n : 1, "RouteImage", false, false));
            if (m_image != nullptr) {
                std::memcpy(m_image, message + kMapResponseImageAt, n);
                m_imageLength = n;
                result = 1;
            }
        }
        break;
    default:
        // Leaves before the counting: only the three route answers may move the count towards the
        // announced one.
        return 0;
    }
    ++m_received;
    // Until the summary has come m_expected is 0 while m_received is at least 1, so the event
    // cannot be set early.
    if (m_received == m_expected) m_event.Set();
    return result;
}

// Hands out a copy because the next Map Response frees m_image on a connection thread. Arm does
// not clear the image, so after an unanswered request this can still be the one of an earlier
// route. *length is 0 whenever null is returned.
uint8_t* RouteRequester::CopyImage(uint32_t* length) {
    CLockGuard guard(m_lock);
    if (length) *length = 0;
    if (m_image == nullptr) return nullptr;
    auto* copy = static_cast<uint8_t*>(AllocBlock(m_imageLength ? m_imageLength : 1, "RouteImage", false, false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, m_image, m_imageLength);
    if (length) *length = m_imageLength;
    return copy;
}

uint32_t RouteRequester::RequestNumber() {
    CLockGuard guard(m_lock);
    return m_requestNumber;
}

int32_t RouteRequester::SummaryValue() {
    CLockGuard guard(m_lock);
    return m_summaryValue;
}

// 0 from Arm until the summary arrives.
int32_t RouteRequester::Expected() {
    CLockGuard guard(m_lock);
    return m_expected;
}

int32_t RouteRequester::Received() {
    CLockGuard guard(m_lock);
    return m_received;
}

// Back to 0 once RequestAndWait has taken the records over.
uint32_t RouteRequester::PendingSegmentBytes() {
    CLockGuard guard(m_lock);
    return m_segmentLength;
}

// ---- the guidance's messages ----

int32_t SendGuidanceRouteRequest(int32_t originLongitude, int32_t originLatitude, double speed, double heading,
                                 int32_t destinationLongitude, int32_t destinationLatitude, uint32_t requestNumber,
                                 uint32_t, int16_t value) {
    // The width and height keep their 0, as no image is asked for. The number is the caller's own;
    // the route requester's counter and event are not involved.
    RouteRequestFields request;
    request.region = LiveRegion();
    request.language = LiveLanguageNumber();
    request.originLongitude = originLongitude;
    request.originLatitude = originLatitude;
    request.speed = speed;
    request.heading = heading;
    request.destinationLongitude = destinationLongitude;
    request.destinationLatitude = destinationLatitude;
    request.kind = kRouteKindGuidance;
    request.requestNumber = requestNumber;
    request.value = value;
    uint8_t bytes[kRouteRequestBytes];
    request.Write(bytes);
    return SendToAll(bytes, sizeof bytes);
}

int Live_GuidanceRouteRequest(int32_t x, int32_t y, double heading, double speed, int32_t destinationX,
                              int32_t destinationY, uint32_t sequence, uint32_t flags, uint16_t responseSize) {
    // Heading and speed change places here. Both are doubles, so the compiler would not notice a
    // mix-up. The size keeps its 16 bits through the cast: 40000 becomes -25536 and Write puts it
    // out as 40000 again.
    return SendGuidanceRouteRequest(x, y, speed, heading, destinationX, destinationY, sequence, flags,
                                    int16_t(responseSize));
}

int32_t SendNewMon2Mon(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6, int32_t v7,
                       int32_t v8) {
    uint8_t bytes[kNewMon2MonBytes] = {};
    MsgHeader header(MSG_ID_NewMon2Mon);
    header.Write(bytes);
    // The wire order differs from the argument order: values 4 to 7 come before 1 to 3. The bytes
    // at 24 and 36 belong to no value and stay 0.
    msgwire::PutI32(bytes + 16, v4);
    msgwire::PutI32(bytes + 20, v5);
    msgwire::PutI32(bytes + 28, v6);
    msgwire::PutI32(bytes + 32, v7);
    msgwire::PutI32(bytes + 40, v1);
    msgwire::PutI32(bytes + 44, v2);
    msgwire::PutI32(bytes + 48, v3);
    msgwire::PutI32(bytes + 52, v8);
    return SendToServerConnections(bytes, sizeof bytes);
}

int32_t SendTravTimeReq(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6) {
    uint8_t bytes[kTravTimeReqBytes] = {};
    MsgHeader header(MSG_ID_TravTimeReq);
    header.Write(bytes);
    // The six values fill bytes 16 to 39; the last four bytes of the message stay 0.
    const int32_t values[] = {v1, v2, v3, v4, v5, v6};
    for (uint32_t i = 0; i < 6; ++i)
        msgwire::PutI32(bytes + 16 + 4 * i, values[i]);
    return SendToServerConnections(bytes, sizeof bytes);
}

void Live_ManeuverReport(int32_t maneuverIndex, int32_t newRoute) {
    // The index lands at byte 40 and the new-route value at 44. The send's result is dropped.
    SendNewMon2Mon(maneuverIndex, newRoute, 0, 0, 0, 0, 0, 0);
}

void Live_TravelTimeRequest(int32_t x, int32_t y, int32_t stopLongitude, int32_t stopLatitude, int32_t date,
                            int32_t time) {
    SendTravTimeReq(x, y, stopLongitude, stopLatitude, date, time);
}

// ---- traffic ----

int32_t RequestRouteTraffic(int32_t tripId, double lookAhead, bool requestFlag) {
    // Cut to whole miles: 2.9 becomes 2. What is not finite or does not fit an int32 becomes -1,
    // which keeps the whole route, and the cast never sees a value it cannot hold.
    const int32_t d = std::isfinite(lookAhead) && std::fabs(lookAhead) < 2147483647.0 ? int32_t(lookAhead) : -1;
    CTrip* trip = TripOf(tripId);
    if (trip == nullptr || !trip->IsRouted() || trip->GetLegCount() < 1) return 0;
    GridIndexSet* indexes = GetGridIndexes();
    GridIndex* level0 = indexes ? indexes->ForLevel(0) : nullptr;
    if (level0 == nullptr) return 0;
    std::vector<RoutePoint> kept;
    // Kept across the legs, so a leg that starts in the cell where the last one ended adds no
    // second point for it.
    uint32_t previousCell = GridIndex::kNoGrid;
    for (int32_t l = 0; l < trip->GetLegCount(); ++l) {
        RouteLeg* leg = trip->GetLeg(l);
        const RoutePoint* points = nullptr;
        // Brings the leg's shape up to date first.
        const uint32_t n = leg ? leg->GetShapePoints(&points, RouteLeg::kShapePoints) : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t cell = level0->GridIdAtPoint(points[i].x, points[i].y);
            // Compared with the last kept cell only: a route through cells A, A, B, A gives three
            // points, since it enters A twice. Points outside the grid are passed over.
            if (cell == GridIndex::kNoGrid || cell == previousCell) continue;
            kept.push_back(points[i]);
            previousCell = cell;
        }
    }
    // Drops points from the end until one lies within the distance, and never the first. On a
    // route that turns back towards its start, far points in the middle therefore stay.
    if (d >= 0 && kept.size() > 1) {
        const RoutePoint first = kept.front();
        while (kept.size() > 1 && GeoDistance(first.x, first.y, kept.back().x, kept.back().y, 0) > d)
            kept.pop_back();
    }
    if (kept.empty()) return 0;
    const int32_t handle = CreateTrafficRequest();
    if (handle < 0) return 0;
    // Latitude-like y goes in before x, matching the order in which Traffic_GetLink hands links
    // back.
    for (const RoutePoint& p : kept)
        TrafficRequest_AddLink(handle, p.y, p.x);
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const auto* request = dynamic_cast<TrafficRequest*>(registry->GetQueue(handle));
    const int32_t result = SendTrafficRequest(request, 0, requestFlag);
    // Deleted only after the send, because request points into the registry's entry for this
    // handle.
    Msg_ParserDelete(handle);
    return result;
}

int32_t Live_RouteTrafficForAlerts(int32_t tripId, double lookAhead) {
    return RequestRouteTraffic(tripId, lookAhead, false);
}

int32_t ApplyTrafficMessage(int32_t handle, int32_t tripId, int32_t x, int32_t y, const LiveTrafficSources& sources) {
    ParsedMessageRegistry* registry = GetParsedMessageRegistry();
    const auto* parsed = registry ? dynamic_cast<TrafficResult*>(registry->GetQueue(handle)) : nullptr;
    // A handle without a parsed "Traffic" ends here, before the alert type is told to refresh.
    if (parsed == nullptr) return 0;
    Language* language = sources.language ? sources.language : GetLanguage();
    const int32_t languageNumber = sources.languageNumber >= 0 ? sources.languageNumber : LiveLanguageNumber();
    TmcEventList table(sources.events, language);
    int32_t accepted = 0;
    for (uint32_t i = 0; i < parsed->items.Count(); ++i) {
        TrafficItemInfo item;
        // Stops at the first item that cannot be read; events already handed over stay.
        if (!Traffic_GetItem(parsed, i, &item)) break;
        TrafficEvent event;
        CWideString texts[3];
        SplitTexts(item.text, texts);
        event.roadText = texts[0];
        event.descriptionText = texts[1];
        event.locationText = texts[2];
        if (languageNumber != kNoDirectionLanguage)
            if (const char16_t* key = DirectionKey(item.kind))
                event.locationText.Append(DeclaredText(key, kFirstUpper | kLeadingSpace, language).GetBuffer());
        if (language != nullptr) {
            char16_t text[Language::kTmcEventTextChars + 1] = {};
            // The language's own text for the event code, where there is one, replaces the
            // description that came with the message.
            if (language->GetTmcEventText(item.value2, text, Language::kTmcEventTextChars + 1, 0))
                event.descriptionText.Assign(text);
        }
        int8_t category = 0;
        event.kind = EventType(table, item.value2, &category);
        // Holds the category found by EventType, not the code received in value2.
        event.eventCode = uint16_t(category);
        event.sourceRef = item.value4;
        for (uint32_t k = 0; k < item.linkCount; ++k) {
            int32_t second = 0, first = 0;
            // The out parameters come second coordinate first. The first link also becomes the
            // event's position; an unreadable link ends the list, and the points before it are
            // kept.
            if (!Traffic_GetLink(handle, i, k, &second, &first)) break;
            if (event.locationPoints.Count() == 0) {
                event.x = first;
                event.y = second;
            }
            event.locationPoints.Append(GeoPoint{first, second});
        }
        const uint32_t points = event.locationPoints.Count();
        // (0, 0) stands for "no position", and the distance is then left alone. Otherwise it is
        // measured to the midpoint of the first and last points, summed in 64 bits: 2000000000 +
        // 1000000000 exceeds an int32, but half of it fits.
        if ((x != 0 || y != 0) && points > 0) {
            const GeoPoint a = event.locationPoints[0], b = event.locationPoints[points - 1];
            const int32_t mx = int32_t((int64_t(a.x) + b.x) / 2), my = int32_t((int64_t(a.y) + b.y) / 2);
            event.distance = GeoDistance(x, y, mx, my, 0);
        }
        if (points == 0) continue;
        const bool both = item.kind == kBothDirections;
        const CWideString bothSides = both ? DeclaredText(u"traffic_bothsides", kFirstUpper, language) : CWideString();
        // A single point has no reverse, so one event stands for both directions and says so in
        // brackets.
        if (both && points == 1) {
            event.locationText.Append(u" (");
            event.locationText.Append(bothSides.GetBuffer());
            event.locationText.Append(u")");
        }
        // The alert manager places the record it is handed: the other direction starts from the event
        // as received.
        TrafficEvent reverse;
        if (both && points > 1) reverse = event;
        if (AlertMgr_AddTrafficEvent(tripId, event) > 0) ++accepted;
        if (both && points > 1) {
            reverse.locationText.Append(bothSides.GetBuffer());
            ReversePoints(reverse.locationPoints);
            // The reversed event starts at the former last point. Its distance needs no new
            // calculation, as the midpoint of the two ends is the same.
            reverse.x = reverse.locationPoints[0].x;
            reverse.y = reverse.locationPoints[0].y;
            // An item for both directions can count twice, so the result may exceed the number of
            // items.
            if (AlertMgr_AddTrafficEvent(tripId, reverse) > 0) ++accepted;
        }
    }
    if (auto* traffic = dynamic_cast<AlertMgrTraffic*>(AlertMgr_GetAlertType(AlertTypeIndex::kTraffic)))
        if (traffic->enabled.load()) {
            // The trip is stored before the flag, so a thread that sees the refresh request also
            // sees its trip. This happens even when no event was accepted.
            traffic->tripId.store(tripId);
            traffic->needsRefresh.store(true);
        }
    return accepted;
}
