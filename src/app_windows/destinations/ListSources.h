// The list sources this library fills: the stop lists ("favds" and its three siblings), the contacts of
// the search session ("ContactsDS", "PhoneBookDS"), the Bluetooth devices, the settings browser's
// results, the social-network statuses, and the filtered item
// lists whose rows their owners add.
//
// Threads: the refresh event may be sent from any thread (the base counts the change under the
// source's lock and hands the refresh to the UI thread); counts and rows are read on the UI thread.
// The stop lists, the result lists and the finder guard their own data.
#pragma once

#include <cstdint>

#include "app/DataSourceMgr.h"
#include "dqorutil/CWideString.h"
#include "widgets/UIDataSource.h"

class CResultList;
class ConfigStore;
class StopList;

// The stops of stop list n (0 recents, 1 favourites, 2 and 3 the service's); the lists 1 and 3 show
// the favourite's kind as an icon.
class StopListDS final : public UIDataSource {
public:
    static constexpr int32_t kMaxShortText = 255;

    StopListDS(uint32_t eventId, int32_t list);
    ~StopListDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
    int32_t List() const { return m_list; }

    // Where the lists come from (the program's StopList_Get unless a test gives its own); null: that.
    using Resolver = StopList* (*)(int32_t list);
    static void SetResolver(Resolver resolver);

private:
    int32_t m_list;
};

// The contacts list of the search session, as the contact sources read it. The session installs its
// list; until then the contact sources have no rows.
class ContactRows {
public:
    virtual ~ContactRows() = default;
    // Brings the list up to the change count (a new count rebuilds its view) and answers its length.
    virtual uint32_t Count(uint32_t changeCount) = 0;
    virtual CWideString Text(uint32_t index) = 0;
    // Whether the entry comes from the SIM card.
    virtual bool IsSim(uint32_t index) = 0;
};
void SetContactRows(ContactRows* rows);
ContactRows* GetContactRows();

class ContactsDS : public UIDataSource {
public:
    explicit ContactsDS(uint32_t eventId);
    ~ContactsDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

protected:
    uint32_t m_count = 0;
};

class PhoneBookDS final : public ContactsDS {
public:
    explicit PhoneBookDS(uint32_t eventId) : ContactsDS(eventId) {}
    void FillRow(uint32_t index, DSItem& item) override;
};

// The settings browser's results (the configuration module's result list).
class ConfigSettingsDS final : public UIDataSource {
public:
    explicit ConfigSettingsDS(uint32_t eventId);
    ~ConfigSettingsDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

private:
    CResultList* m_list;
    uint32_t m_count = 0;
};

// The devices the Bluetooth finder knows (none without a finder).
class BluetoothDS final : public UIDataSource {
public:
    explicit BluetoothDS(uint32_t eventId);
    ~BluetoothDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;
};

// The social network's status texts; the program has no social-network client, so no rows.
class FacebookDS final : public UIDataSource {
public:
    explicit FacebookDS(uint32_t eventId);
    ~FacebookDS() override;
    uint32_t GetCount() override { return 0; }
    void FillRow(uint32_t, DSItem&) override {}
};

// An item list that rebuilds only for its filter's payload value; the rows are its owner's to add.
class FilteredItemListDS final : public ItemListDataSource {
public:
    FilteredItemListDS(uint32_t eventId, int32_t filter);
    ~FilteredItemListDS() override = default;
};
