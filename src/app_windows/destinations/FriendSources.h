// The friends of the friends-and-messages service ("FriendListDS"): device users before web users,
// online before offline, then by alias; rows built from a template show each friend's alias, status
// and icon, greyed when the friend cannot be reached.
//
// The service's friend table is read through FriendTable, which the service implements; until it is in
// the program there is no table and no rows. The source holds a counted reference on each friend it
// lists, so a friend the service drops stays readable while its row is shown.
//
// Threads: the refresh event (103) may come from any thread and only counts a change; the table is
// copied again on the UI thread when it takes the rows after a new change.
#pragma once

#include <cstdint>
#include <vector>

#include "dqorutil/CWideString.h"
#include "widgets/UIDataSource.h"

// One friend as the service keeps it; each query reads the friend under its own lock.
class FriendRecord {
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t Id() = 0;
    virtual bool IsWebUser() = 0;
    virtual bool IsOnline() = 0;
    virtual bool IsBlocked() = 0;
    virtual bool IsPending() = 0;
    virtual int32_t HoursToExpiry() = 0;
    virtual CWideString Alias() = 0;
    virtual CWideString StatusText() = 0;
    virtual CWideString StatusIcon() = 0;

protected:
    virtual ~FriendRecord() = default;
};

class FriendTable {
public:
    virtual ~FriendTable() = default;
    // Appends every friend, each with a reference taken for the caller; false without a table.
    virtual bool CopyAll(std::vector<FriendRecord*>* out) = 0;
};
void SetFriendTable(FriendTable* table);

class FriendListDS final : public UIDataSource {
public:
    explicit FriendListDS(uint32_t eventId);
    ~FriendListDS() override;
    uint32_t GetCount() override;
    void FillRow(uint32_t index, DSItem& item) override;

    // Whether the row shows the friend greyed: a web user whose sharing ran out, or a blocked or
    // pending device user.
    static bool Greyed(FriendRecord* friendRecord);

private:
    void Reload();
    void ReleaseAll();

    std::vector<FriendRecord*> m_friends;
    uint32_t m_loadedAt = 0;
};
