// The route cursor: the vehicle symbol moved on from the newest fix between fixes, along the route's
// segments where the fix lies on the route, else straight ahead, with its heading turned gradually.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dqorutil/GeoMath.h"
#include "dqorutil/ProgressHandle.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "guidance/GpsDemoPlayer.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/LinkEnds.h"
#include "link/LinkShape.h"
#include "platform/kernel/Clock.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

// Turns milliseconds times miles per hour into miles: 1000 ms at 60 gives 60000 / 3600000, about
// 0.0167 miles.
constexpr double kMsHoursMiles = 1.0 / 3600000.0;
constexpr double kFullPosition = 10000.0;
constexpr double kFullProgress = 100.0; // the playback progress's range
constexpr double kTrackStepPercent = 5.0;
// Turn limits in whole degrees for AdvanceAlongRoute: above the first a bend is refused at any
// speed, above the second only from kFastTurnSpeed on.
constexpr int32_t kRefusedTurn = 149;
constexpr int32_t kRefusedFastTurn = 74;
constexpr double kFastTurnSpeed = 25.0;
constexpr double kKilometresPerMile = 1.609344;
// Farther than any cursor runs between two fixes; keeps the sums within the world's micro-degrees.
constexpr double kMaxReckonMiles = 100.0;
constexpr int64_t kMaxLongitude = 180000000, kMaxLatitude = 90000000; // micro-degrees

bool ReceiverRuns(int32_t type) { return GPSData::Instance().GetReceiverState(type) > 0; }

// Takes off whole turns until the value lies in -360..360, both ends included. The sign stays: 370
// becomes 10, but -90 is not turned into 270.
double Wrap360(double h) {
    while (h > 360.0) h -= 360.0;
    while (h < -360.0) h += 360.0;
    return h;
}

// The miles of a polyline, and the point and bearing at a fraction of them.
double PolylineMiles(const CDynArray<GeoPoint>& shape) {
    double miles = 0.0;
    for (uint32_t i = 1; i < shape.Count(); ++i)
        miles += GeoDistance(shape[i - 1].x, shape[i - 1].y, shape[i].x, shape[i].y, 0);
    return miles;
}

// Walks the pieces until the one holding the wanted distance and interpolates on it. The bearing
// is read as well as written, so the caller must set it first; with fewer than two points it stays
// untouched and the first point, or 0,0 for an empty shape, is the answer.
GeoPoint PointAtFraction(const CDynArray<GeoPoint>& shape, double total, double fraction, double* bearing) {
    const double wanted = std::clamp(fraction, 0.0, 1.0) * total;
    double walked = 0.0;
    for (uint32_t i = 1; i < shape.Count(); ++i) {
        const GeoPoint a = shape[i - 1], b = shape[i];
        const double piece = GeoDistance(a.x, a.y, b.x, b.y, 0);
        // The last piece is taken even when rounding left the walked sum a little short of the
        // wanted distance.
        if (walked + piece >= wanted || i + 1 == shape.Count()) {
            // Two equal neighbouring points make a piece of length 0; the test keeps it out of the
            // division.
            const double t = piece > 0.0 ? std::clamp((wanted - walked) / piece, 0.0, 1.0) : 0.0;
            *bearing = GeoBearing(a, b, *bearing);
            return GeoPoint{int32_t(std::lround(a.x + (b.x - a.x) * t)), int32_t(std::lround(a.y + (b.y - a.y) * t))};
        }
        walked += piece;
    }
    return shape.Count() ? shape[0] : GeoPoint{0, 0};
}

// A position on a segment's link (ten-thousandths along the link) as the share of the link driven.
double DriveShare(const RouteSegment& s, uint16_t position) {
    // Position 2500 is 0.25 of the link driven along it, but 0.75 when it is driven against its
    // direction.
    const double along = position / kFullPosition;
    return s.forward ? along : 1.0 - along;
}

double CursorHeading(const PositionFix& cursor) {
    return cursor.match.gridId != GpsRoadMatch::kNoGrid ? cursor.match.heading : cursor.course;
}

} // namespace

double GuidanceState::PredictedSpeed(const PositionFix& newest, const PositionFix* previous) {
    double v = newest.speed;
    // Adds half of the last change: 40 after 30 predicts 45. Hard braking, 8 after 30, would give
    // -3 and is held at 1. Without a previous fix the newest speed is taken as it is, with no
    // lower bound.
    if (previous) v = std::max(1.0, v + (v - previous->speed) / 2.0);
    return v;
}

// Answers the cursor when it was moved and null when it was not. copyFix first refreshes the whole
// cursor from the newest fix; force skips the extrapolation switch, the age limit and the minimum
// speed. The route walk is tried first, and straight reckoning serves only a fix that is matched
// to a road.
PositionFix* GuidanceState::UpdateRouteProgress(bool copyFix, bool force) {
    const GpsManager* gps = Guidance_GetGpsManager();
    const PositionFix* newest = GetLatestPosition();
    if ((!force && !(gps && gps->ExtrapolationOn())) || newest == nullptr) return nullptr;
    const bool demo = ReceiverRuns(kReceiverRouteDemo);
    const bool playback = ReceiverRuns(kReceiverTrackPlayback);
    uint32_t elapsed = platform::GetTickCount() - lastFixTick;
    if (!demo) {
        if (elapsed > kMaxExtrapolationAge && !force) return nullptr;
        // Added after the age test, so the look-ahead does not use up part of the permitted age.
        // The demo gets none.
        elapsed += kLookAhead;
    } else if (elapsed > kMaxExtrapolationAge) {
        // The demo's first step, or the first after a pause: the time since the last fix was not
        // driven, and counting it would throw the vehicle far along (or off the end of) the route.
        elapsed = 0;
    }
    // A standing vehicle is not moved on. The cursor still takes over the newest speed, and the
    // whole fix with copyFix, though the answer is null.
    if (newest->speed <= minMovingSpeed && !force) {
        if (copyFix) cursor = *newest;
        cursor.speed = newest->speed;
        return nullptr;
    }
    double v = PredictedSpeed(*newest, GetPreviousPosition());
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    // The second modulo brings a negative remainder back into range: -1 becomes kRoadClasses - 1,
    // so the class is a valid index for the speed table.
    const int32_t roadClass = ((newest->match.words[0] % CTrip::kRoadClasses) + CTrip::kRoadClasses) % CTrip::kRoadClasses;
    const double profileSpeed = trip ? trip->GetRoadSpeed(CTrip::kRoadSpeed1Kind, roadClass) : -1.0;
    // The posted limit of the road comes with the speed-limit query; until then the profile speaks.
    const double limit = 0.0;
    if (force) {
        if (limit > 0.0) {
            if (v <= kBlendSpeedLimit || v > limit) v = (limit + v) / 2.0;
        } else if (v <= kBlendSpeedLimit && profileSpeed > 0.0) {
            // A slow prediction is pulled halfway to the profile: 10 with a profile speed of 50
            // gives 30, provided 10 is within kBlendSpeedLimit.
            v = (profileSpeed + v) / 2.0;
        }
    }
    const double factor = GPSData::Instance().GetPlaybackSpeedFactor();
    if (demo) {
        // The demo drops the predicted speed and drives at the road's own speed, while a played
        // track keeps the speed of its fixes; both are scaled by the playback factor.
        v = (limit > 0.0 ? limit : profileSpeed) * factor;
    } else if (playback) {
        v *= factor;
    }
    const double distance = double(elapsed) * v * kMsHoursMiles;
    GeoPoint point{0, 0};
    const PositionFix fix = *newest;
    const int found = AdvanceAlongRoute(&point, fix, distance);
    // Must follow AdvanceAlongRoute, which reads the heading the cursor had so far as the start of
    // a turn. Copied earlier, the fix's heading would take its place and the swing would begin
    // from the wrong angle.
    if (copyFix) cursor = fix;
    if (found) {
        AnimateHeading(copyFix);
    } else if (fix.match.gridId != GpsRoadMatch::kNoGrid) {
        DeadReckon(&point, fix, distance);
    } else {
        return nullptr;
    }
    // The same point goes into the degrees, the raw position and both matches, so readers of any
    // of these fields see one place.
    cursor.latitude = point.y * 0.000001;
    cursor.longitude = point.x * 0.000001;
    cursor.x = point.x;
    cursor.y = point.y;
    cursor.match.x = point.x;
    cursor.match.y = point.y;
    cursor.previousMatch.x = point.x;
    cursor.previousMatch.y = point.y;
    return &cursor;
}

// Finds the fix's segment on the first leg, walks the distance from there over as many segments as
// it takes, then sets up the turn that AnimateHeading plays. With 0 the caller must not use the
// point and falls back on DeadReckon.
int GuidanceState::AdvanceAlongRoute(GeoPoint* out, const PositionFix& fix, double distance) {
    if (!IsOnMatchedLink(fix)) return 0;
    const Navigator* navigator = Guidance_GetNavigator();
    CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    RouteLeg* leg = trip && trip->IsRouted() ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr) return 0;
    const RouteSegment* segments = nullptr;
    const int32_t count = int32_t(leg->GetSegments(&segments));
    int32_t start = 0;
    if (const TripDirections* directions = trip->Directions()) {
        // The search starts at the current maneuver's first segment, so on a route that uses a
        // link twice the pass already driven is not found again. A negative index counts as the
        // first maneuver.
        const Maneuver* m = directions->Maneuvers().Get(std::max(navigator->CurrentManeuverIndex(), 0));
        if (m) start = m->firstSegment;
    }
    if (start < 0 || count == 0) return 0;
    const bool forward = fix.match.direction == 1;
    const bool demo = ReceiverRuns(kReceiverRouteDemo);
    int32_t own = -1;
    // From here on f is the share of the link already driven, in driving direction: a match at 0.3
    // driven against the link gives 0.7.
    double f = forward ? fix.match.fraction : 1.0 - fix.match.fraction;
    // The demo goes on from where it placed its vehicle last: matched again, a point just past a
    // junction may fall back onto the link before it, and the vehicle would never get past.
    const bool resumeDemo = demo && demoWalk.segment >= 0 && demoWalk.segment < count &&
                            segments[demoWalk.segment].gridId == demoWalk.gridId &&
                            segments[demoWalk.segment].link == demoWalk.link;
    // The remembered place holds only while the same index still carries the same grid and link;
    // after a change of route the search below decides.
    if (resumeDemo) {
        own = demoWalk.segment;
        f = demoWalk.along;
    }
    for (int32_t i = start; i < count && own < 0; ++i)
        if (int32_t(segments[i].gridId) == fix.match.gridId && segments[i].link == fix.match.link &&
            (segments[i].forward != 0) == forward)
            own = i;
    if (own < 0) return 0;
    // One measured length per segment index. The list only grows, so entries of an earlier route
    // remain and are told apart by their grid and link.
    while (walkLengths.Count() < uint32_t(count))
        if (walkLengths.Append(WalkLength{}) == CDynArray<WalkLength>::kFailed) return 0;

    double heading = CursorHeading(cursor);
    bool placed = false;
    int32_t at = own;
    for (int32_t i = own; i < count; ++i) {
        const RouteSegment& s = segments[i];
        const bool segmentForward = s.forward != 0;
        const auto loadShape = [&]() { return LoadWalkShape(s); };
        WalkLength& measured = walkLengths[uint32_t(i)];
        // A length is measured again only when the segment at this index is another link or the
        // entry has no valid length, which spares loading the shapes of links that are merely
        // passed.
        if (measured.gridId != s.gridId || measured.link != s.link || measured.miles < 0.0) {
            if (!loadShape()) return 0;
            measured.gridId = s.gridId;
            measured.link = s.link;
            measured.miles = PolylineMiles(walkShape);
        }
        const double length = measured.miles;
        // The demo ends where the route does, at its last segment's exit; the walk otherwise runs on to
        // the link's end.
        const double ends = demo && i + 1 == count ? DriveShare(s, s.exitPosition) : 1.0;
        // On a link of 2 miles with a quarter driven, 1.5 miles are left.
        const double remaining = length * ends - length * f;
        // A distance that exactly uses up the link goes on to the next one, and a link of length 0
        // is passed over before it could be a divisor.
        if (distance < remaining && length > 0.0) {
            if (!loadShape()) return 0;
            double fraction = distance / length + f;
            // Stored before the fraction is mirrored, because the next call takes it as f, which
            // counts in driving direction.
            if (demo) demoWalk = {i, s.gridId, s.link, fraction};
            // The shape runs along the link, so 0.7 driven against it lies at 0.3 of the shape.
            if (!segmentForward) fraction = 1.0 - fraction;
            double bearing = heading;
            *out = PointAtFraction(walkShape, length, fraction, &bearing);
            // The shape's bearing runs along the link; driven against it the heading turns round.
            heading = segmentForward ? bearing : std::fmod(bearing + 180.0, 360.0);
            placed = true;
            at = i;
            break;
        }
        // The rest is carried over: 0.5 miles with 0.2 left on this link leaves 0.3 for the next,
        // which begins at its entry position and not at its end point.
        distance -= remaining;
        if (i + 1 < count) {
            const RouteSegment& next = segments[i + 1];
            f = DriveShare(next, next.entryPosition);
        } else {
            f = 0.0;
        }
    }
    if (!placed && demo && count > 0 && LoadWalkShape(segments[count - 1])) {
        // The demo's vehicle waits at the route's end until its player starts it again.
        const RouteSegment& last = segments[count - 1];
        double bearing = heading;
        *out =
            PointAtFraction(walkShape, PolylineMiles(walkShape), last.exitPosition / kFullPosition, &bearing);
        heading = last.forward ? bearing : std::fmod(bearing + 180.0, 360.0);
        demoWalk = {count - 1, last.gridId, last.link, DriveShare(last, last.exitPosition)};
        placed = true;
        at = count - 1;
    }
    // Outside the demo, a walk that runs past the route's last link ends here, and the caller
    // reckons straight ahead instead.
    if (!placed) return 0;

    // A swing starts only when the target changes. With the same target the one under way keeps
    // its start tick; resetting it at each call would hold the symbol near its old heading.
    if (heading != headingTo) {
        const double old = CursorHeading(cursor);
        // The start is set back by kTurnHeadStart, so the first frame already shows part of the
        // turn.
        headingStartTick = platform::GetTickCount() - kTurnHeadStart;
        headingFrom = old;
        headingTo = heading;
        // The turn folded into 0..180: a reversal is the sharpest turn, not none.
        int32_t turn = std::abs(int32_t(std::lround(heading - old))) % 360;
        // From 350 to 10 the difference is 340, which folds to a turn of 20.
        if (turn > 180) turn = 360 - turn;
        // Applies only when the walk has left the link of the fix. A bend of 90 degrees is refused
        // at 30 miles per hour and taken at 20.
        if (!demo && at != own && (turn > kRefusedTurn || (turn > kRefusedFastTurn && fix.speed >= kFastTurnSpeed))) {
            // Too sharp a bend to swing the symbol round before the next fix: it waits at the end of
            // the link it is on.
            headingTo = old;
            GeoPoint from{0, 0}, to{0, 0};
            uint16_t fromKey = 0, toKey = 0;
            // The end reached in driving direction replaces the walked point. If the end points
            // cannot be read, the walked point stays and only the heading is held.
            if (Link_GetEndPoints(Link_OpenGrid(matchSources, uint32_t(fix.match.gridId)), fix.match.link, &from, &to,
                                  &fromKey, &toKey))
                *out = forward ? to : from;
        }
    }
    if (demo) SetDemoProgress(*trip, *navigator);
    return 1;
}

// Shows the driven share of the route on the playback's progress: 5 left of 20 sets 75. The
// position stays as it was when there is no total or the remaining distance is unknown or larger
// than the total.
void GuidanceState::SetDemoProgress(const CTrip& trip, const Navigator& navigator) {
    ProgressHandle* progress = GPSData::Instance().GetPlaybackProgress();
    const int64_t routed = trip.SumLegTotals();
    if (progress == nullptr || routed <= 0) return;
    // Leg totals are thousandths of a mile; they are brought to the user's unit to be compared
    // with the navigator's distance.
    const double unit = GetDistUnitsSetting() == 1 ? kKilometresPerMile : 1.0;
    const double total = double(routed) * 0.001 * unit;
    const double remaining = navigator.RouteDistance(Navigator::kNextStopDistance);
    if (remaining == -1.0 || remaining < 0.0 || remaining > total) return;
    progress->SetPosition(int32_t(std::lround((total - remaining) / total * kFullProgress)));
}

// Keeps the shape of one link, so repeated steps on the same link load nothing.
bool GuidanceState::LoadWalkShape(const RouteSegment& s) {
    if (walkShapeGrid == int32_t(s.gridId) && walkShapeLink == s.link) return true;
    // The key is cleared before loading: after a failed load the buffer must not pass for the
    // shape of the link it held before.
    walkShapeGrid = GpsRoadMatch::kNoGrid;
    if (Link_GetShapePoints(walkShape, Link_OpenGrid(matchSources, s.gridId), s.link, nullptr) == 0)
        return false;
    walkShapeGrid = int32_t(s.gridId);
    walkShapeLink = s.link;
    return true;
}

void GuidanceState::DeadReckon(GeoPoint* out, const PositionFix& fix, double distance) {
    cursor.match.heading = fix.match.heading;
    // Compass degrees run clockwise from north, the sine and cosine anticlockwise from east.
    // Heading 90 gives angle 0, so the whole distance goes into longitude; heading 0 gives it all
    // to latitude. Fractions of a degree are dropped.
    const double angle = (90.0 - std::trunc(fix.match.heading)) * std::numbers::pi / 180.0;
    // An infinite or undefined distance counts as 0 and leaves the point at the match.
    const double miles = std::isfinite(distance) ? std::clamp(distance, -kMaxReckonMiles, kMaxReckonMiles) : 0.0;
    // The scale needs the latitude, as a mile spans more degrees of longitude the farther it is
    // from the equator. The sums are 64 bits wide so that the clamp comes before narrowing.
    const int64_t x = int64_t(fix.match.x) + LongitudeScale(std::cos(angle) * miles, fix.match.y);
    const int64_t y = int64_t(fix.match.y) + std::llround(std::sin(angle) * miles * kMicroDegreesPerMile);
    out->x = int32_t(std::clamp(x, -kMaxLongitude, kMaxLongitude));
    out->y = int32_t(std::clamp(y, -kMaxLatitude, kMaxLatitude));
}

// Plays the turn set up by AdvanceAlongRoute: the heading is worked out from the time since
// headingStartTick, not from the last frame, so the number of calls does not change the pace.
void GuidanceState::AnimateHeading(bool clampTurn) {
    double h = CursorHeading(cursor);
    if (h == headingTo) return;
    // Picks the short way round: from 350 to 10 the difference of -340 becomes 20, a turn to the
    // right.
    double diff = Wrap360(headingTo - headingFrom);
    if (diff > 180.0) diff -= 360.0;
    if (diff < -180.0) diff += 360.0;
    // With clampTurn a wide turn jumps at once to within kClampedTurn of the target, on the side
    // it comes from, and only the rest is swung.
    if (clampTurn && std::fabs(diff) > kClampedTurn) {
        const double step = diff > 0 ? kClampedTurn : -kClampedTurn;
        headingFrom = std::fmod(headingTo - step + 360.0, 360.0);
        diff = step;
    }
    // The time grows with the angle: 90 degrees take half of kTurnMsPer180 plus the fixed
    // kTurnBaseMs.
    const uint32_t duration = uint32_t(std::lround(std::fabs(diff) / 180.0 * kTurnMsPer180)) + kTurnBaseMs;
    const uint32_t elapsed = platform::GetTickCount() - headingStartTick;
    if (elapsed < duration) {
        h = headingFrom + diff * double(elapsed) / double(duration);
    } else {
        h = headingTo;
        // Start and target now agree, so a later call finds no difference left to play.
        headingFrom = headingTo;
        headingStartTick = 0;
    }
    cursor.match.heading = Wrap360(h);
}

int GuidanceState::MoveAlongRoute(int32_t command, double amount, bool player) {
    if (player) {
        // The beginning control puts the demo's vehicle back at the route's start; the others move the
        // playing track, by 5 % of its file (1 ahead, 2 back) or by amount % (3 ahead, 4 back).
        if (command == 0) return Guidance_RestartRouteDemo() ? 1 : 0;
        if (command < 1 || command > 4 || !ReceiverRuns(kReceiverTrackPlayback) || !std::isfinite(amount))
            return 0;
        const double percent = command <= 2 ? kTrackStepPercent : std::clamp(amount, 0.0, 100.0);
        // Odd commands seek ahead and even ones back: command 4 with amount 10 asks for -10.
        GPSData::Instance().RequestPlaybackSeek(int32_t(std::lround(command % 2 == 1 ? percent : -percent)));
        return 1;
    }
    Navigator* navigator = Guidance_GetNavigator();
    CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    RouteLeg* leg = trip && trip->IsRouted() ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr || trip->SumLegTotals() < 0) return 0;
    const double unit = GetDistUnitsSetting() == 1 ? kKilometresPerMile : 1.0;
    const double total = trip->SumLegTotals() * 0.001 * unit;
    // r is the distance still to go, so moving ahead makes it smaller. Ahead stops at 0.1 before
    // the stop, and back at the whole route.
    double r = navigator->RouteDistance(Navigator::kNextStopDistance);
    if (r < 0.0) return 0;
    switch (command) {
    case 0: r = total; break;
    case 1: r = std::max(r - amount, 0.1); break;
    case 2: r = std::min(r + amount, total); break;
    // The amount is a percentage of the whole route here: 10 on a route of 50 moves by 5.
    case 3: r = std::max(r - amount * 0.01 * total, 0.1); break;
    case 4: r = std::min(r + amount * 0.01 * total, total); break;
    default: return 0;
    }
    // Both values are what remains, in thousandths of the user's unit. With a total of 10 and a
    // goal of 4, a first segment of 3000 leaves 7000 and is passed; a second of 5000 would leave
    // 2000, so the goal lies on it, at (7000 - 4000) / 5000 = 0.6.
    const double goal = std::round(r * 1000.0);
    double ahead = total * 1000.0;
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg->GetSegments(&segments);
    for (uint32_t i = 0; i < count; ++i) {
        const RouteSegment& s = segments[i];
        // Only the part between entry and exit counts: 2500 to 10000 on a link of 2000 gives 1500.
        const double length = std::abs(int32_t(s.exitPosition) - int32_t(s.entryPosition)) / kFullPosition *
                              s.linkLength * unit;
        // The last segment is taken whatever is left, so rounding cannot run past the route.
        if (ahead - length > goal && i + 1 < count) {
            ahead -= length;
            continue;
        }
        const PositionFix* newest = GetLatestPosition();
        // Starts from the newest fix, so fields not set below, such as the speed, keep their
        // values.
        PositionFix fix = newest ? *newest : PositionFix{};
        CDynArray<GeoPoint> shape;
        if (Link_GetShapePoints(shape, Link_OpenGrid(matchSources, s.gridId), s.link, nullptr) == 0) return 0;
        double fraction = length > 0.0 ? std::clamp((ahead - goal) / length, 0.0, 1.0) : 0.0;
        const double entered = s.entryPosition / kFullPosition;
        // Turns the share of the segment into a place along the link: entered at 0.8 and left at
        // 0.2, half of it gives 0.8 - 0.5 * 0.6 = 0.5.
        fraction = s.forward ? entered + fraction * (s.exitPosition - s.entryPosition) / kFullPosition
                             : entered - fraction * (s.entryPosition - s.exitPosition) / kFullPosition;
        double bearing = 0.0;
        const GeoPoint p = PointAtFraction(shape, PolylineMiles(shape), fraction, &bearing);
        if (!s.forward) bearing = std::fmod(bearing + 180.0, 360.0);
        fix.match.gridId = int32_t(s.gridId);
        fix.match.link = s.link;
        fix.match.direction = s.forward ? 1 : 0;
        fix.match.fraction = float(fraction);
        fix.match.x = p.x;
        fix.match.y = p.y;
        fix.match.heading = bearing;
        fix.x = p.x;
        fix.y = p.y;
        fix.latitude = p.y * 0.000001;
        fix.longitude = p.x * 0.000001;
        fix.course = bearing;
        // Pushed like a received fix, so the next step starts from the moved place and not from
        // the last real one.
        positions.Push(&fix);
        cursor = fix;
        // Forgets the demo's place, which would otherwise take precedence over the new match in
        // AdvanceAlongRoute.
        demoWalk.segment = -1;
        // After a move back the vehicle may lie before the current maneuver, where the segment
        // search would miss it; index 0 lets it start at the first maneuver again.
        navigator->SetCurrentManeuverIndex(0);
        return 1;
    }
    return 0;
}
