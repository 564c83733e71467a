// The routing screens' lists: the profile editing menu, the vehicle types, the hazardous-material
// classes, the route restrictions (each row's value the trip option it switches), the routing types,
// the saved routing profiles and the safety-alert distances.
//
// The five item lists fill their rows from the current trip (its VehicleType) and the region tables'
// current region when they are made and again on their filter's event (the factory's rows: event 143
// with the payload 1, or 90 without one); row texts are keys of "guidata\text", read at fill time. The
// profiles and the distances are read on demand, so a profile saved or a units switch shows at the next
// count.
//
// User-interface thread, like the trip manager's profile list they read.
#pragma once

#include <cstdint>

#include "app/DataSourceMgr.h"
#include "widgets/UIDataSource.h"

// The rows of the five item lists by vehicle type and region, as text keys and values; what FillRows
// appends. Exposed so that a list's rows can be told without a widget.
struct RoutingRow {
    const char16_t* key;
    int32_t value;
};
enum class RoutingList : uint8_t {
    kProfileOptions,
    kVehicleType,
    kTruckHazmat,
    kRoutingOptions,
    kRoutingType
};
// The rows of the list for that vehicle type and region, at most room of them; the count.
uint32_t RoutingRows(RoutingList list, int32_t vehicleType, int32_t region, RoutingRow* out, uint32_t room);

// The rows are the list's own: rows a document declares under the same data name (the binding's, which
// the settings pages' static lists share) are not added.
class RoutingItemListDS final : public ItemListDataSource {
public:
    // The longest of the lists (the profile options and the hazardous loads).
    static constexpr uint32_t kMaxRows = 8;

    RoutingItemListDS(uint32_t eventId, int32_t filter, RoutingList list);
    ~RoutingItemListDS() override = default;
    void AddRow(const DSItem& item) override;

protected:
    void FillRows() override;

private:
    RoutingList m_list;
};

// One row a profile of the trip manager, in its order; the active one has the value 1.
class RoutingProfilesDS final : public UIDataSource {
public:
    explicit RoutingProfilesDS(uint32_t eventId);
    ~RoutingProfilesDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};

// The alert distances: eight in miles (1.0 mi down to 0.3 mi), three in kilometres; value = row.
class SettingSafetyDS final : public UIDataSource {
public:
    static constexpr uint32_t kMileRows = 8;
    static constexpr uint32_t kKilometreRows = 3;

    explicit SettingSafetyDS(uint32_t eventId);
    ~SettingSafetyDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};
