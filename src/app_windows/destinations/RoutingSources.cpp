#include "app_windows/destinations/RoutingSources.h"

#include <iterator>

#include "app_windows/settings/RouteBindings.h"
#include "dqorutil/WideLiteral.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripOptions.h"
#include "widgets/QorWidget.h"

namespace {

using wideliteral::Wide;

constexpr const char16_t* kTextSection = u"text";
constexpr int32_t kVehicleRV = 2;
constexpr int32_t kVehicleTruck = 3;
// The data regions whose lists differ: 3 (truck speed limits apply), 4 (North American data).
constexpr int32_t kRegionTruckLimits = 3;
constexpr int32_t kRegionNorthAmerica = 4;
// Mile rows: 1.0 mi, then 0.9 mi for row 1 down to 0.3 mi for row 7.
constexpr int32_t kTenthsAtFirstRow = 10;

// Which vehicles and regions a row is for.
enum class When : uint8_t {
    kAlways,
    kTruck,
    kRV,
    kNotTruck,
    kNotRegion3,
    kRegion3,
    kRegion4,
    kTruckRegion3,
    kTruckRegion4,
    kNotTruckRegion4,
};

struct Row {
    When when;
    const char16_t* key;
    int32_t value;
};

const Row kProfileOptions[] = {
    {When::kAlways, u"routingcustom", 6},
    {When::kAlways, u"routingtolls", 0},
    {When::kTruck, u"hazmat", 4},
    {When::kTruck, u"truckdimensions", 2},
    {When::kRV, u"routingrvrestr", 3},
    {When::kNotRegion3, u"routingmisc", 1},
    {When::kTruckRegion3, u"routingwarnings", 5},
    {When::kAlways, u"routingoptions", 7},
};

const Row kVehicleTypes[] = {
    {When::kAlways, u"vehicletruck", 3},   {When::kAlways, u"vehicleauto", 0},
    {When::kAlways, u"vehiclemotor", 6},   {When::kAlways, u"vehiclebicycle", 7},
    {When::kAlways, u"vehiclewalking", 8}, {When::kAlways, u"vehiclerv", 2},
};

const Row kHazmat[] = {
    {When::kAlways, u"hazmatnone", 0},      {When::kAlways, u"hazmatgeneral", 1},
    {When::kAlways, u"hazmatexplosive", 2}, {When::kAlways, u"hazmatflammable", 6},
    {When::kRegion4, u"hazmatinhalant", 3}, {When::kRegion4, u"hazmatcaustic", 5},
    {When::kRegion4, u"hazmatradio", 4},    {When::kRegion3, u"hazmatwater", 7},
};

// Each value is the trip option the row switches.
const Row kRoutingOptions[] = {
    {When::kTruck, u"routingscenic", TripOption::kScenicRoute},
    {When::kTruckRegion4, u"routingnational", TripOption::kNationalNetwork},
    {When::kTruckRegion4, u"routing53ft", TripOption::kFiftyThreeFootRouting},
    {When::kTruck, u"routingovrd", TripOption::kRestrTrucks},
    {When::kTruckRegion4, u"routingintl", TripOption::kBordersOpen},
    {When::kNotTruck, u"routingavoidferries", TripOption::kFerryClosed},
    {When::kNotTruck, u"routingscenic", TripOption::kScenicRoute},
    {When::kNotTruckRegion4, u"routingavoidpropane", TripOption::kPropaneRestricted},
    {When::kNotTruckRegion4, u"routingintl", TripOption::kBordersOpen},
};

const Row kRoutingTypes[] = {
    {When::kTruck, u"routingquickesttruck", 0},   {When::kTruck, u"routingshortest", 1},
    {When::kNotTruck, u"routingquickest", 0},     {When::kNotTruck, u"routingshortest", 1},
    {When::kNotTruck, u"routingavoidmajorna", 2}, {When::kNotTruck, u"routingeconomic", 3},
};

bool Applies(When when, int32_t vehicle, int32_t region) {
    const bool truck = vehicle == kVehicleTruck;
    switch (when) {
    case When::kAlways:
        return true;
    case When::kTruck:
        return truck;
    case When::kRV:
        return vehicle == kVehicleRV;
    case When::kNotTruck:
        return !truck;
    case When::kNotRegion3:
        return region != kRegionTruckLimits;
    case When::kRegion3:
        return region == kRegionTruckLimits;
    case When::kRegion4:
        return region == kRegionNorthAmerica;
    case When::kTruckRegion3:
        return truck && region == kRegionTruckLimits;
    case When::kTruckRegion4:
        return truck && region == kRegionNorthAmerica;
    case When::kNotTruckRegion4:
        return !truck && region == kRegionNorthAmerica;
    }
    return false;
}

template <size_t N>
uint32_t Pick(const Row (&rows)[N], int32_t vehicle, int32_t region, RoutingRow* out, uint32_t room) {
    uint32_t n = 0;
    for (const Row& row : rows)
        if (Applies(row.when, vehicle, region) && n < room) out[n++] = {row.key, row.value};
    return n;
}

// Only a running region module is asked: asking would start it.
int32_t CurrentRegion() {
    region::RegionTables* tables = RegionModule::Instance().IsInitialised() ? GetRegionTables() : nullptr;
    return tables != nullptr ? tables->currentRegion.load() : 0;
}

int32_t CurrentVehicle() {
    const CTrip* trip = binding::CurrentTrip();
    return trip != nullptr ? trip->GetOption(TripOption::kVehicleType) : 0;
}

CWideString Key(const char16_t* key) {
    return GetGuiDataString(Wide(kTextSection), Wide(key));
}

} // namespace

uint32_t RoutingRows(RoutingList list, int32_t vehicleType, int32_t region, RoutingRow* out, uint32_t room) {
    if (out == nullptr) return 0;
    switch (list) {
    case RoutingList::kProfileOptions:
        return Pick(kProfileOptions, vehicleType, region, out, room);
    case RoutingList::kVehicleType:
        return Pick(kVehicleTypes, vehicleType, region, out, room);
    case RoutingList::kTruckHazmat:
        return Pick(kHazmat, vehicleType, region, out, room);
    case RoutingList::kRoutingOptions:
        return Pick(kRoutingOptions, vehicleType, region, out, room);
    case RoutingList::kRoutingType:
        return Pick(kRoutingTypes, vehicleType, region, out, room);
    }
    return 0;
}

RoutingItemListDS::RoutingItemListDS(uint32_t eventId, int32_t filter, RoutingList list)
    : ItemListDataSource(eventId, filter), m_list(list) {
    FillRows();
    Subscribe();
}

void RoutingItemListDS::AddRow(const DSItem&) {}

void RoutingItemListDS::FillRows() {
    RoutingRow rows[kMaxRows];
    const uint32_t n = RoutingRows(m_list, CurrentVehicle(), CurrentRegion(), rows, kMaxRows);
    for (uint32_t i = 0; i < n; ++i) {
        DSItem item;
        item.text[0] = Key(rows[i].key);
        item.value = rows[i].value;
        ItemListDataSource::AddRow(item);
    }
}

RoutingProfilesDS::RoutingProfilesDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

RoutingProfilesDS::~RoutingProfilesDS() {
    Unsubscribe();
}

uint32_t RoutingProfilesDS::GetCount() {
    TripManager* trips = binding::Trips();
    return trips != nullptr ? trips->ProfileCount() : 0;
}

void RoutingProfilesDS::FillRow(uint32_t index, DSItem& item) {
    TripManager* trips = binding::Trips();
    if (trips == nullptr) return;
    // A negative index (a cast -1) is the first row.
    if (int32_t(index) < 0) index = 0;
    const TripProfile* profile = trips->GetProfile(index);
    item.text[0] = profile != nullptr ? profile->name : Wide(TripManager::kDefaultProfile);
    item.value = int32_t(index) == trips->GetActiveProfileIndex() ? 1 : 0;
    if (item.rowWidget != nullptr) item.rowWidget->SetText(item.text[0]);
}

SettingSafetyDS::SettingSafetyDS(uint32_t eventId) : UIDataSource(eventId) {
    Subscribe();
}

SettingSafetyDS::~SettingSafetyDS() {
    Unsubscribe();
}

uint32_t SettingSafetyDS::GetCount() {
    return binding::Metric() ? kKilometreRows : kMileRows;
}

void SettingSafetyDS::FillRow(uint32_t index, DSItem& item) {
    if (binding::Metric()) {
        item.text[0] = Key(index == 0   ? u"2kmCheckboxLabel"
                           : index == 2 ? u"500mCheckboxLabel"
                                        : u"1kmCheckboxLabel");
    } else if (index == 0) {
        item.text[0] = Wide(u"1.0 mi");
    } else {
        CWideString text = Wide(u"0.");
        text.Append(CWideString::FromInt(kTenthsAtFirstRow - int32_t(index)));
        text.Append(u" mi");
        item.text[0] = text;
    }
    item.value = int32_t(index);
    if (item.rowWidget != nullptr) item.rowWidget->SetText(item.text[0]);
}
