// Every trip of the program, handed out by id, with the user trips (the settings templates the user
// edits and saves, each with the default stop options of its new stops) and the named profiles: sets
// of user trips in files of their own, one of them active. Made and loaded by the Trip module's start
// and reached through Trip_GetManager.
//
// Trip ids: a trip's id is its slot plus 1; -1 names the current trip; an id of 0 or below (after -1
// is replaced by the current id) names the first slot. Freed slots stay empty so that other ids never
// change, and a new trip takes the first empty slot.
//
// Files, in the folder LRSaveDir: "usertrip.dat" and "userstop.dat" (profile "Default"), and
// "<profile>_trip.dat" and "<profile>_stop.dat"; the installed defaults "deftrip.dat" and
// "defstop.dat" lie in LRInfoDir and are read when the user's files are missing or empty. Each save
// writes its two files to temporary files first and renames them into place only when both were
// written, so a failed save leaves the old files as they were. Profile names become file names:
// a name with a path separator, "..", a drive colon or a control character is refused.
//
// Locks: the critical section (re-entrant) guards the trip slots and the stop-option defaults; it
// never guards the trips themselves, which are used on the UI thread, nor the user and profile lists,
// which only the UI thread touches. No other lock is taken while it is held.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "trip/CTrip.h"
#include "trip/TripStop.h"

class TripTextReader;

struct TripProfile {
    CWideString name;
    uint8_t active = 0;
};

class TripManager {
public:
    static constexpr int32_t kCurrentTrip = -1;
    static constexpr int32_t kNoTrip = -1;
    static constexpr uint32_t kSlotGrowBy = 4;
    static constexpr uint32_t kUserListGrowBy = 1;
    static constexpr uint32_t kProfileGrowBy = 8;
    static constexpr uint32_t kStopDefaultsGrowBy = 1;
    static constexpr const char16_t* kDefaultProfile = u"Default";

    TripManager();
    // The stop-option defaults, the profiles and the user list, then every trip.
    ~TripManager();
    TripManager(const TripManager&) = delete;
    TripManager& operator=(const TripManager&) = delete;

    // ---- trips ----
    // A copy of the current trip's settings and stops in the first free slot: its id, 0 without memory.
    int32_t CreateTrip();
    // Empties the slot (it stays) and destroys the trip; a user trip's id stays in the user list.
    void DeleteTrip(int32_t id);
    CTrip* GetTrip(int32_t id) const;
    // Puts the trip in the slot of the id and hands back the one that was there (not destroyed).
    CTrip* ReplaceTrip(int32_t id, CTrip* trip);
    // Exchanges the two slots; each trip takes the other's id.
    void SwapTrips(int32_t a, int32_t b);
    bool IsUserTrip(int32_t id) const;
    // The current trip for an empty name, else the first user trip of that file name (case and
    // accents folded); null when none.
    CTrip* FindUserTripByName(const CWideString& name) const;
    // The stop-option defaults of the user trip of that name (empty: the current one); null when no
    // user trip matches or it has none.
    TripStop* GetStopDefaults(const CWideString& name) const;
    // Copies into every other trip the settings of the user trip it follows; a trip already planned
    // with equal settings keeps its route (CTrip::FollowSettingsOf).
    void SyncProfiles();
    // Sets the option CountryAbrev of every trip from the setting "User Settings\CountryAbbrevType".
    void ApplyCountryAbbrevType();

    // ---- loading and saving ----
    // 1 when at least one user trip exists afterwards. A user file that is there but cannot be read is
    // taken for missing for this run (the installed defaults stand in) and kept: SaveUserTrips refuses
    // to write over it until a later load has read it.
    int LoadUserTrips();
    // 1 when both files were replaced; 0 also while a user file could not be read.
    int SaveUserTrips();
    // 1 when the profile was loaded ("Default" counts), 0 otherwise (also for an empty name, which
    // loads "Default" all the same).
    int LoadProfile(const CWideString& name, int unused = 0);
    int SaveProfile(const CWideString& name);
    int SaveActiveProfile();

    // ---- profiles ----
    void ScanProfiles();
    int32_t GetActiveProfileIndex() const;
    TripProfile* GetActiveProfile();
    void SetActiveProfile(const CWideString& name);
    void SetActiveProfileAt(int32_t position);
    // Position of the profile (case and accents folded), or -1.
    int32_t FindProfile(const CWideString& name) const;
    // 1 when both files were deleted; 0 for "Default", an unknown or an empty name.
    int DeleteProfile(const CWideString& name);
    int DeleteProfileAt(int32_t position);
    // False for an empty name and for one that could name another file: a path separator, "..", a
    // drive colon or a control character.
    static bool IsAcceptableProfileName(const CWideString& name);

    // ---- state ----
    int32_t CurrentTripId() const { return m_currentId; }
    void SetCurrentTripId(int32_t id) { m_currentId = id; }
    uint32_t SlotCount() const;
    uint32_t UserTripCount() const { return m_userIds.Count(); }
    int32_t UserTripId(uint32_t i) const { return m_userIds[i]; }
    uint32_t ProfileCount() const { return m_profiles.Count(); }
    const TripProfile* GetProfile(uint32_t i) const { return m_profiles.GetAt(i); }
    bool KeepRouteGraphs() const { return m_keepRouteGraphs != 0; }
    bool RetrySwitch() const { return m_retrySwitch != 0; }
    void SetRetrySwitch(bool on) { m_retrySwitch = on ? 1 : 0; }
    int32_t DistanceDecimals() const { return m_distanceDecimals; }

private:
    // Steps 2 to 5 of a load: the trips of the text (none: one trip with built-in settings) become the
    // user trips, with stop-option defaults from the stop text when there is one.
    void LoadTripsFrom(TripTextReader* trips, TripTextReader* stops);
    void ForgetUserTrips();
    void AddUserTrip(int32_t id, TripTextReader* stops);
    // The first-run choice of distance units for the installed region.
    void ApplyFirstRunUnits();
    // Writes the user trips and their stop-option defaults to the two files.
    int SaveTo(const CWideString& tripPath, const CWideString& stopPath);
    int32_t UserPosition(int32_t id) const;
    int AddProfile(const CWideString& name, bool active);
    void SortProfiles();
    CWideString ProfilePath(const CWideString& name, const char16_t* suffix) const;

    OwnedPtrArray<CTrip> m_trips{kSlotGrowBy};
    CDynArray<int32_t> m_userIds{kUserListGrowBy};
    OwnedPtrArray<TripProfile> m_profiles{kProfileGrowBy};
    uint8_t m_profilesScanned = 0;
    int32_t m_currentId = kNoTrip;
    // A user file exists but the last load could not read it: saving would destroy the user's trips.
    bool m_userFilesUnread = false;
    uint8_t m_keepRouteGraphs = 1;
    uint8_t m_retrySwitch = 0;
    OwnedPtrArray<TripStop> m_stopDefaults{kStopDefaultsGrowBy};
    mutable CritSectionLock m_lock;
    int32_t m_distanceDecimals = 0;
    int32_t m_reuseFormnet = 0;
};
