// Arrival times for SDK clients (Generic Information 6, 12, 13, 14): the guidance trip planned from the
// vehicle's place, leg by leg, with the arrival of each as minutes after the start of today.
#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "dqorutil/TimeHelpers.h"
#include "msg/MsgResultSets.h"
#include "msg/SdkCore.h"
#include "qorapp/qorsdkmain/QorSdkMain.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

constexpr int32_t kInfoPoiCategories = 4;
constexpr int32_t kInfoLegs = 6;
constexpr int32_t kInfoRemainingLegs = 12;
constexpr int32_t kInfoTotals = 13;
constexpr int32_t kInfoTotalsToo = 14;
constexpr int32_t kNoValue = -1;
constexpr uint32_t kInfoIdAt = 16;
constexpr uint32_t kInfoValueAt = 20;
constexpr int32_t kMinutesPerHour = 60;
// Leg lengths are thousandths of a mile, leg times thousandths of an hour.
constexpr double kThousandth = 0.001;
constexpr double kKilometresPerMile = 1.609344;
constexpr int32_t kKilometres = 1;

// Minutes since local midnight: 14:05 gives 14 * 60 + 5 = 845.
int32_t StartMinute() {
    CalendarTime now{};
    GetLocalTimeFields(&now);
    return int32_t(now.hour) * kMinutesPerHour + int32_t(now.minute);
}

// A raw time of 1500 is 1.5 hours and gives 90. Each leg becomes whole minutes by itself, so an
// elapsed time is a sum of whole minutes and not the conversion of a summed raw time.
int32_t LegMinutes(int32_t rawTime) {
    int32_t hours = 0, minutes = 0;
    HoursToHoursMinutes(rawTime * kThousandth, &hours, &minutes);
    return hours * kMinutesPerHour + minutes;
}

// A row {number1, number2, float A, float B}: each float's low half first.
void AddRow(GenericInformationResult* reply, int32_t number1, int32_t number2, double a, double b) {
    // The row's columns take 32-bit integers, so each eight-byte double travels as two of them,
    // which the client has to join again.
    uint8_t halves[16];
    msgwire::PutDouble(halves, a);
    msgwire::PutDouble(halves + 8, b);
    GenericInformation_AddRow(reply, number1, number2, msgwire::GetI32(halves), msgwire::GetI32(halves + 4),
                              msgwire::GetI32(halves + 8), msgwire::GetI32(halves + 12), "", "");
}

} // namespace

void QorSdkMain::OnGenericInformation(uint32_t, const SdkMessageView& message) {
    // An id that the message is too short to hold reads as -1. That matches none of the ids below,
    // so the request ends without an answer.
    const int32_t infoId = message.bytes && message.length >= kInfoIdAt + 4
                               ? msgwire::GetI32(message.bytes + kInfoIdAt)
                               : kNoValue;
    const int32_t infoValue = message.bytes && message.length >= kInfoValueAt + 4
                                  ? msgwire::GetI32(message.bytes + kInfoValueAt)
                                  : kNoValue;
    // The other information ids are answered by their own work.
    if (infoId != kInfoLegs && infoId != kInfoRemainingLegs && infoId != kInfoTotals &&
        infoId != kInfoTotalsToo && infoId != kInfoPoiCategories)
        return;
    ParsedMessageRegistry* registry = SdkCore::GetRegistry();
    const int32_t slot = registry ? registry->CreateParser(MSG_ID_GenericInformation) : -1;
    auto* reply = registry ? dynamic_cast<GenericInformationResult*>(registry->GetQueue(slot)) : nullptr;
    if (reply) {
        reply->rows.RemoveAll();
        if (infoId == kInfoPoiCategories) {
            reply->infoId = uint32_t(infoId);
            reply->infoValue = 0;
            AnswerPoiCategories(reply);
        } else if (infoId == kInfoRemainingLegs) {
            AnswerRemainingLegTimes(reply);
        } else {
            AnswerLegTimes(reply, uint32_t(infoId), infoValue);
        }
        // The send is made also when no row was added, as for 6 without a trip.
        GenericInformation_Send(reply, replyTo, -1);
    }
    if (registry) Msg_ParserDelete(slot);
}

void QorSdkMain::AnswerLegTimes(GenericInformationResult* reply, uint32_t infoId, int32_t infoValue) {
    reply->infoId = infoId;
    reply->infoValue = 0;
    TripManager* manager = Trip_GetManager();
    const int32_t tripId = SdkTripServicesInUse().guidanceTripId();
    CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    // Planning comes before the legs are counted and read, because it recalculates the route they
    // belong to. A trip without stops is not planned.
    if (trip && trip->GetStopCount() > 0) SdkTripServicesInUse().routeFromHere(trip);
    const bool kilometres = TripApi_GetOption(tripId, TripOption::kDistUnits) == kKilometres;
    const int32_t start = StartMinute();
    int32_t elapsed = 0;
    // Starting from the current minute lets a summary without legs report an arrival of now, with
    // 0 minutes elapsed.
    int32_t arrival = start;
    double total = 0.0;
    // Only the last computation's legs are kept: 12 reads those.
    legTable.SetCount(0);
    const int32_t legs = trip ? trip->GetLegCount() : 0;
    for (int32_t k = 0; k < legs; ++k) {
        const RouteLeg* leg = trip->GetLeg(k);
        // A missing leg counts as zero time and distance but still gets its record, so positions
        // in legTable keep matching leg numbers.
        const int32_t rawTime = leg ? leg->time : 0;
        double distance = (leg ? leg->distance : 0) * kThousandth;
        if (kilometres) distance *= kKilometresPerMile;
        elapsed += LegMinutes(rawTime);
        total += distance;
        // The time is stored raw and the distance already in the user's unit.
        // AnswerRemainingLegTimes relies on this: it converts the time and leaves the distance
        // alone.
        legTable.Append(SdkLegRecord{rawTime, distance});
        // The arrival does not wrap at midnight: a start of 1430 and 30 minutes of driving give
        // 1460, which is 00:20 of the next day.
        arrival = start + elapsed;
        if (infoId == uint32_t(kInfoLegs)) AddRow(reply, k + 1, arrival, elapsed, distance);
    }
    // An infoValue of 0 gives an infinity (or NaN without distance): the client's to read.
    if (infoId != uint32_t(kInfoLegs)) AddRow(reply, arrival, elapsed, total / double(infoValue), total);
}

// Nothing is planned here. The legs come from the trip as it stands and the later ones take their
// values from legTable, so an earlier request for 6, 13 or 14 has to have filled it.
void QorSdkMain::AnswerRemainingLegTimes(GenericInformationResult* reply) {
    reply->infoId = uint32_t(kInfoLegs);
    reply->infoValue = 0;
    TripManager* manager = Trip_GetManager();
    const int32_t tripId = SdkTripServicesInUse().guidanceTripId();
    const CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    const bool kilometres = TripApi_GetOption(tripId, TripOption::kDistUnits) == kKilometres;
    const int32_t legs = trip ? trip->GetLegCount() : 0;
    const int32_t start = StartMinute();
    int32_t elapsed = 0;
    for (int32_t i = 0; i < legs; ++i) {
        double distance = 0.0;
        int32_t minutes = 0;
        if (i == 0) {
            SdkTripServicesInUse().nextStop(&distance, &minutes);
            // Guidance gives miles, so this distance needs the conversion that the stored ones
            // have already had.
            if (kilometres) distance *= kKilometresPerMile;
        } else {
            // A leg the last computation did not give reads as empty.
            const int32_t at = int32_t(legTable.Count()) - legs + i;
            // The table is matched to the trip from its end, since legs already driven drop off
            // the front. With 5 records and 3 legs left, i = 1 reads record 3 and i = 2 record 4.
            // With 2 records and 4 legs, i = 1 gives -1 and reads as empty.
            const SdkLegRecord record =
                at >= 0 && at < int32_t(legTable.Count()) ? legTable[uint32_t(at)] : SdkLegRecord{};
            distance = record.distance;
            minutes = LegMinutes(record.rawTime);
        }
        elapsed += minutes;
        AddRow(reply, i + 1, start + elapsed, elapsed, distance);
    }
}
