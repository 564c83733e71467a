// The candidate lists of the address search: cities, streets, intersections, house numbers, exact
// matches, recent cities and recent streets ("TACityDS" ... "TARecentStreetDS"). Each shows the search
// session's result list whose id is its refresh event, through the list's sorted view, rebuilt only for
// a new change count of the source.
//
// Numbered icons follow the voice commands: while they listen, most rows carry a numbered dot so that
// the driver can say the number; exact matches are always numbered. The program's voice recogniser is
// not there yet, so only exact matches are numbered unless a listening test is installed.
//
// Threads: the lists are filled by the search workers and guard their views; the sources read them on
// the UI thread.
#pragma once

#include <cstdint>

#include "app_windows/destinations/DataSourceFactory.h"
#include "dqorutil/CWideString.h"
#include "widgets/UIDataSource.h"

class CEventPayload;
class CResultList;

// Where the lists come from: by default the hub's search session's list of that id (91 to 97); tests
// give their own. Null puts the session's back.
using AddressResultLists = CResultList* (*)(uint32_t listId);
void SetAddressResultLists(AddressResultLists lists);

// Whether voice commands listen; null: the recogniser's answer (none in this program).
using ListeningTest = bool (*)();
void SetListeningTest(ListeningTest test);
bool VoiceCommandsListening();

class AddressListDS final : public UIDataSource {
public:
    static constexpr const char16_t* kNumberedIcon = u"numbered_dots_sm";
    static constexpr const char16_t* kNumberedIconPrefix = u"numbered_dots_sm_";
    static constexpr int32_t kRecentCityIconOffset = 21;

    AddressListDS(uint32_t eventId, DSClass kind);
    ~AddressListDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    DSClass m_kind;
};

// The matches the live address-match request left ("DavodGeoDS"); the live service installs them.
struct AddressMatch {
    CWideString address;
    CWideString city;
    CWideString state;
    CWideString postcode;
};
class AddressMatches {
public:
    virtual ~AddressMatches() = default;
    virtual uint32_t Count() = 0;
    // False for an index beyond the matches.
    virtual bool Get(uint32_t index, AddressMatch* out) = 0;
};
void SetAddressMatches(AddressMatches* matches);

// Rows built from a template only: "address" and "city" ("city, state postcode").
class AddressMatchDS final : public UIDataSource {
public:
    explicit AddressMatchDS(uint32_t eventId);
    ~AddressMatchDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};

// The event forwarder of the GPS set-up screens, subscribed by them for event 64: each delivery posts
// application notification 95 with the event's value (0 without one).
constexpr uint32_t kForwardedBusEvent = 64;
constexpr int32_t kForwardedAppEvent = 95;
int32_t ForwardEventToApp(uint32_t id, CEventPayload* payload);
