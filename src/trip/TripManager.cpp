// The trip slots, the user trips and their stop-option defaults.
#include "trip/TripManager.h"

#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/TextCompare.h"
#include "trip/TripRegions.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kDecimalsKey = "NumberMilesDecimals";
constexpr const char* kManagerSection = "TripManager";
constexpr const char* kReuseFormnetKey = "ReuseFormnet";

int32_t ReadSetting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    // A missing store reads as 0, the same as a setting of 0.
    return store ? store->GetInt(section, key) : 0;
}

bool SameName(const CWideString& a, const CWideString& b) {
    return CompareWideFoldedCounted(a.GetBuffer(), static_cast<int32_t>(a.GetLength()), b.GetBuffer(),
                                    static_cast<int32_t>(b.GetLength())) == 0;
}

} // namespace

TripManager::TripManager()
    : m_distanceDecimals(ReadSetting(kUserSettings, kDecimalsKey)),
      // Read as the program always has; the route graphs are kept whatever it says.
      m_reuseFormnet(ReadSetting(kManagerSection, kReuseFormnetKey)) {}

TripManager::~TripManager() {
    m_stopDefaults.Clear();
    m_profiles.Clear();
    m_userIds.ResetStorage();
    m_trips.Clear();
}

// ---- trips ----

uint32_t TripManager::SlotCount() const {
    CLockGuard guard(m_lock);
    return m_trips.Count();
}

int32_t TripManager::CreateTrip() {
    CTrip* trip = HeapNew<CTrip>(0);
    // The id is 0 until a slot is found, because the id derives from the slot.
    if (trip == nullptr) return 0;
    // With no current trip, m_currentId is -1 and GetTrip falls back to slot 0. The first trip of
    // an empty manager thus copies nothing and keeps its constructed settings, while later ones
    // copy the trip in slot 0.
    if (CTrip* current = GetTrip(kCurrentTrip))
        trip->CopyFrom(*current, CTrip::kCopySettings | CTrip::kCopyStops);
    uint32_t slot;
    {
        CLockGuard guard(m_lock);
        slot = m_trips.AddAtFreeSlot(trip);
    }
    if (slot == CPtrArray::kFailed) {
        // The array did not take the trip, so it is still owned here.
        HeapDelete(trip);
        return 0;
    }
    trip->SetId(static_cast<int32_t>(slot) + 1);
    const TripRegionTables* regions = Trip_GetRegionTables();
    // The copied settings may hold an access rule that the installed region tables do not support;
    // it is reset to 0 then.
    if (trip->GetOption(TripOption::kAccessRule) != 0 && (regions == nullptr || !regions->HasAccessRules()))
        trip->StoreOption(TripOption::kAccessRule, 0);
    return trip->Id();
}

void TripManager::DeleteTrip(int32_t id) {
    if (id < 1) return;
    CTrip* trip;
    {
        CLockGuard guard(m_lock);
        trip = m_trips.GetAt(static_cast<uint32_t>(id - 1));
        if (trip == nullptr) return;
        // The pointer is cleared in place rather than removed, since removing it would shift the
        // later slots and change their ids. The trip itself is destroyed after the lock is
        // released.
        m_trips.Items().Data()[id - 1] = nullptr;
    }
    HeapDelete(trip);
}

CTrip* TripManager::GetTrip(int32_t id) const {
    CLockGuard guard(m_lock);
    // Id 3 gives slot 2. When there is no current trip, -1 is replaced by -1 and the next test
    // picks slot 0, so a non-null result does not prove that a current trip is set.
    if (id == kCurrentTrip) id = m_currentId;
    if (id <= 0) return m_trips.GetAt(0);
    return m_trips.GetAt(static_cast<uint32_t>(id - 1));
}

// The id stored in the incoming trip is left as it is, whereas SwapTrips rewrites both; SaveTo
// compares that id with the user list.
CTrip* TripManager::ReplaceTrip(int32_t id, CTrip* trip) {
    CLockGuard guard(m_lock);
    if (id == kCurrentTrip) id = m_currentId;
    const uint32_t slot = id <= 0 ? 0 : static_cast<uint32_t>(id - 1);
    CTrip* old = m_trips.GetAt(slot);
    // Emptied first, so that storing the new trip does not destroy the old one.
    if (old) m_trips.Items().Data()[slot] = nullptr;
    if (!m_trips.SetAt(slot, trip) && old) m_trips.Items().Data()[slot] = old;
    return old;
}

void TripManager::SwapTrips(int32_t a, int32_t b) {
    CLockGuard guard(m_lock);
    if (a < 1 || b < 1 || a == b) return;
    const uint32_t n = m_trips.Count();
    if (static_cast<uint32_t>(a) > n || static_cast<uint32_t>(b) > n) return;
    // Raw pointers are exchanged, so neither trip is destroyed, and an empty slot may take part.
    // The user list and m_currentId keep their numbers and so name the other trip afterwards.
    void** slots = m_trips.Items().Data();
    void* held = slots[a - 1];
    slots[a - 1] = slots[b - 1];
    slots[b - 1] = held;
    if (CTrip* t = m_trips.GetAt(static_cast<uint32_t>(a - 1))) t->SetId(a);
    if (CTrip* t = m_trips.GetAt(static_cast<uint32_t>(b - 1))) t->SetId(b);
}

bool TripManager::IsUserTrip(int32_t id) const {
    return id == kCurrentTrip || UserPosition(id) >= 0;
}

int32_t TripManager::UserPosition(int32_t id) const {
    return m_userIds.Find(id);
}

CTrip* TripManager::FindUserTripByName(const CWideString& name) const {
    // Without a current trip this is the trip in the first slot, which need not be a user trip.
    if (name.IsEmpty()) return GetTrip(m_currentId);
    for (uint32_t i = 0; i < m_userIds.Count(); ++i) {
        CTrip* trip = GetTrip(m_userIds[i]);
        if (trip && SameName(trip->FileName(), name)) return trip;
    }
    return nullptr;
}

TripStop* TripManager::GetStopDefaults(const CWideString& name) const {
    int32_t position = -1;
    if (name.IsEmpty()) {
        // The defaults are indexed by position in the user list, not by trip id: with user ids 1
        // and 4, the defaults of trip 4 sit at position 1.
        position = UserPosition(m_currentId);
    } else {
        for (uint32_t i = 0; i < m_userIds.Count() && position < 0; ++i) {
            CTrip* trip = GetTrip(m_userIds[i]);
            if (trip && SameName(trip->FileName(), name)) position = static_cast<int32_t>(i);
        }
    }
    if (position < 0) return nullptr;
    CLockGuard guard(m_lock);
    // The pointer outlives the lock but not the user trips: ForgetUserTrips destroys what it
    // points to.
    return m_stopDefaults.GetAt(static_cast<uint32_t>(position));
}

void TripManager::SyncProfiles() {
    const uint32_t n = SlotCount();
    for (uint32_t slot = 0; slot < n; ++slot) {
        CTrip* trip = GetTrip(static_cast<int32_t>(slot) + 1);
        // User trips are the templates themselves and follow nobody.
        if (trip == nullptr || IsUserTrip(trip->Id())) continue;
        CTrip* followed = FindUserTripByName(trip->DefaultTrip());
        // A trip whose named template is gone keeps its own settings. The second test matters when
        // an empty name falls back to slot 0, which may be this very trip.
        if (followed && followed != trip) trip->FollowSettingsOf(*followed);
    }
}

void TripManager::ForgetUserTrips() {
    for (uint32_t i = 0; i < m_userIds.Count(); ++i)
        DeleteTrip(m_userIds[i]);
    m_userIds.SetCount(0);
    {
        CLockGuard guard(m_lock);
        // Cleared together with the user list, because the two are matched by position.
        m_stopDefaults.Clear();
    }
    m_currentId = kNoTrip;
}

void TripManager::ApplyCountryAbbrevType() {
    static constexpr const char* kAbbreviationKey = "CountryAbbrevType";
    static constexpr size_t kTextBytes = 16; // 15 characters and the terminator
    static constexpr struct {
        const char* text;
        int32_t kind;
    } kKinds[] = {{"FIPS", 4}, {"ISO2", 8}, {"ISO3", 3}};

    const TripRegionTables* regions = Trip_GetRegionTables();
    if (regions == nullptr || regions->InstalledRegionCode() != TripRegionTables::kAbbreviationRegion) return;
    ConfigStore* store = GetConfigStore();
    char text[kTextBytes] = {};
    if (store == nullptr || !store->GetString(kUserSettings, kAbbreviationKey, text, sizeof text)) return;
    int32_t kind = 0;
    // The terminator takes part in the comparison, so "ISO2" matches but "ISO2x" does not. An
    // unknown text leaves kind at 0 and the trips unchanged.
    for (const auto& k : kKinds)
        if (std::strncmp(text, k.text, kTextBytes - 1) == 0) kind = k.kind;
    if (kind == 0) return;
    for (uint32_t slot = 0; slot < SlotCount(); ++slot)
        if (CTrip* trip = GetTrip(static_cast<int32_t>(slot) + 1))
            trip->SetOption(TripOption::kCountryAbrev, kind);
}
