// A whole address resolved in one call with the type-ahead lists a user would type into: the place
// (postcode, else city), then the street with the house number, each step a synchronous search of its
// own CResultList, picking the results a user would pick. For callers holding a complete address (an
// address another program hands over, an SDK request, a saved destination without a road position);
// the search session of address entry owns one and maps its flags to its own answer.
//
// Also the text clean-up of an address line and its split into house number and street, and the
// typed getters of the items of a landed CResultList.
//
// Threads: Resolve runs on its caller's thread and blocks while the shared type-ahead workers run each
// search; each step cancels its list before it adds a new job, so no worker touches a job being
// replaced. Not for two threads at once.
#pragma once

#include <cstdint>
#include <string>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/StopRecord.h"
#include "geocode/StreetSearchJob.h"
#include "geocode/address/PlaceLists.h"
#include "geocode/address/PlaceText.h"
#include "geocode/address/StreetDetailSources.h"

namespace AddressSearch {
// Result flags of Resolve, ORed: a full result reads 0x11, 0x19, 0x36 or 0x3E.
constexpr uint32_t kPlaceFromPostcode = 0x08;
constexpr uint32_t kPlaceFound = 0x10;
constexpr uint32_t kStreetAndNumber = 0x11;
constexpr uint32_t kNumberApproximate = 0x26;
// The normalised line and the street text, in bytes.
constexpr int32_t kLineBytes = 63;
constexpr int32_t kStreetBytes = 127;
constexpr int32_t kPlaceBytes = 63;
} // namespace AddressSearch

// The typed getters: item i of the list's view when it is of that kind (a place of the postcode and
// city lists, a street, a house-number choice), else null. The view is what the list's last Refresh
// built (a waiting search ends with one).
namespace ResultListItems {
const PlaceResultItem* GetItem(const CResultList& list, uint32_t i);
const StreetResultItem* GetStreetItem(const CResultList& list, uint32_t i);
const HouseNumberItem* GetHouseNumberItem(const CResultList& list, uint32_t i);
} // namespace ResultListItems

class AddressSearchState {
public:
    // Lists given as null are the state's own (list id kSilent), deleted with it.
    AddressSearchState(CResultList* placeList, CResultList* streetList, CResultList* numberList,
                       const GeoPlaceSources& sources = {});
    ~AddressSearchState();
    AddressSearchState(const AddressSearchState&) = delete;
    AddressSearchState& operator=(const AddressSearchState&) = delete;

    // Texts UTF-8, empty: not given. stopOut is reset first and receives the place or the address.
    uint32_t Resolve(const CNarrowString& addressLine, const CNarrowString& city, const CNarrowString& state,
                     const CNarrowString& county, const CNarrowString& postcode, StopRecord* stopOut);
    bool ResolvePostcode(StopRecord* stopOut, const CNarrowString& postcode, const CNarrowString& city);
    bool ResolveCity(StopRecord* stopOut, const CNarrowString& city, const CNarrowString& state,
                     const CNarrowString& county);
    // Whether house numbers follow the street name in the country the state text names: 0 or 1.
    int32_t NumberAfterStreet(const CNarrowString& state) const;

    // A carriage return and line feed inside the line become ", " (the commas before it blanks), then
    // NormaliseCommas; at most size - 1 bytes, cut on a whole character.
    static std::string NormaliseStreetLine(const std::string& line,
                                           int32_t size = AddressSearch::kLineBytes + 1);
    // Leading and repeated blanks and commas dropped, a comma after a blank takes the blank's place.
    static std::string NormaliseCommas(const std::string& in);
    // The house number (0 none; a run of digits past the largest 32-bit number saturates) and the street
    // text (at most kStreetBytes, cut on a whole character).
    static uint32_t SplitHouseNumber(const std::string& line, std::string* street, bool numberAfterStreet);

    CResultList& PlaceList() { return *m_placeList; }
    CResultList& StreetList() { return *m_streetList; }
    CResultList& NumberList() { return *m_numberList; }

    // The street item examined last; valid until the street list's next search.
    const StreetResultItem* currentStreetItem = nullptr;

private:
    // One attempt of the street step: its flags (0: nothing resolved).
    uint32_t StreetAttempt(StreetSearchJob* job, uint32_t number, const std::string& street,
                           StopRecord* stopOut);
    static void Search(CResultList& list, TypeAheadSource* source, const char* text);

    CResultList* m_placeList;
    CResultList* m_streetList;
    CResultList* m_numberList;
    uint8_t m_ownsPlaceList = 0;
    uint8_t m_ownsStreetList = 0;
    uint8_t m_ownsNumberList = 0;
    GeoPlaceSources m_sources;
};
