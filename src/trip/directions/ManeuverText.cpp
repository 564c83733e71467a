#include "trip/directions/ManeuverText.h"

#include <cstdio>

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
    Word(language, ManeuverTextKeys::kStart, kTextCapitalise, start);
    Word(language, ManeuverTextKeys::kExit, 0, exit);
    Word(language, ManeuverTextKeys::kUnnamedRoad, 0, unnamed);
    Word(language, kilometres ? ManeuverTextKeys::kKilometres : ManeuverTextKeys::kMiles, 0, unit);
    int32_t lines = 0;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const Maneuver* m = list.GetAt(i);
        if (m == nullptr || m->legIndex != legIndex) continue;
        out.Append(m->turnCode != 0 && m->turnText[0] != 0 ? m->turnText : start);
        out.Append(u" ");
        out.Append(m->name[0] != 0 ? m->name : unnamed);
        char figures[kFigureBytes];
        if (Maneuver::IsRoundaboutForm(m->linkForm) && m->roundaboutExit > 0) {
            out.Append(u", ");
            out.Append(exit);
            std::snprintf(figures, sizeof figures, " %u", unsigned(m->roundaboutExit));
            AppendNarrow(out, figures);
        }
        int32_t hours = 0;
        int32_t minutes = 0;
        HoursToHoursMinutes(m->time / kThousandths, &hours, &minutes);
        std::snprintf(figures, sizeof figures, "  %.2f ", m->distance / kThousandths);
        AppendNarrow(out, figures);
        out.Append(unit);
        std::snprintf(figures, sizeof figures, "  %d:%02d\n", hours, minutes);
        AppendNarrow(out, figures);
        ++lines;
    }
    return lines;
}
