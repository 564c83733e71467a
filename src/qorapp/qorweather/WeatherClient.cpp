/*
 * Asks the live service for the weather at one position and turns the reply into texts for the
 * screens. Invoke compares position, unit, language and time with the last request; if the held
 * answer still serves, it returns 0 without sending, else it sends and copies the reply into
 * m_received. OnSuccess then moves m_received into m_answer, which the accessors read, so a call
 * that brings no forecast days leaves the shown forecast as it was. The forecast accessors all
 * pass through ParameterCheck, so an index outside the forecast gives an empty text.
 */
#include "qorapp/qorweather/WeatherClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/StopRecord.h"
#include "geocode/address/StopSnap.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/CleanupMatches.h"
#include "platform/kernel/Clock.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "stopmgr/StopTexts.h"

namespace {

constexpr char kTempUnitsKey[] = "TempUnits";
constexpr char kEquivalenceKey[] = "EquivalenceDistance";
constexpr double kMicroDegrees = 1000000.0;
constexpr double kDegreesPerMicroDegree = 0.000001;
constexpr int64_t kSecondsPerMinute = 60;
constexpr size_t kSettingBytes = 64;
constexpr size_t kLineBytes = 512;
// "%d°": at most 15 characters for the current temperature, 7 for a forecast's.
constexpr size_t kCurrentTemperatureBytes = 16;
constexpr size_t kForecastTemperatureBytes = 8;
constexpr int32_t kLocationNameChars = 128;
// How far the road that names the place may lie from the weather's position.
constexpr int32_t kNamingRoadMilliMiles = 5000;

CWideString Wide(const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

// The smaller of bytes and the array's own size bounds the write, so a caller's larger limit
// cannot overrun text. The sign is appended to the wide string afterwards: 21 becomes "21°".
CWideString Degrees(int32_t value, size_t bytes) {
    char text[kCurrentTemperatureBytes];
    std::snprintf(text, bytes < sizeof text ? bytes : sizeof text, "%d", int(value));
    CWideString out;
    out.AssignNarrow(text);
    out.Append(u"\u00B0");
    return out;
}

// Turns the reply's pointers into owned strings, so the item outlives the proxy's memory. A null
// block gives an item with present false; a null text becomes "", because a std::string must not
// be built from a null pointer.
WeatherConditionsItem Copy(const qor3__Conditions* c) {
    WeatherConditionsItem item;
    if (c == nullptr) return item;
    item.present = true;
    item.description = c->Description ? c->Description : "";
    item.descriptionLong = c->DescriptionLong ? c->DescriptionLong : "";
    item.temperature = c->Temperature;
    item.icon = c->Icon ? c->Icon : "";
    item.daylight = c->IsDaylight;
    item.url = c->Url ? c->Url : "";
    return item;
}

int32_t CurrentLanguage() {
    Language* language = GetLanguage();
    return language != nullptr ? language->CurrentLanguageId() : 0;
}

AppHubMember* MakeWeatherClient(AppHub*) {
    return HeapNew<WeatherClient>();
}

} // namespace

WeatherClient::WeatherClient() {
    m_header.soap_default(m_proxy.Soap());
    m_request.soap_default(m_proxy.Soap());
    m_response.soap_default(m_proxy.Soap());
    InitSoap();
    InstallConnectHook();
    if (CLogMgr* log = GetLogMgr()) m_categoryId = log->GetCategory(kWeatherLogCategory);
    LoadEndpoint(kWeatherSection);
    char text[kSettingBytes] = {};
    if (ConfigStore* store = GetConfigStore())
        store->GetString(kWeatherSection, kEquivalenceKey, text, sizeof text);
    // An unset or empty distance becomes 0, and since Invoke needs the distance moved to be
    // strictly below it, such a client asks the service on every call. The setting is read just
    // here, so a change reaches only clients constructed later.
    m_equivalenceMiles = text[0] ? std::strtod(text, nullptr) : 0.0;
    if (CDevicePlatform* device = GetPlatform())
        device->GetDeviceId(m_deviceId, int32_t(sizeof m_deviceId - 1));
    m_deviceId[sizeof m_deviceId - 1] = 0;
    // Must follow the soap_default of m_request above, which would reset the field.
    m_request.deviceId = m_deviceId;
}

WeatherClient::~WeatherClient() {
    // The worker runs Invoke, which uses m_proxy and the log category, so it has to stop before
    // either is released.
    StopWorker();
    m_proxy.Destroy();
    if (m_categoryId >= 0)
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_categoryId);
}

void WeatherClient::ApplyEndpoint(int save) {
    m_proxy.endpoint = EndpointForProxy();
    ReparseUrl();
    if (save == 1) SaveEndpoint(kWeatherSection);
}

// Fills the m_header that Invoke attaches to the request, so it has to run before Invoke for the
// account to be sent.
void WeatherClient::SetAuthHeader() {
    LoadAccount(kWeatherSection, kLiveServiceSection);
    Account().Fill(&m_header);
}

void WeatherClient::LogError(const char* format, const char* text) {
    char line[kLineBytes];
    // The caller's format takes the one text. The finished line is then logged through "%s", so a
    // percent sign inside the text is not read as a format again. Longer lines are cut at 511
    // characters.
    std::snprintf(line, sizeof line, format, text != nullptr ? text : "");
    LogPrintf(m_categoryId, kWebLogLevelError, __FILE__, __LINE__, "%s", line);
}

int WeatherClient::Invoke() {
    // Measured before m_request is overwritten below, because m_request still holds the position
    // last asked for, in degrees; it is scaled back to micro-degrees to match the members.
    const double miles =
        GeoDistance(int32_t(m_request.longitude * kMicroDegrees), int32_t(m_request.latitude * kMicroDegrees),
                    longitude, latitude, kGeoUnitMiles);
    const int32_t language = CurrentLanguage();
    ConfigStore* store = GetConfigStore();
    const int32_t units = store != nullptr ? store->GetInt(kWeatherSection, kTempUnitsKey) : 0;
    const int64_t now = platform::ReadUtcSeconds();
    // With 30 cache minutes and a last request at second 1000, the answer serves through second
    // 2799 and has expired at 2800. The product is widened to 64 bits first, since a large
    // CacheMinutes times 60 does not fit in 32.
    if (m_answer.present && miles < m_equivalenceMiles && units == m_answerUnits &&
        language == m_answerLanguage && m_answer.cacheMinutes > 0 &&
        now < m_requestSeconds + int64_t(m_answer.cacheMinutes) * kSecondsPerMinute)
        return 0;

    m_answerUnits = units;
    m_answerLanguage = language;
    m_request.latitude = latitude * kDegreesPerMicroDegree;
    m_request.longitude = longitude * kDegreesPerMicroDegree;
    m_request.tempUnit = qor3__TempUnit(units);
    m_request.lang = qor3__Languages(language);
    m_requestSeconds = now;
    ++requestsSent;
    // Emptied before sending, so that a failure or a reply without forecast days leaves nothing
    // for OnSuccess to take over.
    m_received = WeatherAnswer();
    const int result = InvokeWithFallback([&] {
        // Set inside the lambda, so each run of it sends the account header.
        m_proxy.SetHeader(nullptr, &m_header);
        return m_proxy.WeatherConditions(&m_request, &m_response);
    });
    const qor3__WeatherResults* r = m_response.WeatherConditionsResult;
    if (result == 0 && r != nullptr && r->ForecastDays != nullptr) {
        // A reply without a place name is still shown, but with present false it is never reused
        // and the next call asks again.
        m_received.present = r->LocationName != nullptr;
        m_received.cacheMinutes = r->CacheMinutes;
        m_received.locationName = r->LocationName ? r->LocationName : "";
        m_received.current = Copy(r->CurrentConditions);
        const qor3__ArrayOfForecastDay& days = *r->ForecastDays;
        // A negative count is raised to 0, because converted to size_t it would ask resize for an
        // enormous list.
        const int32_t n = days.ForecastDay != nullptr ? std::max(0, days.__sizeForecastDay) : 0;
        m_received.days.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const qor3__ForecastDay* d = days.ForecastDay[i];
            // The slot stays in the list with present false, so the later days keep their index.
            if (d == nullptr) continue;
            WeatherDayItem& day = m_received.days[size_t(i)];
            day.present = true;
            day.dayName = d->DayName ? d->DayName : "";
            day.day = Copy(d->DaytimeConditions);
            day.night = Copy(d->NighttimeConditions);
        }
    }
    // The client holds its own copy; the reply's memory goes now.
    m_response.soap_default(m_proxy.Soap());
    // From here r and every pointer reached through it are dead; only m_received may be read.
    m_proxy.Destroy();
    return result;
}

void WeatherClient::OnSuccess() {
    // Empty days mean that the held answer was reused or the reply had no forecast, and then
    // m_answer and the selected day stay. A new list resets the selection, since the old index may
    // name another day or none.
    if (!m_received.days.empty()) {
        m_answer = std::move(m_received);
        selectedDay = -1;
    }
    m_received = WeatherAnswer();
}

CWideString WeatherClient::GetLocationName() {
    if (placeName[0] != 0) return Wide(placeName);
    StopRecord stop;
    ResetStopRecord(&stop);
    // The snaps take the nearest road at any distance, and a road across the sea names another place:
    // only a position with a road near it is named from the map.
    StopRecord road;
    ResetStopRecord(&road);
    road.Latitude = latitude;
    road.Longitude = longitude;
    // The nearest road must lie within 5000 thousandths of a mile, that is 5 miles, and the snap
    // must yield a city; otherwise the name from the held answer is used, which is empty before
    // the first answer.
    if (Geo_CleanupMatches(&road, nullptr, kCleanupModeLiveResult, 1, 1) == 1 && road.Distance[0] >= 0 &&
        road.Distance[0] <= kNamingRoadMilliMiles &&
        Geo_SnapStopAndNameStreet(longitude, latitude, &stop) == 1 && stop.City[0] != 0) {
        char16_t text[kLocationNameChars] = {};
        StopRecord_GetDisplayName(&stop, text, kLocationNameChars, StopDisplayStyle::kNameOrCity, true);
        CWideString out;
        out.Assign(text);
        return out;
    }
    return Wide(m_answer.locationName);
}

CWideString WeatherClient::GetCurrentTemperatureText() {
    if (!m_answer.current.present) return CWideString();
    return Degrees(m_answer.current.temperature, kCurrentTemperatureBytes);
}

bool WeatherClient::ParameterCheck(int32_t index) {
    if (index >= 0 && index < ForecastDayCount()) return true;
    LogPrintf(m_categoryId, kWebLogLevelError, __FILE__, __LINE__, "ParameterCheck: %d out of range",
              int(index));
    return false;
}

const WeatherConditionsItem* WeatherClient::Conditions(int32_t index, bool daytime) {
    if (!ParameterCheck(index)) return nullptr;
    const WeatherDayItem& day = m_answer.days[size_t(index)];
    const WeatherConditionsItem& c = daytime ? day.day : day.night;
    // The pointer leads into m_answer and lasts only until OnSuccess replaces it, so callers build
    // their text from it at once and do not keep it.
    return c.present ? &c : nullptr;
}

CWideString WeatherClient::GetForecastDayName(int32_t index) {
    if (!ParameterCheck(index)) return CWideString();
    CWideString out;
    // The first two days get fixed names whatever the service calls them; its own day names are
    // used from index 2 on.
    if (index == 0) {
        out.Assign(u"Today");
    } else if (index == 1) {
        out.Assign(u"Tomorrow");
    } else {
        out = Wide(m_answer.days[size_t(index)].dayName);
    }
    return out;
}

CWideString WeatherClient::GetForecastDescription(int32_t index, bool daytime) {
    const WeatherConditionsItem* c = Conditions(index, daytime);
    return c ? Wide(c->description) : CWideString();
}

CWideString WeatherClient::GetForecastTemperatureText(int32_t index, bool daytime) {
    const WeatherConditionsItem* c = Conditions(index, daytime);
    return c ? Degrees(c->temperature, kForecastTemperatureBytes) : CWideString();
}

CWideString WeatherClient::GetForecastIconName(int32_t index, bool daytime, bool small) {
    const WeatherConditionsItem* c = Conditions(index, daytime);
    if (c == nullptr) return CWideString();
    return Wide("w_" + c->icon + (small ? "_sm" : ""));
}

CWideString WeatherClient::GetForecastUrl(int32_t index) {
    const WeatherConditionsItem* c = Conditions(index, true);
    return c ? Wide(c->url) : CWideString();
}

void RegisterWeatherClient() {
    AppHub::RegisterMaker(HubRow::kWeather, &MakeWeatherClient);
}

WeatherClient* GetWeatherClient() {
    AppHub* hub = GetAppHub();
    // Gives null when there is no hub, when its weather row is empty or when the row holds another
    // type, so callers must check.
    return hub != nullptr ? dynamic_cast<WeatherClient*>(hub->GetWeather()) : nullptr;
}
