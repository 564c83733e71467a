// A destination another program hands over: it writes the address as string values under
// HKEY_LOCAL_MACHINE "\SOFTWARE\Navi\Navigation" and notifies the navigator (application event 11,
// program event 53). The import reads them into a stop, matches it against the map and finishes it in
// the running wizard, or, when none runs, routes to it (a full match) or opens the address wizard at the
// first part that did not match. The two address steps are shared with the contacts screens.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"

class CEventPayload;
namespace region {
class RegionTables;
}

namespace RegistryDestination {
constexpr const char* kKey = "\\SOFTWARE\\Navi\\Navigation";
// The program event the application relays code 11 as.
constexpr uint32_t kEvent = 53;
// The most characters (UTF-16 units) each value may hold; a longer one reads as empty.
constexpr int32_t kCountryUnits = 3;
constexpr int32_t kPostalCodeUnits = 11;
constexpr int32_t kStateUnits = 3;
constexpr int32_t kCityUnits = 31;
constexpr int32_t kStreetUnits = 63;
constexpr int32_t kNameUnits = 255;
} // namespace RegistryDestination

// The seven values as read: a value that is missing, not a string or over its limit is empty.
struct RegistryAddress {
    CWideString country, postalCode, state, city, street, firstName, lastName;
    // "FirstName", a blank when it is not empty, "LastName".
    CWideString Name() const;
};
RegistryAddress ReadRegistryAddress();

// Fills stop from an address: Address (63), City (31), Zip (11), Name (255) cut to their fields;
// State from the country, or with North American data (the current country no country code) from the
// state: three characters or fewer as they are, a longer text as its abbreviation, empty when the
// tables know none. Without region tables the country is used.
void FillStopFromAddress(StopRecord* stop, const CWideString& name, const CWideString& street,
                         const CWideString& city, const CWideString& postcode, const CWideString& state,
                         const CWideString& country);
// The same with the given tables (null: none) in place of the program's.
void FillStopFromAddress(StopRecord* stop, const CWideString& name, const CWideString& street,
                         const CWideString& city, const CWideString& postcode, const CWideString& state,
                         const CWideString& country, const region::RegionTables* tables);

// Matches stop against the map, prepares the wizard manager for the first part the user must give
// and takes the running wizard's fork ("none" when complete, else "clarifyaddress"), moving on with
// advance. Without a running wizard: a complete match goes to the route preview, any other starts the
// "Address" wizard on its first page to give. Answers the match: 0 city, 1 street, 2 house number,
// 5 complete.
int32_t ClarifyAddress(StopRecord* stop, bool advance);

// The import: read, fill, clarify (advancing); the match's answer.
int32_t ImportRegistryDestination();
// Program event 53's entry: the driving screen to the front, the import under the wait cursor.
int32_t OnRegistryDestinationEvent(uint32_t id, CEventPayload* payload);
// Installs event 53's entry (before the user interface starts).
void RegisterRegistryDestination();
