#include "qorapp/qorfuelprices/FuelPricesClient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "geocode/address/PlaceText.h"
#include "gpsdata/GPSData.h"
#include "language/Translation.h"
#include "link/CleanupMatches.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "region/LinkJurisdiction.h"

namespace {

constexpr char kSearchRadiusKey[] = "SearchRadius";
constexpr char kSortOptionKey[] = "SortOption";
constexpr char kPreferredGradeKey[] = "PreferredGrade";
constexpr char kSupportedMarketsKey[] = "SupportedMarkets";
constexpr char kMarketPagesKey[] = "MarketResultsPerPage";
constexpr char kMessageTitle[] = "Trovela";
constexpr uint32_t kMessageTypeWarning = 48;
constexpr float kMilesPerKilometre = 0.6213712f;
constexpr double kMicroDegrees = 1000000.0;
constexpr double kDegreesPerMicroDegree = 0.000001;
constexpr size_t kSettingBytes = 512;
constexpr size_t kLineBytes = 512;
constexpr size_t kPriceBytes = 16;
constexpr size_t kGradeLineBytes = 32;
constexpr int32_t kHighestGrade = 22;
constexpr int32_t kSortDefault = 0, kSortDistance = 1, kSortLowestPrice = 2;
constexpr int32_t kCurrencyEuro = 7, kCurrencyPound = 8, kCurrencyDollar = 21;

const char* const kGradeKeys[kHighestGrade + 1] = {"Any Grade",
                                                   "Unleaded",
                                                   "Midgrade",
                                                   "Premium",
                                                   "Diesel",
                                                   "Super Unleaded",
                                                   "LRP",
                                                   "Ultimate Diesel",
                                                   "LPG",
                                                   "Unleaded 95",
                                                   "Unleaded 98",
                                                   "E10",
                                                   "E85",
                                                   "Diesel Plus",
                                                   "Biodiesel",
                                                   "Regular",
                                                   "Super",
                                                   "Super Plus",
                                                   "High Power Diesel",
                                                   "Red Diesel",
                                                   "Diesel Self",
                                                   "Unleaded Self",
                                                   "Methane"};

CWideString Wide(const std::string& text) {
    CWideString wide;
    wide.AssignNarrow(text.c_str());
    return wide;
}

std::string Narrow(const CWideString& text) {
    const char* n = text.GetNarrowText();
    return n ? n : "";
}

bool UsablePosition(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

int32_t Setting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

std::string TextSetting(const char* section, const char* key, size_t bytes) {
    std::string text(bytes, '\0');
    if (ConfigStore* store = GetConfigStore()) store->GetString(section, key, text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The ";"-separated pieces of a text, each read as a decimal number (0 when it is none).
std::vector<int32_t> Numbers(const std::string& text) {
    std::vector<int32_t> out;
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(int32_t(std::strtol(text.substr(at, end - at).c_str(), nullptr, 10)));
        at = end + 1;
    }
    return out;
}

FuelGradePriceItem Copy(const qor3__GradePrice* g) {
    FuelGradePriceItem item;
    if (g == nullptr) return item;
    item.grade = int32_t(g->Grade);
    if (g->Price != nullptr && std::isfinite(g->Price->Value)) {
        item.hasPrice = true;
        item.currency = int32_t(g->Price->Code);
        item.value = g->Price->Value;
    }
    return item;
}

AppHubMember* MakeFuelPricesClient(AppHub*) {
    return HeapNew<FuelPricesClient>();
}

} // namespace

FuelPricesClient::FuelPricesClient() {
    m_header.soap_default(m_proxy.Soap());
    m_request.soap_default(m_proxy.Soap());
    m_response.soap_default(m_proxy.Soap());
    InitSoap();
    InstallConnectHook();
    if (CLogMgr* log = GetLogMgr()) m_categoryId = log->GetCategory(kFuelPricesLogCategory);
    LoadEndpoint(kFuelPricesSection);
    if (CDevicePlatform* device = GetPlatform())
        device->GetDeviceId(m_deviceId, int32_t(sizeof m_deviceId - 1));
    m_deviceId[sizeof m_deviceId - 1] = 0;
    m_request.deviceId = m_deviceId;
    m_request.numResults = kDefaultPage;
    m_request.radius = float(Setting(kFuelPricesSection, kSearchRadiusKey));
    aroundCurrentPosition = 1;
}

FuelPricesClient::~FuelPricesClient() {
    StopWorker();
    m_proxy.Destroy();
    if (m_categoryId >= 0)
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_categoryId);
}

void FuelPricesClient::ApplyEndpoint(int save) {
    m_proxy.endpoint = EndpointForProxy();
    ReparseUrl();
    if (save == 1) SaveEndpoint(kFuelPricesSection);
}

void FuelPricesClient::SetAuthHeader() {
    LoadAccount(kFuelPricesSection, kLiveServiceSection);
    Account().Fill(&m_header);
}

void FuelPricesClient::LogError(const char* format, const char* text) {
    char line[kLineBytes];
    std::snprintf(line, sizeof line, format, text != nullptr ? text : "");
    LogPrintf(m_categoryId, kWebLogLevelError, __FILE__, __LINE__, "%s", line);
}

bool FuelPricesClient::JurisdictionAt(int32_t latitude, int32_t longitude, int32_t* code) {
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Latitude = latitude;
    stop.Longitude = longitude;
    if (Geo_CleanupMatches(&stop, nullptr, kCleanupModeLiveResult, 1, 1) != 1) return false;
    *code = Link_GetJurisdiction(uint32_t(stop.Grid[0]), stop.Link[0]);
    return true;
}

void FuelPricesClient::FindMarket(int32_t latitude, int32_t longitude, FuelMarket* market) {
    if (market == nullptr) return;
    if (m_markets.empty()) {
        const std::vector<int32_t> codes =
            Numbers(TextSetting(kFuelPricesSection, kSupportedMarketsKey, kSettingBytes));
        const std::vector<int32_t> pages =
            Numbers(TextSetting(kFuelPricesSection, kMarketPagesKey, kSettingBytes));
        if (!pages.empty())
            for (size_t j = 0; j < codes.size(); ++j)
                // A page size that is no count ("x", empty, negative) takes the default page.
                m_markets.push_back({codes[j], j < pages.size() && pages[j] > 0 ? pages[j] : kDefaultPage});
    }
    int32_t code = 0;
    if (!JurisdictionAt(latitude, longitude, &code)) return;
    for (const FuelMarket& m : m_markets)
        if (m.code == code) {
            *market = m;
            return;
        }
}

void FuelPricesClient::UpdateAvailableGrades() {
    int32_t lon = 0, lat = 0;
    if (GpsData_GetPositionOrLast(&lon, &lat, nullptr, 1) <= 0) return;
    if (lat == m_gradesLatitude && lon == m_gradesLongitude) return;
    m_gradesLatitude = lat;
    m_gradesLongitude = lon;
    int32_t code = 0;
    if (!JurisdictionAt(lat, lon, &code) || code == m_gradesJurisdiction) return;
    m_gradesJurisdiction = code;
    char key[16];
    std::snprintf(key, sizeof key, "%d", int(code));
    // Read whole: a list cut at a fixed length could end in part of a number, a grade nobody set.
    const std::string list = TextSetting(kFuelGradesSection, key, kSettingBytes);
    if (list.empty()) return;
    m_grades.SetCount(0);
    for (int32_t grade : Numbers(list))
        m_grades.Append(grade);
}

CWideString FuelPricesClient::GetAvailableGradeName(int32_t index) {
    UpdateAvailableGrades();
    if (index < 0 || uint32_t(index) >= m_grades.Count()) return CWideString();
    return GetGradeName(m_grades[uint32_t(index)]);
}

int32_t FuelPricesClient::GetCheckedPreferredGrade() {
    UpdateAvailableGrades();
    const int32_t grade = Setting(kFuelPricesSection, kPreferredGradeKey);
    // No list for the country (or no position): the user's grade stays.
    if (m_grades.Count() == 0) return grade;
    for (uint32_t i = 0; i < m_grades.Count(); ++i)
        if (m_grades[i] == grade) return grade;
    CWideString message;
    message.AssignNarrow(kGradeResetMessage);
    DQorUtil::Instance().ShowMessageBox(message.GetBuffer(), false, kMessageTitle, kMessageTypeWarning, true);
    Config_SetUserInt(kFuelPricesSection, kPreferredGradeKey, 0);
    return 0;
}

CWideString FuelPricesClient::GetGradeName(int32_t grade) {
    const char* key = grade >= 1 && grade <= kHighestGrade ? kGradeKeys[grade] : kGradeKeys[0];
    CWideString name = TranslateString(key, 0);
    if (name.IsEmpty()) name.AssignNarrow(key);
    return name;
}

CWideString FuelPricesClient::GetCurrencySymbol(int32_t code) {
    CWideString symbol;
    if (code == kCurrencyEuro) symbol.Assign(u"\u20AC");
    if (code == kCurrencyPound) symbol.Assign(u"\u00A3");
    if (code == kCurrencyDollar) symbol.Assign(u"$");
    return symbol;
}

int FuelPricesClient::PrepareRequest() {
    FuelMarket market;
    FindMarket(centreLatitude, centreLongitude, &market);
    resultsPerPage = market.resultsPerPage;
    m_request.numResults = resultsPerPage;
    m_request.latitude = centreLatitude * kDegreesPerMicroDegree;
    m_request.longitude = centreLongitude * kDegreesPerMicroDegree;
    m_request.offset = offset;
    // The enumerations write any number they are given; a stored value that names none goes out as
    // the default sort and any grade.
    const int32_t sort = Setting(kFuelPricesSection, kSortOptionKey);
    m_request.sortBy = qor3__SortBy(sort >= kSortDefault && sort <= kSortLowestPrice ? sort : kSortDistance);
    m_request.radius = float(Setting(kFuelPricesSection, kSearchRadiusKey));
    const int32_t grade = GetCheckedPreferredGrade();
    m_request.preferredGrade = qor3__FuelGrades(grade >= 0 && grade <= kHighestGrade ? grade : 0);
    if (ResultPointList_Kilometres()) m_request.radius *= kMilesPerKilometre;
    return 1;
}

int FuelPricesClient::Invoke() {
    m_received.clear();
    m_receivedArray = false;
    m_receivedLimit = false;
    const int result = InvokeWithFallback([&] {
        m_proxy.SetHeader(nullptr, &m_header);
        return m_proxy.FuelPriceSearch(&m_request, &m_response);
    });
    const qor3__ArrayOfFuelPriceResult* list = m_response.FuelPriceSearchResult;
    if (result == 0 && list != nullptr) {
        m_receivedArray = true;
        m_receivedLimit = list->LimitExceeded;
        const int32_t n = list->FuelPriceResult != nullptr ? std::max(0, list->__sizeFuelPriceResult) : 0;
        m_received.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const qor3__FuelPriceResult* r = list->FuelPriceResult[i];
            if (r == nullptr) continue;
            FuelStationItem& item = m_received[size_t(i)];
            item.present = true;
            item.title = r->Title ? r->Title : "";
            item.description = r->Description ? r->Description : "";
            item.phone = r->Phone ? r->Phone : "";
            item.brand = r->Brand ? r->Brand : "";
            item.hasPosition = UsablePosition(r->Latitude, r->Longitude);
            if (item.hasPosition) {
                item.latitude = int32_t(r->Latitude * kMicroDegrees);
                item.longitude = int32_t(r->Longitude * kMicroDegrees);
            }
            if (r->GradePrices != nullptr && r->GradePrices->GradePrice != nullptr)
                for (int32_t g = 0; g < r->GradePrices->__sizeGradePrice; ++g)
                    item.prices.push_back(Copy(r->GradePrices->GradePrice[g]));
            item.preferred = Copy(r->PreferredGradePrice);
        }
        // A station whose every price was missing or not a number tells the driver nothing about fuel
        // prices: it is no result.
        const auto priceless = [](const FuelStationItem& item) {
            if (!item.present || item.preferred.hasPrice) return false;
            return std::none_of(item.prices.begin(), item.prices.end(),
                                [](const FuelGradePriceItem& p) { return p.hasPrice; });
        };
        m_received.erase(std::remove_if(m_received.begin(), m_received.end(), priceless), m_received.end());
        if (!list->LimitExceeded) resultCount = int32_t(m_received.size());
    }
    m_response.soap_default(m_proxy.Soap());
    m_proxy.Destroy();
    return result;
}

void FuelPricesClient::OnSuccess() {
    if (!m_receivedArray) return;
    limitExceeded = m_receivedLimit ? 1 : 0;
    if (resultCount > 0 && !m_received.empty()) {
        m_items.swap(m_received);
        m_selected = -1;
    }
    m_received.clear();
}

const FuelStationItem* FuelPricesClient::ItemAt(int32_t index) const {
    return index >= 0 && uint32_t(index) < m_items.size() && m_items[size_t(index)].present
               ? &m_items[size_t(index)]
               : nullptr;
}

bool FuelPricesClient::ParameterCheck(int32_t index) {
    if (index >= 0 && uint32_t(index) < m_items.size()) return true;
    LogPrintf(m_categoryId, kWebLogLevelError, __FILE__, __LINE__, "ParameterCheck: %d out of range",
              int(index));
    return false;
}

ResultPoint FuelPricesClient::GetLatLongAt(int32_t index) {
    if (index < 0 || uint32_t(index) >= m_items.size()) {
        LogPrintf(m_categoryId, kWebLogLevelError, __FILE__, __LINE__, "GetLatLongAt: %d out of range",
                  int(index));
        return {};
    }
    const FuelStationItem* item = ItemAt(index);
    if (item == nullptr || !item->hasPosition) return {};
    return {item->longitude, item->latitude};
}

bool FuelPricesClient::SetSelected(int32_t index) {
    if (index < 0 || uint32_t(index) >= m_items.size()) return false;
    m_selected = index;
    return true;
}

CWideString FuelPricesClient::GetResultBrand(int32_t index) {
    const FuelStationItem* item = ParameterCheck(index) ? ItemAt(index) : nullptr;
    return item ? Wide(item->brand) : CWideString();
}

CWideString FuelPricesClient::GetResultDistanceText(int32_t index) {
    const FuelStationItem* item = ParameterCheck(index) ? ItemAt(index) : nullptr;
    if (item == nullptr || !item->hasPosition) return CWideString();
    return ResultPointList_DistanceText(*this, centreLongitude, centreLatitude, item->longitude,
                                        item->latitude);
}

CWideString FuelPricesClient::GetResultPriceText(int32_t index) {
    const FuelStationItem* item = ParameterCheck(index) ? ItemAt(index) : nullptr;
    if (item == nullptr || !item->preferred.hasPrice) return CWideString();
    char text[kPriceBytes];
    std::snprintf(text, sizeof text, "%s%.2f", Narrow(GetCurrencySymbol(item->preferred.currency)).c_str(),
                  item->preferred.value);
    return Wide(text);
}

CWideString FuelPricesClient::GetSelectedPhone() {
    const FuelStationItem* item = ItemAt(m_selected);
    return item ? Wide(item->phone) : CWideString();
}

CWideString FuelPricesClient::GetSelectedDetails() {
    const FuelStationItem* item = ItemAt(m_selected);
    if (item == nullptr) return CWideString();
    std::string text = item->brand;
    if (item->hasPosition) {
        char distance[kPriceBytes];
        std::snprintf(
            distance, sizeof distance, " (%.1f %s)",
            ResultPointList_Distance(*this, centreLongitude, centreLatitude, item->longitude, item->latitude),
            ResultPointList_Kilometres() ? "km" : "mi");
        text += distance;
    }
    if (item->title != item->brand) text += "\n" + item->title;
    text += "\n" + item->description;
    for (const FuelGradePriceItem& price : item->prices) {
        if (!price.hasPrice) continue;
        char line[kGradeLineBytes];
        std::snprintf(line, sizeof line, "%s: %s%.2f", Narrow(GetGradeName(price.grade)).c_str(),
                      Narrow(GetCurrencySymbol(price.currency)).c_str(), price.value);
        text += "\n";
        text += line;
    }
    return Wide(text);
}

void FuelPricesClient::GetSelectedStop(StopRecord* stop) {
    if (stop == nullptr) return;
    ResetStopRecord(stop);
    const FuelStationItem* item = ItemAt(m_selected);
    if (item == nullptr) return;
    ResultPointList_FillStop(m_categoryId, stop, item->latitude, item->longitude, item->title.c_str(),
                             item->hasPosition);
}

int FuelPricesClient::GetResultsExtent(Rect* rect, int32_t first, int32_t last) {
    return ResultPointList_GetExtent(*this, rect, first, last);
}

void RegisterFuelPricesClient() {
    AppHub::RegisterMaker(HubRow::kFuelPrices, &MakeFuelPricesClient);
}

FuelPricesClient* GetFuelPricesClient() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? dynamic_cast<FuelPricesClient*>(hub->GetFuelPrices()) : nullptr;
}
