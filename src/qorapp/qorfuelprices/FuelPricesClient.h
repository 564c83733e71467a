// Fuel prices: fuel stations with their prices near a point from the live service's FuelPriceSearch.
// Besides the call the client keeps the markets where prices are offered (each with its page size,
// FuelPricesSettings\SupportedMarkets and MarketResultsPerPage) and the grades sold in the country of
// the GPS position (FuelGradesAvail\<jurisdiction>), against which the preferred grade is checked.
//
// Results are held as the local search holds them (copied out of the reply, the proxy's memory
// released after every call; positions that are not finite or off the earth are none). An answer whose
// LimitExceeded is set keeps the count and sets the flag.
//
// The preferred grade is reset to 0 (with the message) only when the country's grade list exists and
// lacks it: without a position or a list for the country the user's setting stays.
//
// Threads: PrepareRequest, Invoke and OnSuccess on the worker; the accessors on the UI thread after
// event 70.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "qorapp/ResultPointList.h"
#include "qorapp/WebServiceClient.h"
#include "qorwebservices/TrovelaWebServiceProxy.h"

constexpr char kFuelPricesSection[] = "FuelPricesSettings";
constexpr char kFuelGradesSection[] = "FuelGradesAvail";
constexpr char kFuelPricesLogCategory[] = "FuelPrices";
constexpr char kGradeResetMessage[] =
    "Your fuel grade is not available in this country.  Resetting to Any Grade.";

struct FuelMarket {
    int32_t code = 0;
    int32_t resultsPerPage = 10;
};

struct FuelGradePriceItem {
    int32_t grade = 0;
    bool hasPrice = false;
    int32_t currency = 0;
    double value = 0;
};

struct FuelStationItem {
    bool present = false;
    std::string title, description, phone, brand;
    bool hasPosition = false;
    int32_t longitude = 0, latitude = 0;
    std::vector<FuelGradePriceItem> prices;
    FuelGradePriceItem preferred;
};

class FuelPricesClient final : public AppHubMember, public ResultPointList, public WebServiceClient {
public:
    static constexpr size_t kDeviceIdBytes = 128;
    static constexpr int32_t kDefaultPage = 10;

    FuelPricesClient();
    ~FuelPricesClient() override;

    // ---- ResultPointList ----
    ResultPoint GetLatLongAt(int32_t index) override;
    int32_t GetCount() override { return resultCount; }
    int32_t GetSelected() override { return m_selected; }
    bool SetSelected(int32_t index) override;
    uint32_t GetFlags() override { return 0; }
    uint32_t GetDrawFlags() override { return 0; }

    // ---- WebServiceClient ----
    struct soap* GetSoap() override {
        return m_proxy.Soap();
    }
    void ApplyEndpoint(int save) override;
    void SetAuthHeader() override;
    int PrepareRequest() override;
    int Invoke() override;
    void OnSuccess() override;
    bool UseUtf8Strings() override { return true; }
    void LogError(const char* format, const char* text) override;

    // The market of the position into market (left as the caller preset it when none matches).
    void FindMarket(int32_t latitude, int32_t longitude, FuelMarket* market);
    void UpdateAvailableGrades();
    int32_t AvailableGradeCount() const { return int32_t(m_grades.Count()); }
    // The grade code at the index of the list, -1 past its end.
    int32_t AvailableGrade(int32_t index) const {
        return index >= 0 && uint32_t(index) < m_grades.Count() ? m_grades[uint32_t(index)] : -1;
    }
    CWideString GetAvailableGradeName(int32_t index);
    int32_t GetCheckedPreferredGrade();
    static CWideString GetGradeName(int32_t grade);
    static CWideString GetCurrencySymbol(int32_t code);

    bool ParameterCheck(int32_t index);
    CWideString GetResultBrand(int32_t index);
    CWideString GetResultDistanceText(int32_t index);
    CWideString GetResultPriceText(int32_t index);
    CWideString GetSelectedPhone();
    CWideString GetSelectedDetails();
    void GetSelectedStop(StopRecord* stop);
    int GetResultsExtent(Rect* rect, int32_t first, int32_t last);
    uint32_t HeldCount() const { return uint32_t(m_items.size()); }

    // ---- what the screens set ----
    int32_t centreLatitude = 0;
    int32_t centreLongitude = 0;
    int32_t offset = 0;
    int32_t resultsPerPage = kDefaultPage;
    int32_t resultCount = 0;
    uint8_t limitExceeded = 0;

private:
    const FuelStationItem* ItemAt(int32_t index) const;
    bool JurisdictionAt(int32_t latitude, int32_t longitude, int32_t* code);

    CDynArray<int32_t> m_grades{8};
    int32_t m_gradesLatitude = 0, m_gradesLongitude = 0, m_gradesJurisdiction = 0;
    std::vector<FuelMarket> m_markets;
    int32_t m_selected = -1;
    char m_deviceId[kDeviceIdBytes] = {};
    int32_t m_categoryId = -1;
    TrovelaWebServiceProxy m_proxy;
    qor3__AuthHeader m_header;
    _qor3__FuelPriceSearch m_request;
    _qor3__FuelPriceSearchResponse m_response;
    std::vector<FuelStationItem> m_received;
    bool m_receivedArray = false;
    bool m_receivedLimit = false;
    std::vector<FuelStationItem> m_items;
};

void RegisterFuelPricesClient();
FuelPricesClient* GetFuelPricesClient();
