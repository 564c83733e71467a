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
#include "widgets/UIDataSource.h"

class CResultList;

// The search session's result list of an id (91 to 97); the session installs it. Null: no list.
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
