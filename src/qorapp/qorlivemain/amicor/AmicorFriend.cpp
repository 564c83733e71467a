/*
 * Holds one friend's identity, flags, position and expiry, and derives from them the map
 * visibility, status text and icon. Fields are read and written under m_lock, while the reference
 * count has a lock of its own. Changes of position go through UpdateOnMapLocked, which asks a
 * replaceable coverage function whether the installed maps hold the point. Changing the presence
 * flags alone does not refresh that result; UpdateOnMap has to follow. Release deletes the object
 * when the last reference goes.
 */
#include "qorapp/qorlivemain/amicor/AmicorFriend.h"

#include <atomic>

#include "dqorutil/CHeap.h"
#include "dqorutil/CLock.h"
#include "dqorutil/PackedDateTime.h"
#include "dqorutil/WideLiteral.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "msg/FriendMessages.h"
#include "widgets/QorWidget.h"

namespace {

constexpr int32_t kHoursPerDay = 24;
// ResetState clears the other presence bits, online among them.
constexpr int32_t kPresenceKeptOnReset = kFriendWebUser | kFriendPending;

CWideString Text(const char16_t* key) {
    return GetGuiDataString(wideliteral::Wide(u"text"), wideliteral::Wide(key));
}

struct Now {
    PackedDateTime pair{};
    Now() { GetDateTimeNumbers(&pair.date, &pair.time); }
};

} // namespace

// Looks up the level 0 grid cell under the point and asks whether its data is installed. Missing
// indexes, a point outside the cells or a missing data manager count as not covered.
bool InstalledMapCovers(int32_t longitude, int32_t latitude) {
    GridIndexSet* indexes = GetGridIndexes();
    GridIndex* first = indexes ? indexes->ForLevel(0) : nullptr;
    if (first == nullptr) return false;
    const uint32_t cell = first->GridIdAtPoint(longitude, latitude);
    if (cell == GridIndex::kNoGrid) return false;
    GridDataMgr* data = GetGridDataMgr();
    return data != nullptr && data->IsInstalledGrid(cell);
}

namespace {
std::atomic<AmicorMapCoverage> g_coverage{&InstalledMapCovers};
} // namespace

// Null restores the default, so the stored pointer can be called without a test. Friends keep
// their earlier result until their map state is next updated.
void SetAmicorMapCoverage(AmicorMapCoverage coverage) {
    g_coverage.store(coverage ? coverage : &InstalledMapCovers);
}

// Latitude comes before longitude here, while SetPosition takes longitude first. The Locked helper
// runs without the lock because no other thread can hold the object yet.
AmicorFriend::AmicorFriend(int32_t id, const CWideString& name, const CWideString& alias,
                           int32_t relationFlags, int32_t presenceFlags, int32_t latitude, int32_t longitude,
                           int32_t expiryDate, int32_t expiryTime)
    : m_id(id), m_name(name), m_alias(alias), m_relationFlags(relationFlags), m_presenceFlags(presenceFlags),
      m_longitude(longitude), m_latitude(latitude), m_expiryDate(expiryDate), m_expiryTime(expiryTime) {
    UpdateOnMapLocked();
}

AmicorFriend::AmicorFriend() = default;

AmicorFriend* AmicorFriend::FromRow(const FriendRow& row) {
    return HeapNew<AmicorFriend>(row.friendId, row.accountName.text, row.alias.text, row.relationFlags,
                                 row.presenceFlags, row.latitude, row.longitude, row.expiryDate,
                                 row.expiryTime);
}

void AmicorFriend::AddRef() {
    CLockGuard guard(m_countLock);
    ++m_references;
}

void AmicorFriend::Release() {
    bool last = false;
    {
        CLockGuard guard(m_countLock);
        last = --m_references <= 0;
    }
    // Deletion waits until the guard is gone, since the guard would otherwise unlock a lock inside
    // freed memory.
    if (last) HeapDelete(this);
}

uint32_t AmicorFriend::HashKey() const {
    const int32_t id = Id();
    // Ids below 1 share the key 0, which also keeps negative ids from turning into huge unsigned
    // keys.
    return id < 1 ? 0 : uint32_t(id);
}

int32_t AmicorFriend::Id() const {
    CLockGuard guard(m_lock);
    return m_id;
}
void AmicorFriend::SetId(int32_t id) {
    CLockGuard guard(m_lock);
    m_id = id;
}
CWideString AmicorFriend::GetName() const {
    CLockGuard guard(m_lock);
    return m_name;
}
CWideString AmicorFriend::GetAlias() const {
    CLockGuard guard(m_lock);
    return m_alias;
}
void AmicorFriend::SetAlias(const CWideString& alias) {
    CLockGuard guard(m_lock);
    m_alias = alias;
}
int32_t AmicorFriend::RelationFlags() const {
    CLockGuard guard(m_lock);
    return m_relationFlags;
}
void AmicorFriend::SetRelationFlags(int32_t flags) {
    CLockGuard guard(m_lock);
    m_relationFlags = flags;
}
int32_t AmicorFriend::PresenceFlags() const {
    CLockGuard guard(m_lock);
    return m_presenceFlags;
}
void AmicorFriend::SetPresenceFlags(int32_t flags) {
    CLockGuard guard(m_lock);
    m_presenceFlags = flags;
}
void AmicorFriend::ResetState() {
    CLockGuard guard(m_lock);
    m_presenceFlags &= kPresenceKeptOnReset;
    m_longitude = 0;
    m_latitude = 0;
    // The screen point belonged to the old position, so it reads as 0, 0 until SetScreenPoint is
    // called again.
    m_screenValid = false;
    UpdateOnMapLocked();
}
void AmicorFriend::SetPosition(int32_t longitude, int32_t latitude) {
    CLockGuard guard(m_lock);
    m_longitude = longitude;
    m_latitude = latitude;
    m_screenValid = false;
    UpdateOnMapLocked();
}
int32_t AmicorFriend::Longitude() const {
    CLockGuard guard(m_lock);
    return m_longitude;
}
int32_t AmicorFriend::Latitude() const {
    CLockGuard guard(m_lock);
    return m_latitude;
}
bool AmicorFriend::IsOnline() const {
    return (PresenceFlags() & kFriendOnline) != 0;
}
bool AmicorFriend::IsWebUser() const {
    return (PresenceFlags() & kFriendWebUser) != 0;
}
bool AmicorFriend::IsPending() const {
    return (PresenceFlags() & kFriendPending) != 0;
}
bool AmicorFriend::IsBlocked() const {
    return (RelationFlags() & kFriendBlocked) != 0;
}
bool AmicorFriend::NotifyWhenOnline() const {
    return (RelationFlags() & kFriendAlertOnline) != 0;
}
bool AmicorFriend::IsActive() const {
    return !IsPending() && !IsBlocked();
}
bool AmicorFriend::IsShownOnMap() const {
    CLockGuard guard(m_lock);
    // The online bit is tested again because SetPresenceFlags can clear it while m_onMap still
    // holds true.
    return (m_presenceFlags & kFriendOnline) && m_onMap;
}
bool AmicorFriend::OnMapByte() const {
    CLockGuard guard(m_lock);
    return m_onMap;
}
void AmicorFriend::UpdateOnMap() {
    CLockGuard guard(m_lock);
    UpdateOnMapLocked();
}

// The caller holds m_lock, except in the constructor. Longitude and latitude both 0 stand for no
// position; a single 0 is a valid coordinate. The coverage function runs while the lock is held.
void AmicorFriend::UpdateOnMapLocked() {
    m_onMap = false;
    if ((m_presenceFlags & kFriendOnline) == 0 || (m_longitude == 0 && m_latitude == 0)) return;
    m_onMap = g_coverage.load()(m_longitude, m_latitude);
}

bool AmicorFriend::IsUpdating() const {
    CLockGuard guard(m_lock);
    return m_updating;
}
void AmicorFriend::SetUpdating(bool on) {
    CLockGuard guard(m_lock);
    m_updating = on;
}
void AmicorFriend::SetScreenPoint(int32_t x, int32_t y) {
    CLockGuard guard(m_lock);
    m_screenX = x;
    m_screenY = y;
    m_screenValid = true;
}
void AmicorFriend::GetScreenPoint(int32_t* x, int32_t* y) const {
    CLockGuard guard(m_lock);
    // Either pointer may be null when only one coordinate is wanted.
    if (x) *x = m_screenValid ? m_screenX : 0;
    if (y) *y = m_screenValid ? m_screenY : 0;
}

int32_t AmicorFriend::DaysToExpiry() const {
    CLockGuard guard(m_lock);
    if (m_expiryDate < 1) return 0;
    // The time is the first member of the pair, so the order of the initialisers matters.
    const PackedDateTime expiry{m_expiryTime, m_expiryDate};
    const Now now;
    const int32_t days = PackedDate_DaysBetween(expiry.date, now.pair.date);
    // Integer division drops part days: dates 3 days apart with an hour difference of 5 give 3 + 5
    // / 24 = 3.
    return days + PackedTime_HoursBetween(expiry.time, now.pair.time) / kHoursPerDay;
}

int32_t AmicorFriend::HoursToExpiry() const {
    CLockGuard guard(m_lock);
    if (m_expiryDate < 1) return 0;
    const PackedDateTime expiry{m_expiryTime, m_expiryDate};
    const Now now;
    return PackedDateTime_HoursBetween(&expiry, &now.pair);
}

// The first state that matches wins: updating, pending, blocked, then the web user's expiry, then
// online or offline. HoursToExpiry and DaysToExpiry take m_lock again while it is held here, so
// this relies on a lock its own thread can re-enter.
CWideString AmicorFriend::GetStatusText() const {
    CLockGuard guard(m_lock);
    if (m_updating) return Text(u"amicor_updating");
    if (m_presenceFlags & kFriendPending) return Text(u"amicor_pending");
    if (m_relationFlags & kFriendBlocked) return Text(u"amicor_blocked");
    if (m_presenceFlags & kFriendWebUser) {
        // A negative date or time means no expiry. A date of 0 is different: it passes this test
        // and ends as expired.
        if (m_expiryDate < 0 || m_expiryTime < 0) return Text(u"amicor_noexpiration");
        // 25 hours takes the days branch; exactly 24 falls through to the test for today.
        if (HoursToExpiry() > kHoursPerDay) {
            const int32_t days = DaysToExpiry();
            CWideString text = Text(u"amicor_expiresin");
            text.Append(u" ");
            text.Append(CWideString::FromInt(days));
            text.Append(days > 1 ? u" Days" : u" Day");
            return text;
        }
        const PackedDateTime expiry{m_expiryTime, m_expiryDate};
        const Now now;
        // Seconds are compared because whole hours would lose the last part of an hour: with 30
        // minutes left the friend still expires today.
        if (m_expiryDate > 0 && PackedDateTime_SecondsBetween(&expiry, &now.pair) > 0)
            return Text(u"amicor_expirestoday");
        return Text(u"amicor_expired");
    }
    return Text((m_presenceFlags & kFriendOnline) ? u"amicor_online" : u"amicor_offline");
}

CWideString AmicorFriend::GetIconName() const {
    // One read of the flags serves both tests, so they cannot see different states. A web user
    // keeps the web icon even when online.
    const int32_t presence = PresenceFlags();
    const char16_t* key = (presence & kFriendWebUser)  ? u"amicor_webuser"
                          : (presence & kFriendOnline) ? u"amicor_deviceuser_online"
                                                       : u"amicor_deviceuser_offline";
    return GetGuiDataString(wideliteral::Wide(u"Icon"), wideliteral::Wide(key));
}
