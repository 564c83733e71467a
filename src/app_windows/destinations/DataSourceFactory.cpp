#include "app_windows/destinations/DataSourceFactory.h"

#include <string_view>

#include "app/DataSourceMgr.h"
#include "app_windows/destinations/AddressSources.h"
#include "app_windows/destinations/FriendSources.h"
#include "app_windows/destinations/ListSources.h"
#include "app_windows/destinations/LocalSearchSource.h"
#include "app_windows/destinations/MileageReportSources.h"
#include "app_windows/destinations/PlaceSources.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiManage.h"
#include "app_windows/destinations/RoutingSources.h"
#include "app_windows/destinations/SignPanelSources.h"
#include "app_windows/destinations/TurnListSources.h"
#include "dqorutil/CHeap.h"
#include "poi/PoiSearchSession.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"

namespace {

const DataSourceRow kRows[] = {
    {u"tripds", DSClass::kTrip, 138, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"favds", DSClass::kStopList, 133, {1, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"recentds", DSClass::kStopList, 133, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"davod_recentds", DSClass::kStopList, 133, {2, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"davod_favds", DSClass::kStopList, 133, {3, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"itineraryds", DSClass::kTurnList, 114, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"avoidroadds", DSClass::kTurnList, 114, {1, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"savedtripds", DSClass::kSavedTrip, 111, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TACityDS", DSClass::kTACity, 91, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TAStreetDS", DSClass::kTAStreet, 92, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TAHouseNumDS", DSClass::kTAHouseNum, 94, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TAExactMatchDS", DSClass::kTAExactMatch, 95, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TAIntersectionDS", DSClass::kTAIntersection, 93, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TARecentCityDS", DSClass::kTARecentCity, 96, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TARecentStreetDS", DSClass::kTARecentStreet, 97, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TypeAnythingDS", DSClass::kTypeAnything, 99, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiCat_ShowAll_ShowEmpty_DS", DSClass::kPoiCategories, 106, {1, 1, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiCat_ShowAll_NoEmpty_DS", DSClass::kPoiCategories, 106, {1, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiCat_NoAll_ShowEmpty_DS", DSClass::kPoiCategories, 106, {0, 1, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiCat_NoAll_NoEmpty_DS", DSClass::kPoiCategories, 106, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiCat_NoAll_NoEmpty_DS_Alerts", DSClass::kPoiCategories, 106, {0, 0, 1}, kNoFilter, nullptr, nullptr},
    {u"PoiBrand_ShowAll_ShowEmpty_DS", DSClass::kPoiBrands, 107, {1, 1, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiBrand_ShowAll_NoEmpty_DS", DSClass::kPoiBrands, 107, {1, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiBrand_NoAll_ShowEmpty_DS", DSClass::kPoiBrands, 107, {0, 1, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiBrand_NoAll_NoEmpty_DS", DSClass::kPoiBrands, 107, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"POIKeyCategoriesDS", DSClass::kPoiKeyCategories, 106, {1, 0, 0}, kNoFilter, u"KeyCategory", u""},
    {u"POIQuickStopDS", DSClass::kPoiKeyCategories, 106, {1, 0, 0}, kNoFilter, u"QuickStop", u"menu_quick_"},
    {u"POIIntegrationImagesDS", DSClass::kPOIIntegrationImages, 129, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiSearchResultsDS", DSClass::kPoiResults, 108, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PoiMapAllDS", DSClass::kPoiResults, 108, {1, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"POIToolTipDS", DSClass::kPOIToolTip, 130, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"POISetDS", DSClass::kPOISet, 109, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"POIListDS", DSClass::kPOIList, 110, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"livemessages", DSClass::kLivemessages, 115, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"LiveTextMessageButtonsDS",
     DSClass::kLiveTextMessageButtons,
     116,
     {0, 0, 0},
     kNoFilter,
     nullptr,
     nullptr},
    {u"AmicorSavedMessagesDS", DSClass::kAmicorSavedMessages, 118, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"traffic_roads", DSClass::kTrafficRoads, 135, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"traffic_incidents", DSClass::kTrafficIncidents, 136, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"traffic_onroute", DSClass::kTrafficOnRoute, 137, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"traffic_alertbar", DSClass::kTrafficAlertBar, 134, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"ContactsDS", DSClass::kContacts, 98, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PhoneBookDS", DSClass::kPhoneBook, 98, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"BluetoothDS", DSClass::kBluetooth, 100, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"RoutingProfilesDS", DSClass::kRoutingProfiles, 89, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"datasetds", DSClass::kDataSet, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"RegionDataDS", DSClass::kDataSet, 90, {1, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"FacebookDS", DSClass::kFacebook, 125, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"GpsTrackDS", DSClass::kGpsTrack, 144, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"ComPortDS", DSClass::kComPorts, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TutorialDS", DSClass::kTutorial, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"SettingSafetyDS", DSClass::kSettingSafety, 131, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"InfoBarDS", DSClass::kInfoBar, 105, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"LocalSearchDS", DSClass::kLocalSearch, 119, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"FuelPricesDS", DSClass::kFuelPrices, 112, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"FuelGradesDS", DSClass::kFuelGrades, 113, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"PhotoNavDS", DSClass::kPhotoNav, 132, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"DavodGeoDS", DSClass::kDavodGeo, 104, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"FriendListDS", DSClass::kFriendList, 103, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"MapFriendsDS", DSClass::kMapFriends, 141, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"LanguageDS", DSClass::kLanguage, 102, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"RouteShieldDS", DSClass::kRouteShield, 101, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"SignArrowsDS", DSClass::kSignArrows, 140, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"VoiceDS", DSClass::kVoice, 139, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TimeZoneDS", DSClass::kTimeZone, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"CommPortsSpinDS", DSClass::kComPorts, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"BaudRatesSpinDS", DSClass::kBaudRates, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"ReportMonthListDS", DSClass::kReportMonthList, 147, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"ReportMonthDetailDS", DSClass::kReportMonthDetail, 148, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"ReportStateDetailDS", DSClass::kReportStateDetail, 149, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"ProfileOptionsDS", DSClass::kProfileOptions, 143, {0, 0, 0}, 1, nullptr, nullptr},
    {u"VehicleTypeDS", DSClass::kVehicleType, 90, {0, 0, 0}, -1, nullptr, nullptr},
    {u"VehicleLengthDS", DSClass::kVehicleSpin, 143, {34, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"VehicleWidthDS", DSClass::kVehicleSpin, 143, {35, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"VehicleHeightDS", DSClass::kVehicleSpin, 143, {36, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"VehicleWeightDS", DSClass::kVehicleSpin, 143, {37, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"VehicleWeightPerAxleDS", DSClass::kVehicleSpin, 143, {38, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"VehicleRVHeightRestrDS", DSClass::kVehicleSpin, 143, {42, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TruckHazmatDS", DSClass::kTruckHazmat, 90, {0, 0, 0}, -1, nullptr, nullptr},
    {u"RoutingOptionsDS", DSClass::kRoutingOptions, 143, {0, 0, 0}, 1, nullptr, nullptr},
    {u"TruckRestrDS", DSClass::kTruckRestr, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"TruckHazmatRestrDS", DSClass::kTruckHazmatRestr, 90, {0, 0, 0}, kNoFilter, nullptr, nullptr},
    {u"RoutingTypeDS", DSClass::kRoutingType, 143, {0, 0, 0}, 1, nullptr, nullptr},
    {u"ConfigSettingsDS", DSClass::kConfigSettings, 146, {0, 0, 0}, kNoFilter, nullptr, nullptr},
};

constexpr uint32_t kRowCount = uint32_t(sizeof kRows / sizeof kRows[0]);
static_assert(kRowCount == kDataSourceNames);

UIDataSource* MakePlaceholder(const DataSourceRow& row) {
    if (row.filter != kNoFilter) return HeapNew<FilteredItemListDS>(row.event, row.filter);
    return HeapNew<ItemListDataSource>(row.event);
}

} // namespace

const DataSourceRow* DataSourceRows(uint32_t* count) {
    if (count != nullptr) *count = kRowCount;
    return kRows;
}

const DataSourceRow* FindDataSourceRow(const CWideString& name) {
    const std::u16string_view wanted(name.GetBuffer(), name.GetLength());
    for (const DataSourceRow& row : kRows)
        if (wanted == row.name) return &row;
    return nullptr;
}

bool DataSourceClassBuilt(DSClass cls) {
    switch (cls) {
    case DSClass::kStopList:
    case DSClass::kContacts:
    case DSClass::kPhoneBook:
    case DSClass::kBluetooth:
    case DSClass::kConfigSettings:
    case DSClass::kFacebook:
    case DSClass::kPoiResults:
    case DSClass::kPoiCategories:
    case DSClass::kPoiBrands:
    case DSClass::kPoiKeyCategories:
    case DSClass::kPOIToolTip:
    case DSClass::kPOIIntegrationImages:
    case DSClass::kPOISet:
    case DSClass::kPOIList:
    case DSClass::kDataSet:
    case DSClass::kSavedTrip:
    case DSClass::kFuelGrades:
    case DSClass::kFuelPrices:
    case DSClass::kTimeZone:
    case DSClass::kTACity:
    case DSClass::kTAStreet:
    case DSClass::kTAHouseNum:
    case DSClass::kTAExactMatch:
    case DSClass::kTAIntersection:
    case DSClass::kTARecentCity:
    case DSClass::kTARecentStreet:
    case DSClass::kFriendList:
    case DSClass::kDavodGeo:
    case DSClass::kTurnList:
    case DSClass::kInfoBar:
    case DSClass::kLanguage:
    case DSClass::kRouteShield:
    case DSClass::kSignArrows:
    case DSClass::kReportMonthList:
    case DSClass::kReportMonthDetail:
    case DSClass::kReportStateDetail:
    case DSClass::kProfileOptions:
    case DSClass::kVehicleType:
    case DSClass::kTruckHazmat:
    case DSClass::kRoutingOptions:
    case DSClass::kRoutingType:
    case DSClass::kRoutingProfiles:
    case DSClass::kSettingSafety:
    case DSClass::kLocalSearch:
        return true;
    default:
        return false;
    }
}

UIDataSource* MakeListDataSource(const CWideString& name) {
    const DataSourceRow* row = FindDataSourceRow(name);
    if (row == nullptr) return nullptr;
    switch (row->cls) {
    case DSClass::kStopList:
        return HeapNew<StopListDS>(row->event, row->params[0]);
    case DSClass::kContacts:
        return HeapNew<ContactsDS>(row->event);
    case DSClass::kPhoneBook:
        return HeapNew<PhoneBookDS>(row->event);
    case DSClass::kBluetooth:
        return HeapNew<BluetoothDS>(row->event);
    case DSClass::kConfigSettings:
        return HeapNew<ConfigSettingsDS>(row->event);
    case DSClass::kFacebook:
        return HeapNew<FacebookDS>(row->event);
    case DSClass::kPoiResults:
        if (row->params[0] != 0)
            return HeapNew<PoiMapAllDS>(row->event, PoiLists_Session(), PoiMapAllDS::LimitSetting());
        return HeapNew<PoiResultsDS>(row->event, PoiLists_Session());
    case DSClass::kPoiCategories:
        return HeapNew<PoiCategoryDS>(row->event, PoiLists_Session(), row->params[0] != 0,
                                      row->params[1] != 0, row->params[2] != 0);
    case DSClass::kPoiBrands:
        return HeapNew<PoiBrandDS>(row->event, PoiLists_Session(), row->params[0] != 0, row->params[1] != 0);
    case DSClass::kPoiKeyCategories: {
        PoiSearchSession* session = PoiLists_Session();
        return HeapNew<PoiShortcutDS>(row->event, session != nullptr ? session->Manager() : nullptr,
                                      CWideString::ConcatText(row->texts[0], CWideString()).GetNarrowText(),
                                      row->params[0] != 0);
    }
    case DSClass::kPOIToolTip:
        return HeapNew<PoiToolTipDS>(row->event, PoiLists_Session());
    case DSClass::kPOIIntegrationImages: {
        PoiSearchSession* session = PoiLists_Session();
        return HeapNew<PoiImagesDS>(row->event, session != nullptr ? session->Manager() : nullptr);
    }
    case DSClass::kPOISet:
        return HeapNew<POISetDS>(row->event);
    case DSClass::kPOIList:
        return HeapNew<POIListDS>(row->event);
    case DSClass::kDataSet:
        return HeapNew<DataSetDS>(row->event, row->params[0] == 0);
    case DSClass::kSavedTrip:
        return HeapNew<SavedTripDS>(row->event);
    case DSClass::kFuelGrades:
        return HeapNew<FuelGradesDS>(row->event);
    case DSClass::kFuelPrices:
        return HeapNew<FuelPricesDS>(row->event);
    case DSClass::kTimeZone:
        return HeapNew<TimeZoneDS>(row->event, TimeZoneDS::CurrentRegionNumber());
    case DSClass::kTACity:
    case DSClass::kTAStreet:
    case DSClass::kTAHouseNum:
    case DSClass::kTAExactMatch:
    case DSClass::kTAIntersection:
    case DSClass::kTARecentCity:
    case DSClass::kTARecentStreet:
        return HeapNew<AddressListDS>(row->event, row->cls);
    case DSClass::kFriendList:
        return HeapNew<FriendListDS>(row->event);
    case DSClass::kDavodGeo:
        return HeapNew<AddressMatchDS>(row->event);
    case DSClass::kTurnList:
        return HeapNew<ItineraryDataSource>(row->event, row->params[0]);
    case DSClass::kInfoBar:
        return HeapNew<InfoBarDS>(row->event);
    case DSClass::kLanguage:
        return HeapNew<LanguageDS>(row->event);
    case DSClass::kRouteShield:
        return HeapNew<RouteShieldDS>(row->event);
    case DSClass::kSignArrows:
        return HeapNew<SignArrowsDS>(row->event);
    case DSClass::kReportMonthList:
        return HeapNew<ReportMonthListDS>(row->event);
    case DSClass::kReportMonthDetail:
        return HeapNew<ReportMonthDetailDS>(row->event);
    case DSClass::kReportStateDetail:
        return HeapNew<ReportStateDetailDS>(row->event);
    case DSClass::kProfileOptions:
        return HeapNew<RoutingItemListDS>(row->event, row->filter, RoutingList::kProfileOptions);
    case DSClass::kVehicleType:
        return HeapNew<RoutingItemListDS>(row->event, row->filter, RoutingList::kVehicleType);
    case DSClass::kTruckHazmat:
        return HeapNew<RoutingItemListDS>(row->event, row->filter, RoutingList::kTruckHazmat);
    case DSClass::kRoutingOptions:
        return HeapNew<RoutingItemListDS>(row->event, row->filter, RoutingList::kRoutingOptions);
    case DSClass::kRoutingType:
        return HeapNew<RoutingItemListDS>(row->event, row->filter, RoutingList::kRoutingType);
    case DSClass::kRoutingProfiles:
        return HeapNew<RoutingProfilesDS>(row->event);
    case DSClass::kSettingSafety:
        return HeapNew<SettingSafetyDS>(row->event);
    case DSClass::kLocalSearch:
        return HeapNew<LocalSearchDS>(row->event, GetLocalSearchClient());
    default:
        return MakePlaceholder(*row);
    }
}

uint32_t RegisterListDataSources(DataSourceMgr* manager) {
    if (manager == nullptr) return 0;
    PoiLists_InstallImageLookup();
    uint32_t taken = 0;
    CWideString name;
    for (const DataSourceRow& row : kRows) {
        name.Assign(row.name);
        if (manager->Register(name, &MakeListDataSource)) ++taken;
    }
    return taken;
}

void PlaceholderDataSourceNames(CDynArray<const char16_t*>* out) {
    if (out == nullptr) return;
    out->SetCount(0);
    for (const DataSourceRow& row : kRows)
        if (!DataSourceClassBuilt(row.cls)) out->Append(row.name);
}
