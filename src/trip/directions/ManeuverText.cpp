/*
 * Builds the listing of one leg by walking the whole maneuver list once and folding each run of
 * maneuvers under one instruction into a single line. The fixed words are looked up before the
 * walk, through the language object or from the keys themselves. In a group the first maneuver
 * supplies the turn, the road and the exit, the last one the road named after "onto", and distance
 * and time are summed over all of them. Text is only appended to out, so what the caller already
 * has there stays.
 */
#include "trip/directions/ManeuverText.h"

#include <cstdio>
#include <string_view>

#include "dqorutil/EncodingConversion.h"
#include "language/Language.h"
#include "language/TextFlags.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"

namespace {

constexpr int32_t kWordUnits = 64;
constexpr int32_t kFigureBytes = 64;
constexpr double kThousandths = 1000.0;

void Word(Language* language, const char* key, uint32_t flags, char16_t* out) {
    if (language != nullptr) {
        language->Translate(key, out, kWordUnits, flags);
        return;
    }
    NarrowToWide(key, -1, out, kWordUnits);
}

void AppendNarrow(CWideString& out, const char* text) {
    char16_t wide[kFigureBytes] = {};
    NarrowToWide(text, -1, wide, kFigureBytes);
    out.Append(wide);
}

} // namespace

int32_t ManeuverText_FormatLeg(const ManeuverList& list, int32_t legIndex, bool kilometres, Language* language,
                               CWideString& out) {
    char16_t start[kWordUnits] = {};
    char16_t unnamed[kWordUnits] = {};
    char16_t unit[kWordUnits] = {};
    char16_t exit[kWordUnits] = {};
    char16_t onto[kWordUnits] = {};
    Word(language, ManeuverTextKeys::kStart, kTextCapitalise, start);
    Word(language, ManeuverTextKeys::kExit, 0, exit);
    Word(language, ManeuverTextKeys::kOnto, 0, onto);
    Word(language, ManeuverTextKeys::kUnnamedRoad, 0, unnamed);
    Word(language, kilometres ? ManeuverTextKeys::kKilometres : ManeuverTextKeys::kMiles, 0, unit);
    // Returns a pointer into the maneuver or to the shared unnamed word, so two maneuvers without
    // a name yield the same text.
    auto nameOf = [&](const Maneuver& m) { return m.name[0] != 0 ? m.name : unnamed; };
    int32_t lines = 0;
    for (uint32_t i = 0; i < list.Count();) {
        const Maneuver* m = list.GetAt(i);
        if (m == nullptr || m->legIndex != legIndex) {
            ++i;
            continue;
        }
        // The maneuvers driven under this one's instruction (the road a ramp or roundabout leads onto).
        int32_t distance = m->distance;
        double time = m->time;
        const Maneuver* last = m;
        uint32_t next = i + 1;
        // A group also ends where the leg changes, so its sums never take in another leg's
        // maneuvers.
        for (; next < list.Count() && !list.StartsGroup(next); ++next) {
            const Maneuver* k = list.GetAt(next);
            if (k == nullptr || k->legIndex != legIndex) break;
            distance += k->distance;
            time += k->time;
            last = k;
        }
        out.Append(m->turnCode != 0 && m->turnText[0] != 0 ? m->turnText : start);
        out.Append(u" ");
        out.Append(nameOf(*m));
        char figures[kFigureBytes];
        if (Maneuver::IsRoundaboutForm(m->linkForm) && m->roundaboutExit > 0) {
            out.Append(u", ");
            out.Append(exit);
            std::snprintf(figures, sizeof figures, " %u", unsigned(m->roundaboutExit));
            AppendNarrow(out, figures);
        }
        // Compares the characters, not the pointers: a road that keeps its name through the group,
        // or stays unnamed, is not repeated after "onto".
        if (last != m && std::u16string_view(nameOf(*last)) != std::u16string_view(nameOf(*m))) {
            out.Append(u" ");
            out.Append(onto);
            out.Append(u" ");
            out.Append(nameOf(*last));
        }
        int32_t hours = 0;
        int32_t minutes = 0;
        // The sums are in thousandths: a distance of 12340 prints as 12.34, and a time of 1250 is
        // 1.25 hours, printed as 1:15.
        HoursToHoursMinutes(time / kThousandths, &hours, &minutes);
        std::snprintf(figures, sizeof figures, "  %.2f ", distance / kThousandths);
        AppendNarrow(out, figures);
        out.Append(unit);
        std::snprintf(figures, sizeof figures, "  %d:%02d\n", hours, minutes);
        AppendNarrow(out, figures);
        ++lines;
        i = next;
    }
    return lines;
}
