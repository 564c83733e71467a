// One friend of the user in the friends service: who, how the user relates to the friend, where the
// friend was last seen and whether that lies on the installed map, and the texts the friends screens
// show beside the friend. The processing thread writes friends while the user-interface thread reads
// them: every field is behind the record's own lock and texts are handed out as copies. Counted
// references: the friend table holds one, every list handed out holds its own.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/PtrHashTable.h"

struct FriendRow;

// Whether a position (micro-degrees) lies in a grid cell of the installed map data: by default the
// first grid level's cell of the point and the grid data manager. Tests that draw no map give their own
// (null restores the default); set before friends are made.
using AmicorMapCoverage = bool (*)(int32_t longitude, int32_t latitude);
void SetAmicorMapCoverage(AmicorMapCoverage coverage);
bool InstalledMapCovers(int32_t longitude, int32_t latitude);

class AmicorFriend final : public PtrHashTable::Element {
public:
    // The order of the friend record on the wire: latitude before longitude.
    AmicorFriend(int32_t id, const CWideString& name, const CWideString& alias, int32_t relationFlags,
                 int32_t presenceFlags, int32_t latitude, int32_t longitude, int32_t expiryDate,
                 int32_t expiryTime);
    // A search key: id -1, nothing else.
    AmicorFriend();
    ~AmicorFriend() override = default;
    AmicorFriend(const AmicorFriend&) = delete;
    AmicorFriend& operator=(const AmicorFriend&) = delete;
    // Null without memory. Starts with no reference: the creator takes the first.
    static AmicorFriend* FromRow(const FriendRow& row);

    void AddRef();
    // Deletes the friend at the last reference.
    void Release();

    // Ids below 1 share bucket 0.
    uint32_t HashKey() const override;

    int32_t Id() const;
    void SetId(int32_t id);
    CWideString GetName() const;
    CWideString GetAlias() const;
    void SetAlias(const CWideString& alias);
    int32_t RelationFlags() const;
    void SetRelationFlags(int32_t flags);
    int32_t PresenceFlags() const;
    void SetPresenceFlags(int32_t flags);
    // Keeps only the web-user and pending bits, (0, 0), no screen point, the on-map byte recomputed.
    void ResetState();
    // The new position, no screen point, the on-map byte recomputed.
    void SetPosition(int32_t longitude, int32_t latitude);
    int32_t Longitude() const;
    int32_t Latitude() const;
    bool IsOnline() const;
    bool IsWebUser() const;
    bool IsPending() const;
    bool IsBlocked() const;
    bool NotifyWhenOnline() const;
    bool IsActive() const;
    // Online and the on-map byte set; a friend gone offline keeps the byte until its next position.
    bool IsShownOnMap() const;
    bool OnMapByte() const;
    void UpdateOnMap();
    bool IsUpdating() const;
    void SetUpdating(bool on);
    // Written by the friends map layer; (0, 0) while not valid.
    void SetScreenPoint(int32_t x, int32_t y);
    void GetScreenPoint(int32_t* x, int32_t* y) const;
    // Against now (GetDateTimeNumbers); 0 when the expiry date is below 1.
    int32_t DaysToExpiry() const;
    int32_t HoursToExpiry() const;
    CWideString GetStatusText() const;
    CWideString GetIconName() const;

private:
    void UpdateOnMapLocked();

    CritSectionLock m_countLock;
    int32_t m_references = 0;

    mutable CritSectionLock m_lock;
    int32_t m_id = -1;
    CWideString m_name;
    CWideString m_alias;
    int32_t m_relationFlags = 0;
    int32_t m_presenceFlags = 0;
    int32_t m_longitude = 0;
    int32_t m_latitude = 0;
    int32_t m_expiryDate = -1;
    int32_t m_expiryTime = -1;
    bool m_onMap = false;
    bool m_updating = false;
    int32_t m_screenX = 0;
    int32_t m_screenY = 0;
    bool m_screenValid = false;
};
