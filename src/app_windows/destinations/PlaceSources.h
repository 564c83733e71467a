// The installed map regions ("datasetds", "RegionDataDS"), the saved trips ("savedtripds"), the fuel
// grades and stations ("FuelGradesDS", "FuelPricesDS") and the time zones ("TimeZoneDS").
//
// Threads: the refresh event may come from any thread and only counts a change (the base); the saved
// trips are read again on the UI thread when it takes the rows after a new change, never on the thread
// that sent the event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/CWideString.h"
#include "widgets/UIDataSource.h"

class CTimeZoneService;
class DataSetInfo;

// The name a list shows for a map set: the continent's for the ids below 1, 1 to 6, 327 and 328; any
// other from the map-set catalogue of the continent ("" without one).
using MapSetNameLookup = CWideString (*)(int32_t continent, int32_t mapSetId);
void SetMapSetNameLookup(MapSetNameLookup lookup);
CWideString RegionDisplayName(int32_t mapSetId, const CWideString& continentCode);

class DataSetDS final : public UIDataSource {
public:
    // rescan: the installed regions are scanned again when the source is made ("datasetds").
    DataSetDS(uint32_t eventId, bool rescan);
    ~DataSetDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

    // Where the installed regions come from (the configuration module's unless a test gives its own).
    using InfoSource = DataSetInfo* (*)();
    static void SetInfoSource(InfoSource source);
};

class SavedTripDS final : public UIDataSource {
public:
    static constexpr const char16_t* kSuffix = u".trp";
    static constexpr const char16_t* kGpsTrip = u"gpstrip.trp";

    explicit SavedTripDS(uint32_t eventId);
    ~SavedTripDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    void Scan();

    std::vector<std::u16string> m_names;
    std::vector<std::u16string> m_dates;
    uint32_t m_scannedAt = 0;
};

// What the fuel-price lists read of the fuel-price client; until the client is in the program, none.
class FuelPriceRows {
public:
    virtual ~FuelPriceRows() = default;
    virtual uint32_t GradeCount() = 0;
    virtual CWideString GradeName(uint32_t index) = 0;
    virtual int32_t GradeId(uint32_t index) = 0;
    virtual uint32_t StationCount() = 0;
    virtual CWideString StationName(uint32_t index) = 0;
    virtual CWideString GradeOfStation(uint32_t index) = 0;
    virtual CWideString PriceText(uint32_t index) = 0;
    virtual CWideString DistanceLine(uint32_t index) = 0;
};
void SetFuelPriceRows(FuelPriceRows* rows);

class FuelGradesDS final : public UIDataSource {
public:
    explicit FuelGradesDS(uint32_t eventId);
    ~FuelGradesDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};

class FuelPricesDS final : public UIDataSource {
public:
    static constexpr const char16_t* kNumberedIcon = u"numbered_dots_sm";

    explicit FuelPricesDS(uint32_t eventId);
    ~FuelPricesDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};

class TimeZoneDS final : public UIDataSource {
public:
    // The service is given the current region's number (0 without region tables).
    TimeZoneDS(uint32_t eventId, int32_t regionNumber);
    ~TimeZoneDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
    // The current region's number of the region tables; 0 without them.
    static int32_t CurrentRegionNumber();
    // The service the list reads (the utility module's unless a test gives its own); null: that.
    static void SetService(CTimeZoneService* service);
};
