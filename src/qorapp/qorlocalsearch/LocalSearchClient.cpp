/*
 * Runs one page of a local search against the web service and serves the answer as an indexed list
 * of points. The constructor ties the request, reply and header structures to the proxy's soap
 * context and fills the fields that stay the same between calls; PrepareRequest adds the text,
 * centre and offset. Invoke copies the reply into a staging vector, which OnSuccess swaps into the
 * held page that the accessors index. The reported count and the held page are separate state, so
 * indexes are checked against the page. The market check stands apart and needs no search.
 */
#include "qorapp/qorlocalsearch/LocalSearchClient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/GeoMath.h"
#include "geocode/address/PlaceText.h"
#include "gpsdata/GPSData.h"
#include "link/CleanupMatches.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "region/LinkJurisdiction.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"

namespace {

constexpr char kSearchRadiusKey[] = "SearchRadius";
constexpr char kResultsPerPageKey[] = "ResultsPerPage";
constexpr double kMicroDegrees = 1000000.0;
constexpr double kDegreesPerMicroDegree = 0.000001;
constexpr double kMaxLatitude = 90.0;
constexpr double kMaxLongitude = 180.0;
constexpr size_t kSearchLogLineBytes = 512;
// Fits "Market63", the longest key that kMaxMarkets allows: eight characters and the terminating
// null.
constexpr int kMarketKeyBytes = 9;
constexpr int32_t kMaxMarkets = 64;
// Bytes of one UTF-8 text a wide text of the screens' at most 511 characters becomes.
constexpr size_t kNarrowTextBytes = 2048;

// The buffer starts filled with zeros, so strlen finds the end of whatever was converted and
// resize drops the unused rest.
std::string Utf8(const CWideString& text) {
    std::string out(kNarrowTextBytes, '\0');
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out.data(), int32_t(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

CWideString Wide(const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

// Guards the later conversion to int32_t micro-degrees: the largest value let through is 180 *
// 1000000 = 180000000, which fits. A value such as 1e300 is finite and fails on the limit instead.
bool UsablePosition(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= kMaxLatitude &&
           std::fabs(longitude) <= kMaxLongitude;
}

// Without a store the result is 0, which as a market number ends the market list.
int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

AppHubMember* MakeLocalSearchClient(AppHub*) {
    return HeapNew<LocalSearchClient>();
}

} // namespace

LocalSearchClient::LocalSearchClient() {
    m_header.soap_default(m_proxy.Soap());
    m_request.soap_default(m_proxy.Soap());
    m_response.soap_default(m_proxy.Soap());
    InitSoap();
    InstallConnectHook();
    if (CLogMgr* log = GetLogMgr()) m_categoryId = log->GetCategory(kLocalSearchLogCategory);
    LoadEndpoint(kLocalSearchSection);
    if (CDevicePlatform* device = GetPlatform())
        device->GetDeviceId(m_deviceId, int32_t(sizeof m_deviceId - 1));
    m_deviceId[sizeof m_deviceId - 1] = 0;
    // The request borrows this pointer, as it does the key and the query text, so all three
    // buffers are members that live as long as the client.
    m_request.deviceId = m_deviceId;
    m_request.radius = double(Setting(kLocalSearchSection, kSearchRadiusKey));
    resultsPerPage = Setting(kLocalSearchSection, kResultsPerPageKey);
    m_request.numResults = resultsPerPage;
}

LocalSearchClient::~LocalSearchClient() {
    // The worker uses the proxy and the vectors, so it has to stop before any of them is torn
    // down.
    StopWorker();
    m_proxy.Destroy();
    if (m_categoryId >= 0)
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_categoryId);
}

void LocalSearchClient::SetClientKey(const char* key) {
    // Clearing the whole buffer and copying at most 29 characters leaves the last byte zero, so a
    // longer key is cut and still terminated.
    std::memset(m_clientKey, 0, sizeof m_clientKey);
    if (key != nullptr) std::strncpy(m_clientKey, key, sizeof m_clientKey - 1);
    // An empty or null key goes out as a null pointer, not as an empty string.
    m_request.prodKey = m_clientKey[0] ? m_clientKey : nullptr;
}

// The endpoint is set on the proxy before the URL is parsed again; the configuration is written
// only when save is exactly 1.
void LocalSearchClient::ApplyEndpoint(int save) {
    m_proxy.endpoint = EndpointForProxy();
    ReparseUrl();
    if (save == 1) SaveEndpoint(kLocalSearchSection);
}

void LocalSearchClient::SetAuthHeader() {
    LoadAccount(kLocalSearchSection, kLiveServiceSection);
    // Writes the account into the header structure that Invoke attaches to the proxy before a
    // call.
    Account().Fill(&m_header);
}

int LocalSearchClient::PrepareRequest() {
    // The UTF-8 text is kept in a member because the request holds only a pointer to it, which is
    // still read when Invoke sends the call.
    m_query = Utf8(searchText);
    m_request.searchQuery = const_cast<char*>(m_query.c_str());
    // Micro-degrees become degrees here: 43731000 is sent as about 43.731.
    m_request.latitude = centreLatitude * kDegreesPerMicroDegree;
    m_request.longitude = centreLongitude * kDegreesPerMicroDegree;
    m_request.offset = offset;
    return 1;
}

// Works on the staging members and leaves m_items and m_selected alone, so a failed call keeps the
// held page and its selection.
int LocalSearchClient::Invoke() {
    m_received.clear();
    m_receivedResults = false;
    int32_t count = resultCount;
    const int result = InvokeWithFallback([&] {
        // The header is attached inside the lambda, so an attempt made through InvokeWithFallback
        // starts by setting it again.
        m_proxy.SetHeader(nullptr, &m_header);
        return m_proxy.LocalSearch(&m_request, &m_response);
    });
    if (result == 0 && m_response.LocalSearchResult != nullptr &&
        m_response.LocalSearchResult->Results != nullptr) {
        const qor3__ArrayOfLocalSearchResult& list = *m_response.LocalSearchResult->Results;
        // Only the items really there are read, whatever count the reply names.
        const int32_t n = list.LocalSearchResult != nullptr ? std::max(0, list.__sizeLocalSearchResult) : 0;
        count = n;
        m_receivedResults = true;
        m_received.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const qor3__LocalSearchResult* r = list.LocalSearchResult[i];
            LocalSearchItem& item = m_received[size_t(i)];
            // A null entry keeps its slot as an empty item without a position, so the indexes
            // still match the order of the reply.
            if (r == nullptr) continue;
            item.title = r->Title ? r->Title : "";
            item.description = r->Description ? r->Description : "";
            item.phone = r->Phone ? r->Phone : "";
            item.hasPosition = UsablePosition(r->Latitude, r->Longitude);
            if (item.hasPosition) {
                // The cast cuts toward zero and is reached only for coordinates that passed
                // UsablePosition; 7.4276 becomes 7427600.
                item.latitude = int32_t(r->Latitude * kMicroDegrees);
                item.longitude = int32_t(r->Longitude * kMicroDegrees);
            }
        }
    }
    if (result == 0) resultCount = count;
    // What the reply left in the proxy's memory goes now; the client holds its own copy.
    m_response.soap_default(m_proxy.Soap());
    m_proxy.Destroy();
    return result;
}

void LocalSearchClient::OnSuccess() {
    // Both conditions are needed: an empty array sets the flag with a count of 0, and without the
    // flag an earlier count could swap in an empty vector.
    if (resultCount > 0 && m_receivedResults) {
        m_items.swap(m_received);
        // The old selection was an index into the page just replaced.
        m_selected = -1;
    }
    m_received.clear();
}

void LocalSearchClient::LogError(const char* format, const char* text) {
    // The format must take one string. The finished line, cut at 511 characters, is logged as an
    // argument of "%s", so percent signs in the text are not read as a format again.
    char line[kSearchLogLineBytes];
    std::snprintf(line, sizeof line, format, text != nullptr ? text : "");
    LogPrintf(m_categoryId, kWebLogLevelError, __FILE__, __LINE__, "%s", line);
}

void LocalSearchClient::LogIndex(const char* what, int32_t index) {
    LogPrintf(m_categoryId, kWebLogLevelError, __FILE__, __LINE__, "%s: %d out of range", what, index);
}

// The test for negatives comes first, so the cast to unsigned sees only values from 0 up. The
// pointer lasts until OnSuccess replaces the page.
const LocalSearchItem* LocalSearchClient::ItemAt(int32_t index) const {
    // The held page: after an answer without results it is the earlier one, still readable.
    return index >= 0 && uint32_t(index) < m_items.size() ? &m_items[size_t(index)] : nullptr;
}

bool LocalSearchClient::ParameterCheck(int32_t index) {
    if (ItemAt(index) != nullptr) return true;
    LogIndex("ParameterCheck", index);
    return false;
}

ResultPoint LocalSearchClient::GetLatLongAt(int32_t index) {
    const LocalSearchItem* item = ItemAt(index);
    if (item == nullptr) {
        LogIndex("GetLatLongAt", index);
        return {};
    }
    if (!item->hasPosition) return {};
    // The point is x, y, so longitude comes first.
    return {item->longitude, item->latitude};
}

// A rejected index leaves the earlier selection in place and, unlike ParameterCheck, logs nothing.
bool LocalSearchClient::SetSelected(int32_t index) {
    if (ItemAt(index) == nullptr) return false;
    m_selected = index;
    return true;
}

CWideString LocalSearchClient::GetResultTitle(int32_t index) {
    return ParameterCheck(index) ? Wide(m_items[size_t(index)].title) : CWideString();
}

CWideString LocalSearchClient::GetResultDistanceText(int32_t index) {
    if (!ParameterCheck(index)) return CWideString();
    const LocalSearchItem& item = m_items[size_t(index)];
    if (!item.hasPosition) return CWideString();
    return ResultPointList_DistanceText(*this, centreLongitude, centreLatitude, item.longitude,
                                        item.latitude);
}

CWideString LocalSearchClient::GetResultDetails(int32_t index) {
    if (!ParameterCheck(index)) return CWideString();
    // Builds for example "North (0.8 mi) - d-North" from the title, the distance and the
    // description.
    CWideString out = Wide(m_items[size_t(index)].title);
    out.Append(u" (");
    out.Append(GetResultDistanceText(index));
    out.Append(u")");
    out.Append(u" - ");
    out.Append(Wide(m_items[size_t(index)].description));
    return out;
}

CWideString LocalSearchClient::GetSelectedPhone() {
    // With nothing selected the index is -1, so the check fails, logs it and the text is empty.
    return ParameterCheck(m_selected) ? Wide(m_items[size_t(m_selected)].phone) : CWideString();
}

void LocalSearchClient::GetSelectedStop(StopRecord* stop) {
    if (stop == nullptr) return;
    // The reset comes before the lookup, so the caller gets a cleared stop even when nothing is
    // selected.
    ResetStopRecord(stop);
    const LocalSearchItem* item = ItemAt(m_selected);
    if (item == nullptr) return;
    ResultPointList_FillStop(m_categoryId, stop, item->latitude, item->longitude, item->title.c_str(),
                             item->hasPosition);
}

int LocalSearchClient::GetResultsExtent(Rect* rect, int32_t first, int32_t last) {
    return ResultPointList_GetExtent(*this, rect, first, last);
}

bool LocalSearchClient::IsSupportedMarket(int32_t latitude, int32_t longitude) {
    // The list is read from the configuration once and then kept, so later changes to the settings
    // are not seen by this client. While it is empty it is read again at each call.
    if (m_markets.Count() == 0) {
        for (int32_t i = 0; i < kMaxMarkets; ++i) {
            char key[kMarketKeyBytes];
            std::snprintf(key, sizeof key, "Market%d", int(i));
            const int32_t market = Setting(kLocalSearchMarketsSection, key);
            // The first 0 ends the list: with Market0 = 95, Market1 = 2 and Market2 = 0 it holds
            // 95 and 2, and Market3 is not read.
            if (market == 0) break;
            m_markets.Append(market);
        }
    }
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Latitude = latitude;
    stop.Longitude = longitude;
    // The grid and link used below are filled by snapping to a road; where that does not give 1,
    // as in mid-ocean, no market applies.
    if (Geo_CleanupMatches(&stop, nullptr, kCleanupModeLiveResult, 1, 1) != 1) return false;
    const int32_t jurisdiction = Link_GetJurisdiction(uint32_t(stop.Grid[0]), stop.Link[0]);
    for (uint32_t i = 0; i < m_markets.Count(); ++i)
        if (m_markets[i] == jurisdiction) return true;
    return false;
}

void RegisterLocalSearchClient() {
    AppHub::RegisterMaker(HubRow::kLocalSearch, &MakeLocalSearchClient);
}

LocalSearchClient* GetLocalSearchClient() {
    AppHub* hub = GetAppHub();
    // The cast gives null when the hub has no local search member or holds one of another type.
    return hub != nullptr ? dynamic_cast<LocalSearchClient*>(hub->GetLocalSearch()) : nullptr;
}
