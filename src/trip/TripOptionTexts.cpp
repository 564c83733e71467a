// The texts by which some options are written in trip files and shown.
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/TextCompare.h"
#include "trip/TripOptions.h"

namespace {

constexpr const char16_t* kRouteTypes[] = {u"Quickest", u"Shortest", u"Avoid Major Roads", u"Economic"};
constexpr const char16_t* kVehicleTypes[] = {
    u"Auto",      u"Van",        u"RV",      u"Truck",   u"Bus",
    u"TruckEdit", u"Motorcycle", u"Bicycle", u"Walking", u"As The Crow Flies",
    u"Carpool",   u"Taxi"};
constexpr const char16_t* kTollTypes[] = {u"Tolls Off", u"Cash", u"Discount"};
constexpr const char16_t* kTimesOfDay[] = {u"Nominal", u"AMRush", u"MidDay", u"PMRush", u"WkndDay", u"Night"};

constexpr int32_t kConvRateChars = 16;
constexpr int32_t kDefaultConvRate = 10000;

template <size_t N>
const char16_t* NameOf(const char16_t* const (&names)[N], int32_t value, int32_t optionId) {
    if (value >= 0 && static_cast<size_t>(value) < N) return names[value];
    const int32_t fallback = TripOptions_Default(optionId);
    return fallback >= 0 && static_cast<size_t>(fallback) < N ? names[fallback] : names[0];
}

bool FoldedEqual(const char16_t* a, const char16_t* b) {
    const auto la = static_cast<int32_t>(std::char_traits<char16_t>::length(a));
    const auto lb = static_cast<int32_t>(std::char_traits<char16_t>::length(b));
    return la == lb && CompareWideFoldedCounted(a, la, b, lb) == 0;
}

template <size_t N>
int32_t ValueOf(const char16_t* const (&names)[N], const char16_t* text, int32_t optionId) {
    if (text == nullptr) return TripOptions_Default(optionId);
    for (size_t i = 0; i < N; ++i)
        if (FoldedEqual(text, names[i])) return static_cast<int32_t>(i);
    return TripOptions_Default(optionId);
}

bool Contains(const char16_t* text, const char16_t* word) {
    return text && std::u16string_view(text).find(word) != std::u16string_view::npos;
}

} // namespace

const char16_t* RouteTypeName(int32_t value) {
    return NameOf(kRouteTypes, value, TripOption::kRouteType);
}

const char16_t* VehicleTypeName(int32_t value) {
    return NameOf(kVehicleTypes, value, TripOption::kVehicleType);
}

const char16_t* TollTypeName(int32_t value) {
    return NameOf(kTollTypes, value, TripOption::kTollType);
}

const char16_t* TimeOfDayName(int32_t value) {
    return NameOf(kTimesOfDay, value, TripOption::kM2MTime);
}

int32_t ParseRouteType(const char16_t* text, bool lenient) {
    if (!lenient) return ValueOf(kRouteTypes, text, TripOption::kRouteType);
    if (Contains(text, u"Quickest") || Contains(text, u"Practical")) return 0;
    if (Contains(text, u"Shortest")) return 1;
    if (Contains(text, u"Avoid Major Roads")) return 2;
    return TripOptions_Default(TripOption::kRouteType);
}

int32_t ParseVehicleType(const char16_t* text) {
    return ValueOf(kVehicleTypes, text, TripOption::kVehicleType);
}

int32_t ParseTollType(const char16_t* text) {
    return ValueOf(kTollTypes, text, TripOption::kTollType);
}

int32_t ParseTimeOfDay(const char16_t* text) {
    return ValueOf(kTimesOfDay, text, TripOption::kM2MTime);
}

int32_t ParseConvRate(const char16_t* text) {
    if (text == nullptr || text[0] == 0) return kDefaultConvRate;
    int64_t value = 0;
    int32_t i = 0;
    while (i < kConvRateChars && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const bool negative = i < kConvRateChars && text[i] == u'-';
    if (i < kConvRateChars && (text[i] == u'-' || text[i] == u'+')) ++i;
    for (; i < kConvRateChars && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (text[i] - u'0');
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t GetDistUnitsSetting() {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt("User Settings", "DistUnits") : 0;
}
