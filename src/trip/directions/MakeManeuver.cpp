// Making maneuvers: names, route number texts, phonemes and signs of a stretch's first link, the road
// identity that tells one named road from the next, and the order of a road's route numbers.
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/EncodingConversion.h"
#include "grid/LinkInfoRecord.h"
#include "grid/PhonemeNamesRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/LinkEnds.h"
#include "link/StreetNames.h"
#include "region/RegionFunctions.h"
#include "region/RouteCoder.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripOptions.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"

namespace {

using directionstext::CopyText;

// Jurisdiction text kinds and forms of the abbreviations a maneuver shows.
constexpr int32_t kStateTextKind = 7;
constexpr int32_t kStateTextForm = 7;
constexpr int32_t kCountryAbbrevKind = 6;
constexpr int32_t kCountryAbbrevForm = 2;
constexpr int32_t kNameChars = Maneuver::kNameUnits - 1;
constexpr int32_t kPhonemeChars = Maneuver::kPhonemeBytes - 1;

void CopyNarrow(char* out, int32_t bytes, const char* text, int32_t maxChars) {
    int32_t n = 0;
    for (; text && n < bytes - 1 && n < maxChars && text[n]; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// Letters and digits of a road text, upper-cased: "I-95", "i 95" and "I95" read alike.
void Canonical(const char16_t* text, char16_t* out, int32_t units) {
    int32_t n = 0;
    for (int32_t i = 0; text && text[i] && n < units - 1; ++i) {
        char16_t c = text[i];
        if (c == u' ' || c == u'-' || c == u'.' || c == u'\t') continue;
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        out[n++] = c;
    }
    out[n] = 0;
}

// Whether the street name reads as the formatted route number. The coder has no text-to-number parse
// yet; a name that spells the number's own display text (up to spacing, hyphens and case) is the one
// case the maneuver's names depend on.
bool NameIsRouteText(const char16_t* street, const char16_t* routeText) {
    char16_t a[ManeuverList::kStreetNameUnits];
    char16_t b[ManeuverList::kStreetNameUnits];
    Canonical(street, a, ManeuverList::kStreetNameUnits);
    Canonical(routeText, b, ManeuverList::kStreetNameUnits);
    const size_t n = std::char_traits<char16_t>::length(a);
    return n > 0 && n == std::char_traits<char16_t>::length(b) && std::char_traits<char16_t>::compare(a, b, n) == 0;
}

// The Name Info row of the link's name in the current language; false without the grid or its names.
bool ChosenNameInfo(const GridRef& grid, uint16_t link, NameInfoRecord& out) {
    if (!grid.HasGrid()) return false;
    const NameInfoView names(grid);
    if (!names.IsBound() || names.RecordCount() == 0) return false;
    const LinkInfoView infos(grid);
    out = LinkInfo_GetNameInfo(infos.Get(link), names, GetLanguage());
    return true;
}

int32_t CurrentLanguageNumber() {
    const Language* language = GetLanguage();
    return language ? language->CurrentLanguageId() : 0;
}

} // namespace

NameInfoRecord NoRoadIdentity() {
    NameInfoRecord r{};
    r.name = NameInfoRecord::kGlobalReference;
    r.phoneme = NameInfoRecord::kGlobalReference;
    return r;
}

int GetRoadIdentity(NameInfoRecord& out, uint32_t gridId, uint16_t link) {
    GridRef grid;
    if (gridId != GridRef::kNoGrid) Trip_OpenGrid(gridId, grid);
    return GetRoadIdentity(out, grid, link);
}

int GetRoadIdentity(NameInfoRecord& out, const GridRef& grid, uint16_t link) {
    if (ChosenNameInfo(grid, link, out)) return 1;
    // The name goes, its language byte and the phoneme word stay: the identity of "no name" in the
    // language the caller was in.
    out.name = (out.name & ~NameInfoRecord::kReferenceMask) | NameInfoRecord::kGlobalReference;
    out.streetType = 0;
    out.prefix = 0;
    out.suffix = 0;
    return 0;
}

void GetRoadNamePhoneme(uint32_t gridId, uint16_t link, char* out, int32_t capacity) {
    if (out == nullptr || capacity <= 0) return;
    GridRef grid;
    if (gridId == GridRef::kNoGrid || Trip_OpenGrid(gridId, grid) != kGridDone) return;
    NameInfoRecord name{};
    if (!ChosenNameInfo(grid, link, name)) return;
    if (int32_t(name.Language()) != CurrentLanguageNumber()) return;
    char text[StreetNameLimits::kPhonemeOutBytes] = {};
    Link_GetPhonemeText(name.PhonemeReference(), PhonemeNamesView(grid), text, StreetNameLimits::kPhonemeChars);
    CopyNarrow(out, capacity + 1 < int32_t(sizeof text) ? capacity + 1 : int32_t(sizeof text), text, capacity);
}

void SortRouteNumbers(int32_t& n, uint32_t values[3], char texts[3][kRouteTextBytes]) {
    if (n <= 1 || (values[0] & RouteNumbers::kNumberMask) < RouteNumbers::kTypeDivisor) return;
    if (values[1] == values[0]) values[1] = 0;
    if (values[2] == values[0]) values[2] = 0;
    if (values[2] == values[1]) values[2] = 0;
    // A stable insertion sort of three: by number part, empty ones last.
    auto key = [](uint32_t v) -> uint32_t {
        const uint32_t part = v & RouteNumbers::kNumberMask;
        return part == 0 ? 0x10000u : part;
    };
    for (int i = 1; i < 3; ++i) {
        for (int j = i; j > 0 && key(values[j]) < key(values[j - 1]); --j) {
            std::swap(values[j], values[j - 1]);
            char t[kRouteTextBytes];
            std::memcpy(t, texts[j], kRouteTextBytes);
            std::memcpy(texts[j], texts[j - 1], kRouteTextBytes);
            std::memcpy(texts[j - 1], t, kRouteTextBytes);
        }
    }
    n = 0;
    for (int i = 0; i < 3; ++i)
        if (values[i] != 0) ++n;
}

Maneuver* ManeuverList::MakeManeuver(uint32_t reasons, uint8_t direction, bool stateAsAbbreviation,
                                     const char* countryText, int32_t country, int32_t state, uint8_t toll,
                                     uint8_t roadClass, uint8_t linkForm, uint32_t routeNumber,
                                     const char* routeText, uint32_t gridId, uint16_t link,
                                     const ManeuverExtra& extra) const {
    Maneuver* m = HeapNew<Maneuver>();
    if (m == nullptr) return nullptr;
    m->Init();
    m->reasons = reasons;
    m->state = state;
    m->country = country;
    m->direction = direction;
    CopyNarrow(m->countryText, sizeof m->countryText, countryText, 3);
    m->heightLimit = m->weightLimit = m->lengthLimit = m->widthLimit = Maneuver::kNoLimit;
    if (stateAsAbbreviation && state >= 1)
        Region_GetJurisdictionText(nullptr, state, kStateTextKind, kStateTextForm, m->stateText,
                                   sizeof m->stateText);
    else if (country > 0)
        Region_GetJurisdictionText(nullptr, country, kCountryAbbrevKind, kCountryAbbrevForm, m->stateText,
                                   sizeof m->stateText);
    m->toll = toll;
    m->roadClass = roadClass;
    m->linkForm = linkForm;
    m->routeNumber = routeNumber;
    // Up to four bytes, as far as the caller's text goes (a shorter one is terminated).
    if (routeText) std::memcpy(m->routeText, routeText, strnlen(routeText, sizeof m->routeText - 1));
    m->extraFloat[0] = extra.f[0];
    m->extraFloat[1] = extra.f[1];
    m->extraInt[0] = extra.i[0];
    m->extraInt[1] = extra.i[1];

    if (Maneuver::IsRoundaboutForm(linkForm)) {
        int32_t x = 0;
        int32_t y = 0;
        if (Link_GetRoundaboutCentre(gridId, link, &x, &y)) m->roundaboutPoint = {x, y};
    }

    char16_t street[kStreetNameUnits] = {};
    Link_GetStreetNameW(gridId, link, street, kStreetNameUnits, true, true, true, condensed, kExitTextUsualFlags,
                        false, LanguageObject());
    GetRoadNamePhoneme(gridId, link, m->phoneme, kPhonemeChars);

    if (m->IsRampOrRoundabout()) {
        GridRef grid;
        if (Trip_OpenGrid(gridId, grid) == kGridDone) m->signPost = LinkSignPostView(grid).Get(link);
        m->ReadSignPost(*this, gridId, link, linkForm);
    }

    char16_t routeName[kStreetNameUnits] = {};
    const bool noSign = m->signPost.exitNumber == -1 && m->signPost.formerExitNumber == -1 &&
                        m->signPost.descriptionOffset == -1;
    if (routeNumber != 0 && noSign && m_coder != nullptr) {
        region::RouteNumber value;
        std::memcpy(value.prefix, m->routeText, region::kRoutePrefixBytes);
        value.code = routeNumber;
        CNarrowString text;
        if (m_coder->CodeToText(value, text, country & 0xFF, m->stateText) && !text.IsEmpty()) {
            char16_t formatted[kStreetNameUnits] = {};
            NarrowToWide(text.GetBuffer(), -1, formatted, kStreetNameUnits);
            if (NameIsRouteText(street, formatted))
                CopyText(street, kStreetNameUnits, formatted);
            else
                CopyText(routeName, kStreetNameUnits, formatted);
        }
    }
    if (routeName[0] == 0) {
        CopyText(routeName, kStreetNameUnits, street);
        street[0] = 0;
    }
    // The street name of a signposted ramp is its exit text already (the link's own naming rule).
    CopyText(m->name, kNameChars + 1, routeName);
    CopyText(m->streetName, kNameChars + 1, street);
    return m;
}
