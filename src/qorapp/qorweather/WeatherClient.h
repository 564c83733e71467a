// Weather: the current conditions and a forecast of several days for one position from the live
// service's WeatherConditions. The screens set the position (and, when they know one, a place name),
// Start the call (WebServiceClient) and on event 70 with 0 read the texts and icon names.
//
// The last answer is used again, without asking the service, while a new request lies within
// WeatherSettings\EquivalenceDistance miles of the last one, in the same temperature unit and language,
// and the answer's CacheMinutes have not run out since the last request (time of the program's
// replaceable clock; a count of seconds, so any CacheMinutes gives an expiry; 0 or less never reuses).
//
// The answer is copied out of the reply and the proxy's memory released after every call. A failed or
// cancelled call keeps the held answer.
//
// Threads: Invoke and OnSuccess on the worker; the accessors on the UI thread after event 70.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "dqorutil/CWideString.h"
#include "qorapp/WebServiceClient.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"

constexpr char kWeatherSection[] = "WeatherSettings";
constexpr char kWeatherLogCategory[] = "Weather";

struct WeatherConditionsItem {
    bool present = false;
    std::string description;
    std::string descriptionLong;
    int32_t temperature = 0;
    std::string icon;
    bool daylight = false;
    std::string url;
};

struct WeatherDayItem {
    bool present = false;
    std::string dayName;
    WeatherConditionsItem day;
    WeatherConditionsItem night;
};

struct WeatherAnswer {
    bool present = false; // a LocationName came
    int32_t cacheMinutes = 0;
    std::string locationName;
    WeatherConditionsItem current;
    std::vector<WeatherDayItem> days;
};

class WeatherClient final : public AppHubMember, public WebServiceClient {
public:
    static constexpr size_t kDeviceIdBytes = 128;
    static constexpr size_t kPlaceNameBytes = 128;

    WeatherClient();
    ~WeatherClient() override;

    struct soap* GetSoap() override {
        return m_proxy.Soap();
    }
    void ApplyEndpoint(int save) override;
    void SetAuthHeader() override;
    int Invoke() override;
    void OnSuccess() override;
    bool UseUtf8Strings() override { return true; }
    void LogError(const char* format, const char* text) override;

    CWideString GetLocationName();
    CWideString GetCurrentTemperatureText();
    bool ParameterCheck(int32_t index);
    CWideString GetForecastDayName(int32_t index);
    CWideString GetForecastDescription(int32_t index, bool daytime);
    CWideString GetForecastTemperatureText(int32_t index, bool daytime);
    CWideString GetForecastIconName(int32_t index, bool daytime, bool small);
    CWideString GetForecastUrl(int32_t index);

    int32_t ForecastDayCount() const { return int32_t(m_answer.days.size()); }
    // Requests that really went to the service (the reuse rule's tests count them).
    int32_t requestsSent = 0;

    // ---- what the screens set ----
    int32_t latitude = 0; // micro-degrees
    int32_t longitude = 0;
    char placeName[kPlaceNameBytes] = {};
    int32_t selectedDay = -1;

private:
    const WeatherConditionsItem* Conditions(int32_t index, bool daytime);

    int32_t m_answerUnits = 0;
    int32_t m_answerLanguage = 0;
    int64_t m_requestSeconds = 0;
    double m_equivalenceMiles = 0;
    char m_deviceId[kDeviceIdBytes] = {};
    int32_t m_categoryId = -1;
    TrovelaWebServiceProxy m_proxy;
    qor3__AuthHeader m_header;
    _qor3__WeatherConditions m_request;
    _qor3__WeatherConditionsResponse m_response;
    WeatherAnswer m_received;
    WeatherAnswer m_answer;
};

void RegisterWeatherClient();
WeatherClient* GetWeatherClient();
