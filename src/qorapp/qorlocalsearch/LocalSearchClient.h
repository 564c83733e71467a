// Local search: businesses and places near a point from the live service's LocalSearch, one page of at
// most LocalSearchSettings\ResultsPerPage results from an offset. The screens set the search text, the
// centre, the offset and the around-current-position flag, Start the call (WebServiceClient) and on
// event 70 with 0 read the count and the results; the map's numbered points read them as a
// ResultPointList.
//
// The results are copied out of the reply and the proxy's memory is released after every call, so a
// client that searches all day holds one page. An answer with results replaces the held page and clears
// the selection; an answer without results leaves the page held (the count reads 0); a failed or
// cancelled call changes nothing. A result whose latitude or longitude is not finite or lies outside
// +-90 / +-180 has no position ({0, 0}, no distance).
//
// Threads: PrepareRequest, Invoke and OnSuccess on the worker; the accessors on the UI thread after
// event 70, when no call runs.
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

constexpr char kLocalSearchSection[] = "LocalSearchSettings";
constexpr char kLocalSearchMarketsSection[] = "LocalSearchSupportedMarkets";
constexpr char kLocalSearchLogCategory[] = "LocalSearch";

// One result as the client holds it (texts UTF-8).
struct LocalSearchItem {
    std::string title;
    std::string description;
    std::string phone;
    bool hasPosition = false;
    int32_t longitude = 0; // micro-degrees
    int32_t latitude = 0;
};

// The hub member first: the hub deletes its members through that base.
class LocalSearchClient final : public AppHubMember, public ResultPointList, public WebServiceClient {
public:
    static constexpr size_t kDeviceIdBytes = 128;
    static constexpr size_t kClientKeyBytes = 30;
    static constexpr uint32_t kMarketsGrowBy = 8;

    LocalSearchClient();
    ~LocalSearchClient() override;

    // ---- ResultPointList ----
    ResultPoint GetLatLongAt(int32_t index) override;
    int32_t GetCount() override { return resultCount; }
    int32_t GetSelected() override { return m_selected; }
    bool SetSelected(int32_t index) override;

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

    bool ParameterCheck(int32_t index);
    CWideString GetResultTitle(int32_t index);
    CWideString GetResultDistanceText(int32_t index);
    CWideString GetResultDetails(int32_t index);
    CWideString GetSelectedPhone();
    // The selected result as a stop snapped to the road network; the stop stays reset without a
    // selection.
    void GetSelectedStop(StopRecord* stop);
    int GetResultsExtent(Rect* rect, int32_t first, int32_t last);
    bool IsSupportedMarket(int32_t latitude, int32_t longitude);

    // The application may give the service a key of its own (at most 29 characters).
    void SetClientKey(const char* key);
    // Items held (the last page with results).
    uint32_t HeldCount() const { return uint32_t(m_items.size()); }

    // ---- what the screens set ----
    CWideString searchText;
    int32_t centreLatitude = 0; // micro-degrees
    int32_t centreLongitude = 0;
    int32_t offset = 0;
    int32_t resultsPerPage = 0;
    // Results of the last successful call.
    int32_t resultCount = 0;

private:
    const LocalSearchItem* ItemAt(int32_t index) const;
    void LogIndex(const char* what, int32_t index);

    CDynArray<int32_t> m_markets{kMarketsGrowBy};
    int32_t m_selected = -1;
    char m_deviceId[kDeviceIdBytes] = {};
    char m_clientKey[kClientKeyBytes] = {};
    std::string m_query;
    int32_t m_categoryId = -1;
    TrovelaWebServiceProxy m_proxy;
    qor3__AuthHeader m_header;
    _qor3__LocalSearch m_request;
    _qor3__LocalSearchResponse m_response;
    // Read on the worker from the reply, taken over by OnSuccess.
    std::vector<LocalSearchItem> m_received;
    bool m_receivedResults = false;
    std::vector<LocalSearchItem> m_items;
};

void RegisterLocalSearchClient();
LocalSearchClient* GetLocalSearchClient();
