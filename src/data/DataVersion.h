// Identity of map data and content packages. The installed map data names itself in its version file
// ("Product Name:", "Data Format:", "Data Version:", read by DataSetInfo); place sets record the map data
// they were made for in a "Grid Data:" line. Both become a DataVersionInfo of ten texts:
//   from Build:             0-3 the first four "."-parts of the product name (0 is the vendor code,
//                           "GRD_TA"), 4 the first part of the data format, 5 and 6 the first two parts
//                           of the data version, 7 empty, 8 and 9 its third and fourth parts;
//   from BuildFromGridData: 0-3 the first four parts of the grid-data text, 4 the first part of the data
//                           format, 5 the fifth part of the grid-data text, 6-9 empty.
// So the grid-data text of a data set is texts 0, 1, 2, 3 and 5 joined by "." (GridDataText), and a
// place set fits the map data when Build of the one Matches BuildFromGridData of the other.
//
// Pure functions of their arguments, except GetCurrent, which reads the Config module's installed data
// set. No locks; nothing fails loudly: missing texts give empty parts.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

struct DataVersionInfo {
    static constexpr int kPartCount = 10;
    static constexpr int kVendor = 0;
    static constexpr int kFormat = 4;
    static constexpr int kMajorVersion = 5;

    CWideString parts[kPartCount];
};

namespace DataVersion {
// Input texts are cut to this many bytes before they are split.
constexpr uint32_t kMaxTextBytes = 255;

void Build(DataVersionInfo& record, const char* productName, const char* dataFormat, const char* dataVersion);
void BuildFromGridData(DataVersionInfo& record, const char* gridData, const char* dataFormat);
// The installed map data: built from its version file while its data format is the program's
// (DataSetInfo's data state 1), else all parts empty.
void GetCurrent(DataVersionInfo& record);
// Parts 0, 2, 3, 4, 5 and 6 equal (the product-name part 1 may differ): override files fit the data.
bool Equals(const DataVersionInfo& a, const DataVersionInfo& b);
// Parts 0 to 5 equal.
bool Matches(const DataVersionInfo& a, const DataVersionInfo& b);
// Parts 0, 1, 2, 3 and 5 joined by ".".
void GridDataText(const DataVersionInfo& record, CWideString& out);
// Two dotted version texts number by number: 1 when either is empty; 0 when the first numbers differ
// (not comparable) or the numbers agree as far as both go; else the first non-zero difference a - b
// ("6.1.12" against "6.1.9" gives 3).
int32_t Compare(const CWideString& a, const CWideString& b);
} // namespace DataVersion

// Values of VendorCodeToEnum; callers use them as bit numbers too.
namespace DataVendor {
constexpr int32_t kUnknown = 0;
constexpr int32_t kOwn = 1;
constexpr int32_t kNavteq = 2;
constexpr int32_t kTeleAtlas = 3;
constexpr int32_t kAnd = 5;
constexpr int32_t kMmi = 8;
} // namespace DataVendor

// The vendor of a vendor code (part 0 of a DataVersionInfo), letter case ignored.
int32_t VendorCodeToEnum(const CWideString& code);
