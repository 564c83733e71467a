// One list of stops kept for the whole run and persisted as a .lst file (StopListFile.h): the recent
// destinations, the favourites (where Home, Code 2, and Work, Code 3, live), and the two lists of the
// Davod service. The screens add, remove and mark stops; every change that the list saves, and every
// addition, sends event 133 on the bus.
//
// Rules: only the favourites take stops whose Code is not 1; a place already in the list under the
// same name is not added again (the recents move it to the front); the recents keep at most
// MaxStopList - 1 stops (0: no cap); the favourites stay in their order (Home, Work, then by short
// text). In-place changes are counted and saved at every sixth one; everything else saves at once or
// when the caller asks.
//
// Saves write the whole file to a temporary file in the same folder and rename it into place, so a
// failed write (logged) leaves the old file whole.
//
// Locks: each list has a lock of its own, held while the list or its file is read or written; other
// threads (the POI search reads the recents and favourites) take copies of stops through it. Event 133
// is sent after the lock is left, so listeners may read the list.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/StopRecord.h"
#include "link/NearestLink.h"

class CFileStream;

constexpr uint32_t kEventStopListChanged = 133;

// Stop codes.
constexpr uint8_t kStopCodeOrdinary = 1;
constexpr uint8_t kStopCodeHome = 2;
constexpr uint8_t kStopCodeWork = 3;

struct StopFieldEntry;

class StopList {
public:
    static constexpr int32_t kRecents = 0;
    static constexpr int32_t kFavorites = 1;
    static constexpr int32_t kDavodRecents = 2;
    static constexpr int32_t kDavodFavorites = 3;
    static constexpr int32_t kListCount = 4;
    static constexpr uint32_t kStopsGrowBy = 20;
    // In-place changes after which the list saves itself.
    static constexpr int32_t kPendingChangesBeforeSave = 5;

    // directory ends in a separator (or is empty); maximum is MaxStopList.
    StopList(int32_t index, const CWideString& directory, const char16_t* mainFile, const char16_t* dropInFile,
             bool noReattach, int32_t maximum);
    ~StopList() = default;
    StopList(const StopList&) = delete;
    StopList& operator=(const StopList&) = delete;

    int32_t Index() const { return m_index; }
    const CWideString& Directory() const { return m_directory; }
    const CWideString& MainFile() const { return m_mainFile; }
    const CWideString& DropInFile() const { return m_dropInFile; }
    uint32_t Count();

    // The insertion index, or 0 also when nothing was added (refused, or the same place moved).
    int32_t AddStop(const StopRecord& stop, bool front, bool save);
    void SetStopCode(int32_t i, uint8_t code);
    int32_t FindByCode(uint8_t code);
    // Resets out and copies stop i into it (Version stays 2); 0 when i is out of range.
    int GetStop(int32_t i, StopRecord* out);
    // Removes stop i, saves and sends 133; 0 when there was none.
    int RemoveStop(int32_t i);
    void RemoveAll();
    // Recents and Davod lists: stop i to the front, an in-place change.
    void MoveToFront(int32_t i);

    // Answers of Load in *outcome.
    static constexpr int32_t kLoadWhole = 1;    // read to its end, or empty
    static constexpr int32_t kLoadMissing = 0;  // no such file
    static constexpr int32_t kLoadDamaged = -1; // a block dropped
    static constexpr int32_t kLoadUnread = -2;  // there but not opened: kept, read again before a save
    // Loads directory + file name; without append the stops go first. The number of stops read; 0
    // for a missing, unreadable or empty file. A damaged file would be lost by the next save: it is
    // kept as "<name>.bad" (earlier ones as ".bad.1" ..), the user is told, and when it cannot be moved
    // there the list is never saved. A list file that does not open is no damage: it stays, and the
    // list saves only once a later read of it succeeded (its stops then join the list).
    int32_t Load(const CWideString& fileName, bool append, int32_t* outcome = nullptr);
    // 1 when the file was replaced (a list without stops writes an empty file); 0 also when a
    // damaged file could not be put aside.
    int Save();
    // Saves when changes are pending; the stops stay.
    void Close();
    int32_t PendingChanges();

    // Home first, then Work, then the short texts as UTF-8, byte by byte.
    static int CompareFavorites(const StopRecord* a, const StopRecord* b);

    // The value list of a kind (RecentPlaces::k*Values, RecentPlaceSources.h) into out, which the
    // caller owns, built under the list's lock: each stop that passes the filters (null: not applied;
    // an empty filter matches an empty field only), folded-sorted, exact repeats dropped (the more
    // recent stays), back in recency order; with centre and streets, the translated centre entry
    // first. The count.
    int32_t BuildFieldList(int32_t kind, const char16_t* state, const char16_t* city, const char16_t* county,
                           bool postcode, bool centre, OwnedPtrArray<StopFieldEntry>& out);

    // Where re-attaching looks for road links (tests install a map of their own; empty: the program's).
    void SetLinkSources(const NearestLinkSources& sources) { m_sources = sources; }

private:
    int32_t AddLocked(const StopRecord& stop, bool front, bool* changed);
    int32_t FindByCodeLocked(uint8_t code) const;
    int32_t FindSortedPosition(const StopRecord& stop) const;
    void KeepDamaged(const CWideString& path);
    int32_t ReadOpened(CFileStream* stream, const CWideString& path, int32_t* outcome);
    bool ReadUnreadMainLocked();
    void SortFavoritesLocked();
    void CountPendingLocked();
    int SaveLocked();
    static void SendChanged();

    const int32_t m_index;
    const CWideString m_directory;
    CWideString m_mainFile;
    CWideString m_dropInFile;
    const bool m_noReattach;
    const int32_t m_maximum;
    NearestLinkSources m_sources;
    CritSectionLock m_lock;
    // Guarded by m_lock.
    OwnedPtrArray<StopRecord> m_stops{kStopsGrowBy};
    int32_t m_pending = 0;
    bool m_saveRefused = false; // a damaged file of the list stays where a save would write
    bool m_mainUnread = false;  // the main file is there but did not open
};
