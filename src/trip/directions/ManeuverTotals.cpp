// The running totals of the maneuvers: distance and time from the start of their leg and of the trip,
// with the time spent at stops, at borders and in the driver breaks of the on-duty rules; and the
// maneuvers of a route received from outside.
#include <algorithm>

#include "dqorutil/CHeap.h"
#include "grid/GridBytes.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"

namespace {

// Options and stop times come in minutes, maneuver times are in thousandths of an hour: a wait of
// 45 minutes becomes 750.
constexpr double kMinutesToThousandthsOfHour = 1000.0 / 60.0;

// A "Segments" record: offsets of its fields.
namespace SegmentRecord {
constexpr uint32_t kTime = 0; // hundredths of a thousandth of an hour
constexpr uint32_t kExternalIndex = 4;
constexpr uint32_t kDistance = 8;
constexpr uint32_t kReasons = 12;
constexpr uint32_t kLegIndex = 16;
constexpr uint32_t kFirstSegment = 18;
constexpr uint32_t kLastSegment = 20;
constexpr uint32_t kReportTag = 22;
// The name takes 48 units of two bytes, so it ends at 24 + 96 = 120, where kRoadClass begins;
// another length would move the fields behind it.
constexpr uint32_t kName = 24; // 48 UTF-16 units
constexpr uint32_t kRoadClass = 120;
constexpr uint32_t kLinkForm = 121;
constexpr uint32_t kRoundaboutExit = 122;
constexpr uint32_t kTurnCode = 123;
} // namespace SegmentRecord
constexpr double kRecordTimeScale = 0.01;

} // namespace

// Each maneuver's totals are those of the one before it plus its own share, so a call may resume
// at from as long as the earlier maneuvers already have theirs. m_breakClock, the time since the
// last break, outlives the call: it restarts at maneuver 0, and a call with a later from goes on
// with the value it finds.
void ManeuverList::AccumulateTotals(uint32_t from) {
    const uint32_t count = Count();
    if (from >= count) return;
    const CTrip* trip = m_trip;
    auto option = [trip](int32_t id) { return trip ? trip->GetOption(id) : 0; };
    const double breakPeriod = option(TripOption::kBreakTime) * kMinutesToThousandthsOfHour;
    const double breakWait = option(TripOption::kBreakWaitTime) * kMinutesToThousandthsOfHour;
    const double borderWait = option(TripOption::kBorderWaitTime) * kMinutesToThousandthsOfHour;
    const bool ferryMiles = option(TripOption::kFerryMiles) != 0;
    const bool firstStop = option(TripOption::kFirstStop) != 0;

    // With -1 the first maneuver of the list counts as the start of a leg, even for leg 0.
    int32_t previousLeg = from > 0 ? GetAt(from - 1)->legIndex : -1;
    for (uint32_t i = from; i < count; ++i) {
        Maneuver* m = GetAt(i);
        const Maneuver* before = i > 0 ? GetAt(i - 1) : nullptr;
        const int32_t leg = m->legIndex;
        const bool newLeg = leg != previousLeg;
        m->legDistance = !newLeg && before ? before->legDistance : 0.0;
        m->legTime = !newLeg && before ? before->legTime : 0.0;
        m->tripDistance = before ? before->tripDistance : 0.0;
        // Without the ferry option a ferry adds no distance, but its time is still added below.
        if (ferryMiles || m->roadClass != Maneuver::kFerryClass) {
            m->tripDistance += m->distance;
            m->legDistance += m->distance;
        }
        m->tripTime = before ? before->tripTime : 0.0;
        if (before == nullptr) m_breakClock = 0.0;
        m->tripTime += m->time;
        m->legTime += m->time;
        m_breakClock += m->time;
        if (m->reasons & ManeuverReason::kAfterBreak) {
            m->tripTime += breakWait;
            m->legTime += breakWait;
            m_breakClock = 0.0;
        }
        if (borderWait > 0 && i > 0 && (m->reasons & ManeuverReason::kCountry)) {
            m->tripTime += borderWait;
            m->legTime += borderWait;
        }
        // The stop of a leg is charged to the leg's first maneuver, once; the stop of leg 0 counts
        // only when the first-stop option is set.
        if (newLeg && (firstStop || leg != 0)) {
            const TripStop* stop = trip ? trip->GetStop(leg) : nullptr;
            if (stop && stop->Time != 0) {
                const double wait = stop->Time * kMinutesToThousandthsOfHour;
                // The wait goes into the trip's time only; the leg's time does not include it.
                m->tripTime += wait;
                if (stop->OnDuty) m_breakClock += wait;
            }
            if (breakPeriod > 0) {
                // One break is charged for each full period exceeded: with a period of 8000 and a
                // clock of 17000 two breaks are added and 1000 stays on the clock. A clock equal
                // to the period adds none. The test for a positive period above is what lets this
                // loop end.
                while (m_breakClock > breakPeriod) {
                    m_breakClock -= breakPeriod;
                    m->tripTime += breakWait;
                }
            }
        }
        if (newLeg) previousLeg = leg;
    }
}

// Appends to the list without emptying it first. The running totals are not part of a record, so
// they are not set here.
void ManeuverList::LoadSegments(const uint8_t* body, size_t length) {
    namespace R = SegmentRecord;
    // Testing length first keeps the unsigned subtraction from wrapping on a short body. An
    // incomplete record at the end is ignored.
    for (size_t at = 0; body != nullptr && length >= kSegmentRecordBytes && at <= length - kSegmentRecordBytes;
         at += kSegmentRecordBytes) {
        const uint8_t* p = body + at;
        Maneuver* m = HeapNew<Maneuver>();
        m->Init();
        m->time = double(LoadU32(p + R::kTime)) * kRecordTimeScale;
        m->externalIndex = int32_t(LoadU32(p + R::kExternalIndex));
        m->distance = int32_t(LoadU32(p + R::kDistance));
        m->reasons = LoadU32(p + R::kReasons);
        // The indices are signed in 16 bits: a stored 0xFFFF reads back as -1.
        m->legIndex = int16_t(LoadU16(p + R::kLegIndex));
        m->firstSegment = int16_t(LoadU16(p + R::kFirstSegment));
        m->lastSegment = int16_t(LoadU16(p + R::kLastSegment));
        m->reportTag = LoadU16(p + R::kReportTag);
        for (int32_t c = 0; c < Maneuver::kNameUnits - 1; ++c)
            m->name[c] = char16_t(LoadU16(p + R::kName + 2 * uint32_t(c)));
        m->name[Maneuver::kNameUnits - 1] = 0;
        m->roadClass = LoadU8(p + R::kRoadClass);
        m->linkForm = LoadU8(p + R::kLinkForm);
        m->roundaboutExit = LoadU8(p + R::kRoundaboutExit);
        m->turnCode = LoadU8(p + R::kTurnCode);
        m->ShrinkLinks();
        // The list did not take the maneuver, so it is still owned here and must be freed; loading
        // goes on with the next record.
        if (Append(m) == CPtrArray::kFailed) HeapDelete(m);
    }
    built = 1;
}

// Writes as many whole records as fit and returns the bytes used, so a small buffer gets the first
// maneuvers only. The subtraction cannot wrap, because at grows by a record only after that room
// was found.
size_t ManeuverList::WriteSegments(uint8_t* out, size_t capacity) const {
    namespace R = SegmentRecord;
    size_t at = 0;
    for (uint32_t i = 0; out != nullptr && i < Count() && capacity - at >= kSegmentRecordBytes; ++i) {
        const Maneuver* m = GetAt(i);
        uint8_t* p = out + at;
        std::fill(p, p + kSegmentRecordBytes, uint8_t(0));
        const double time = m->time / kRecordTimeScale;
        // Adding 0.5 rounds to nearest: a time of 1250 is stored as 125000, even if the division
        // lands just below it. Zero, negative and too large times are stored as 0, since
        // converting a value outside the range would be undefined.
        StoreU32(p + R::kTime, time > 0 && time < 4294967295.0 ? uint32_t(time + 0.5) : 0);
        StoreU32(p + R::kExternalIndex, uint32_t(m->externalIndex));
        StoreU32(p + R::kDistance, uint32_t(m->distance));
        StoreU32(p + R::kReasons, m->reasons);
        StoreU16(p + R::kLegIndex, uint16_t(m->legIndex));
        StoreU16(p + R::kFirstSegment, uint16_t(m->firstSegment));
        StoreU16(p + R::kLastSegment, uint16_t(m->lastSegment));
        StoreU16(p + R::kReportTag, m->reportTag);
        // Stops before the last unit, which the fill left at 0, so the stored name is always
        // terminated.
        for (int32_t c = 0; c < Maneuver::kNameUnits - 1 && m->name[c]; ++c)
            StoreU16(p + R::kName + 2 * uint32_t(c), uint16_t(m->name[c]));
        StoreU8(p + R::kRoadClass, m->roadClass);
        StoreU8(p + R::kLinkForm, m->linkForm);
        StoreU8(p + R::kRoundaboutExit, m->roundaboutExit);
        StoreU8(p + R::kTurnCode, m->turnCode);
        at += kSegmentRecordBytes;
    }
    return at;
}
