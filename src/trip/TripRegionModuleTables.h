// The region tables of the Region module as the trip code asks for them (TripRegions.h). The Trip
// module installs one over the Region module's tables when it starts, since the Region module lies
// below the trip code and cannot reach its seam itself.
//
// The tables are read without a lock from any thread, as the Region module's tables are.
#pragma once

#include "trip/TripRegions.h"

namespace region {
class RegionTables;
}

class TripRegionModuleTables final : public TripRegionTables {
public:
    // The tables must outlive this object.
    explicit TripRegionModuleTables(const region::RegionTables& tables) : m_tables(tables) {}

    int32_t InstalledRegionCode() const override;
    bool HasAccessRules() const override;
    int32_t CountryCount() const override;
    int32_t StateCount() const override;
    void RegionShortText(char* buffer, size_t size) const override;
    bool JurisdictionName(int32_t row, int32_t kind, char* buffer, size_t size) const override;
    int32_t FindJurisdiction(const char* text, int32_t kind, int32_t fallbackKind) const override;
    int32_t JurisdictionIndex(int32_t code, int32_t kind) const override;
    bool DrivesOnLeft(int32_t countryCode) const override;
    int32_t TruckDefault(int32_t code, int32_t kind) const override;
    bool JurisdictionText(int32_t code, int32_t kind, char* buffer, size_t size) const override;

private:
    const region::RegionTables& m_tables;
};
