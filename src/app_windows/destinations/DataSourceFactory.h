// The list data sources' factory: the table of every source name a document may give a list, each with
// the class that fills it, the event that refreshes it and its parameters, and the one maker that
// builds a named row's class. RegisterListDataSources registers every name with the application's
// data-source manager (whose first registration of a name stays, so a screen that registered its own
// maker earlier keeps it). A row whose class is not in the program yet gets a placeholder: a plain
// item list on the row's own refresh event (filtered like the row when it has a filter), without the
// report the manager gives an unknown name; PlaceholderDataSourceNames lists those names.
//
// User-interface thread, like the manager's CreateDataSource; the table is constant.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"

class DataSourceMgr;
class UIDataSource;

// The class a name builds; names that share a class build it with their own parameters.
enum class DSClass : uint8_t {
    kTrip,
    kStopList,
    kTurnList,
    kSavedTrip,
    kTACity,
    kTAStreet,
    kTAHouseNum,
    kTAExactMatch,
    kTAIntersection,
    kTARecentCity,
    kTARecentStreet,
    kTypeAnything,
    kPoiCategories,
    kPoiBrands,
    kPoiKeyCategories,
    kPOIIntegrationImages,
    kPoiResults,
    kPOIToolTip,
    kPOISet,
    kPOIList,
    kLivemessages,
    kLiveTextMessageButtons,
    kAmicorSavedMessages,
    kTrafficRoads,
    kTrafficIncidents,
    kTrafficOnRoute,
    kTrafficAlertBar,
    kContacts,
    kPhoneBook,
    kBluetooth,
    kRoutingProfiles,
    kDataSet,
    kFacebook,
    kGpsTrack,
    kComPorts,
    kTutorial,
    kSettingSafety,
    kInfoBar,
    kLocalSearch,
    kFuelPrices,
    kFuelGrades,
    kPhotoNav,
    kDavodGeo,
    kFriendList,
    kMapFriends,
    kLanguage,
    kRouteShield,
    kSignArrows,
    kVoice,
    kTimeZone,
    kBaudRates,
    kReportMonthList,
    kReportMonthDetail,
    kReportStateDetail,
    kProfileOptions,
    kVehicleType,
    kVehicleSpin,
    kTruckHazmat,
    kRoutingOptions,
    kTruckRestr,
    kTruckHazmatRestr,
    kRoutingType,
    kConfigSettings,
    kCount
};

// A row without an event filter (the filtered rows rebuild only for their payload value, -1 for an
// event without a payload).
constexpr int32_t kNoFilter = INT32_MIN;

struct DataSourceRow {
    const char16_t* name;
    DSClass cls;
    uint32_t event;
    int32_t params[3];
    int32_t filter;
    const char16_t* texts[2];
};

constexpr uint32_t kDataSourceNames = 83;

// The rows in the order names are compared.
const DataSourceRow* DataSourceRows(uint32_t* count);
// The row of the name (compared whole, with case), or null.
const DataSourceRow* FindDataSourceRow(const CWideString& name);
// Whether the class is built here; false: its names get the placeholder.
bool DataSourceClassBuilt(DSClass cls);
// The new source of a table name (null for a name outside the table, or without memory).
UIDataSource* MakeListDataSource(const CWideString& name);
// Every name of the table, with MakeListDataSource; the number the manager took.
uint32_t RegisterListDataSources(DataSourceMgr* manager);
void PlaceholderDataSourceNames(CDynArray<const char16_t*>* out);
