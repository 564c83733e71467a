// The manager's files: user trips, profiles and the first-run choice of units.
#include <cstring>

#include "config/ConfigFileIo.h"
#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "trip/TripEnvironment.h"
#include "trip/TripEvents.h"
#include "trip/TripFile.h"
#include "trip/TripManager.h"
#include "trip/TripRegions.h"
#include "trip/TripText.h"

namespace {

constexpr const char* kSaveDir = "LRSaveDir";
constexpr const char* kInfoDir = "LRInfoDir";
constexpr const char16_t* kUserTripFile = u"usertrip.dat";
constexpr const char16_t* kUserStopFile = u"userstop.dat";
constexpr const char16_t* kDefaultTripFile = u"deftrip.dat";
constexpr const char16_t* kDefaultStopFile = u"defstop.dat";
constexpr const char16_t* kProfileTripSuffix = u"_trip.dat";
constexpr const char16_t* kProfileStopSuffix = u"_stop.dat";
constexpr const char* kProfilePattern = "*_trip.dat";
constexpr const char* kUserSettings = "User Settings";
constexpr const char* kActiveProfileKey = "ActiveProfileName";

// Units of the option DistUnits.
constexpr int32_t kMiles = 0;
constexpr int32_t kKilometres = 1;
constexpr size_t kRegionTextBytes = 16;
constexpr int32_t kCountryCodeUnits = 255;

CWideString InDirectory(const char* directoryKey, const CWideString& fileName) {
    CWideString path;
    // Without a ConfigStore the path is the bare file name.
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(directoryKey, path, true);
    path.Append(fileName);
    return path;
}

CWideString Text(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

// A trip or stop file that can be read: there, not empty, and marked as UTF-16 text. A file without
// the mark is no file this program wrote; its bytes are not taken as trips.
bool LoadTextFile(TripTextReader& reader, const CWideString& path) {
    return reader.LoadFile(path) == TripTextReader::kLoaded && reader.HadByteOrderMark();
}

// The user's file, else the installed default; *unreadable tells a user file that is there but could
// not be read from one that is missing.
bool LoadWithFallback(TripTextReader& reader, const char16_t* userFile, const char16_t* defaultFile,
                      bool* unreadable) {
    // Only the user's file can set *unreadable; a default file that cannot be read does not block
    // saving.
    const int user = reader.LoadFile(InDirectory(kSaveDir, Text(userFile)));
    *unreadable = user == TripTextReader::kUnreadable;
    if (user == TripTextReader::kLoaded && reader.HadByteOrderMark()) return true;
    return LoadTextFile(reader, InDirectory(kInfoDir, Text(defaultFile)));
}

bool EndsWith(const char* text, const char* suffix) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(suffix);
    // The length test comes first, so that text + n - m cannot point before the text. For
    // "a_trip.dat" (10) and "_trip.dat" (9) the comparison starts at offset 1.
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

} // namespace

// ---- loading ----

int TripManager::LoadUserTrips() {
    TripTextReader trips;
    TripTextReader stops;
    bool tripsUnread = false;
    bool stopsUnread = false;
    // The two files fall back independently, so the user's trips can be paired with the installed
    // stop defaults.
    const bool haveTrips = LoadWithFallback(trips, kUserTripFile, kDefaultTripFile, &tripsUnread);
    const bool haveStops = LoadWithFallback(stops, kUserStopFile, kDefaultStopFile, &stopsUnread);
    // One unreadable file blocks saving of both, since SaveTo replaces them as a pair. The flag
    // has to be set before ApplyFirstRunUnits, which may call SaveUserTrips.
    m_userFilesUnread = tripsUnread || stopsUnread;
    LoadTripsFrom(haveTrips ? &trips : nullptr, haveStops ? &stops : nullptr);
    ApplyFirstRunUnits();
    return m_userIds.Count() > 0 ? 1 : 0;
}

void TripManager::AddUserTrip(int32_t id, TripTextReader* stops) {
    TripStop* defaults = HeapNew<TripStop>();
    // Takes the next block of the stop text, so trips and blocks are paired by their order; no
    // name is compared here. Without a stop text, the defaults stay as constructed.
    if (defaults && stops) TripFile_ReadStopOptions(*stops, defaults);
    {
        CLockGuard guard(m_lock);
        // The defaults of user trip i sit at position i: an entry that cannot be stored stays empty.
        if (m_stopDefaults.SetAt(m_userIds.Count(), defaults) == 0) HeapDelete(defaults);
    }
    // Appended only after the defaults are stored: until then the count is this trip's own
    // position.
    m_userIds.Append(id);
}

void TripManager::LoadTripsFrom(TripTextReader* trips, TripTextReader* stops) {
    // Comes before the first CreateTrip, so that the old user trips free their slots and
    // m_currentId is kNoTrip while the new ones are made.
    ForgetUserTrips();
    // The loop keeps one trip ready to be read into, and a successful read turns it into a user
    // trip. A text that ends right after its second trip therefore makes three, and the third is
    // deleted below.
    int32_t id = CreateTrip();
    int32_t first = kNoTrip;
    while (trips && id > 0 && !trips->AtEnd()) {
        CTrip* trip = GetTrip(id);
        const uint32_t before = trips->Tell();
        // Only a complete trip joins the user list and uses up a block of the stop text.
        if (trip && trip->ReadText(*trips, false) == 1) {
            AddUserTrip(id, stops);
            if (first == kNoTrip) first = id;
            id = CreateTrip();
            continue;
        }
        // A failed read that consumed nothing would fail in the same way forever, so the loop ends
        // here.
        if (trips->Tell() == before) break;
        // A damaged trip is skipped; the next one starts from a fresh copy.
        DeleteTrip(id);
        id = CreateTrip();
    }
    if (first == kNoTrip) {
        // Nothing read (no file, or a file without a trip): one trip with built-in settings.
        if (id > 0) {
            AddUserTrip(id, stops);
            first = id;
        }
    } else if (id > 0) {
        // The spare trip made after the last successful read is not needed.
        DeleteTrip(id);
    }
    // The first trip read becomes the current one; it stays kNoTrip when no trip could be created
    // at all.
    m_currentId = first;
}

void TripManager::ApplyFirstRunUnits() {
    const TripEnvironment& environment = Trip_GetEnvironment();
    // The hook is optional; without it the run does not count as the first and the units stay as
    // loaded.
    if (environment.isFirstRun == nullptr || !environment.isFirstRun()) return;
    const TripRegionTables* regions = Trip_GetRegionTables();
    CTrip* trip = GetTrip(kCurrentTrip);
    if (regions == nullptr || trip == nullptr) return;
    char region[kRegionTextBytes] = {};
    regions->RegionShortText(region, sizeof region);
    if (std::strcmp(region, "EU") == 0) {
        char16_t code[kCountryCodeUnits] = {};
        if (environment.countryCode) environment.countryCode(code, kCountryCodeUnits);
        // The counts include the terminator, so "44" and "1" match only as whole codes: "441" or
        // "12" selects kilometres. Without the countryCode hook the buffer stays zeroed, and
        // kilometres are chosen as well.
        const bool milesCountry = std::char_traits<char16_t>::compare(code, u"44", 3) == 0 ||
                                  std::char_traits<char16_t>::compare(code, u"1", 2) == 0;
        if (trip->SetOption(TripOption::kDistUnits, milesCountry ? kMiles : kKilometres) != kChangeNone) {
            // Carries the new unit to the trips that follow this user trip; when the option
            // already had the value, nothing is synced or saved.
            SyncProfiles();
            SaveUserTrips();
        }
    } else if (std::strcmp(region, "OC") == 0) {
        if (trip->SetOption(TripOption::kDistUnits, kKilometres) != kChangeNone) SaveUserTrips();
    }
}

// ---- saving ----

int TripManager::SaveTo(const CWideString& tripPath, const CWideString& stopPath) {
    TripTextWriter tripText;
    TripTextWriter stopText;
    for (uint32_t i = 0; i < m_userIds.Count(); ++i) {
        CTrip* trip = GetTrip(m_userIds[i]);
        // The list may still name a deleted trip, because DeleteTrip keeps the id, and GetTrip can
        // answer with the first slot for an id of 0 or below. Skipping here leaves out the trip
        // and its option block together, as AddUserTrip pairs them by order.
        if (trip == nullptr || trip->Id() != m_userIds[i]) continue;
        trip->WriteText(tripText);
        TripStop* defaults;
        {
            // The lock covers only the look-up; the block is written without it.
            CLockGuard guard(m_lock);
            defaults = m_stopDefaults.GetAt(i);
        }
        if (defaults) TripFile_WriteStopOptions(stopText, *defaults, trip->GetFileNameText());
    }
    // Both texts are complete in memory before a file is touched, so a writer that failed costs
    // nothing on disk.
    if (!tripText.Ok() || !stopText.Ok()) return 0;
    CDynArray<uint8_t> tripBytes;
    CDynArray<uint8_t> stopBytes;
    // With no user trips both files are left empty.
    if (m_userIds.Count() > 0 && (!tripText.ToFileBytes(tripBytes) || !stopText.ToFileBytes(stopBytes)))
        return 0;
    // The entries point into the byte arrays and the narrow text of the paths, so these must stay
    // unchanged until ReplaceFiles returns.
    const ConfigFileIo::Replacement files[] = {
        {tripPath.GetNarrowText(), reinterpret_cast<const char*>(tripBytes.Data()), tripBytes.Count()},
        {stopPath.GetNarrowText(), reinterpret_cast<const char*>(stopBytes.Data()), stopBytes.Count()},
    };
    return ConfigFileIo::ReplaceFiles(files, 2);
}

int TripManager::SaveUserTrips() {
    // Only LoadUserTrips changes this flag; loading or saving a named profile neither sets nor
    // clears it.
    if (m_userFilesUnread) return 0;
    return SaveTo(InDirectory(kSaveDir, Text(kUserTripFile)), InDirectory(kSaveDir, Text(kUserStopFile)));
}

// ---- profiles ----

bool TripManager::IsAcceptableProfileName(const CWideString& name) {
    if (name.IsEmpty()) return false;
    // Refused at any position: "a..b" fails, while "a.b" passes.
    if (name.Find(u"..") >= 0) return false;
    const char16_t* text = name.GetBuffer();
    for (uint32_t i = 0; i < name.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || c == 0x7F || c == u'\\' || c == u'/' || c == u':') return false;
    }
    return true;
}

// Does not check the name; LoadProfile, SaveProfile and DeleteProfile call IsAcceptableProfileName
// before they come here. "Work" with the trip suffix gives "Work_trip.dat" in the save folder.
CWideString TripManager::ProfilePath(const CWideString& name, const char16_t* suffix) const {
    CWideString file = name;
    file.Append(suffix);
    return InDirectory(kSaveDir, file);
}

int TripManager::LoadProfile(const CWideString& name, int) {
    if (name.IsEmpty() || name.EqualsText(kDefaultProfile)) {
        // The result is not looked at: "Default" counts as loaded even when no user trip could be
        // made.
        LoadUserTrips();
        SetActiveProfile(Text(kDefaultProfile));
        return name.IsEmpty() ? 0 : 1;
    }
    if (!IsAcceptableProfileName(name)) return 0;
    TripTextReader trips;
    TripTextReader stops;
    // Both files must be readable before anything is replaced, so a profile with one file missing
    // leaves the present user trips and the active mark untouched.
    if (!LoadTextFile(trips, ProfilePath(name, kProfileTripSuffix)) ||
        !LoadTextFile(stops, ProfilePath(name, kProfileStopSuffix)))
        return 0;
    LoadTripsFrom(&trips, &stops);
    SetActiveProfile(name);
    // Runs last because the former user trips are gone by now; the other trips find their template
    // again by file name among the ones just loaded.
    SyncProfiles();
    return 1;
}

int TripManager::SaveProfile(const CWideString& name) {
    if (!IsAcceptableProfileName(name)) return 0;
    const int32_t position = FindProfile(name);
    // A new name enters the list before its files are written. Sorting may move entries, but
    // position was taken earlier and only tells "Default" (0) from the rest; the -1 of a new name
    // leads to the profile's own files.
    if (position < 0 && AddProfile(name, false)) SortProfiles();
    int saved;
    if (position == 0)
        saved = SaveUserTrips();
    else
        saved = SaveTo(ProfilePath(name, kProfileTripSuffix), ProfilePath(name, kProfileStopSuffix));
    if (saved) Trip_SendEvent(kEventProfilesChanged);
    return saved;
}

int TripManager::SaveActiveProfile() {
    SyncProfiles();
    int32_t active = GetActiveProfileIndex();
    // GetActiveProfileIndex gives 0 for an empty list too, so this test catches a list that has
    // not been filled yet and scans for it.
    if (static_cast<uint32_t>(active) >= m_profiles.Count()) {
        ScanProfiles();
        active = GetActiveProfileIndex();
    }
    const TripProfile* profile = m_profiles.GetAt(static_cast<uint32_t>(active));
    return profile ? SaveProfile(profile->name) : 0;
}

int TripManager::AddProfile(const CWideString& name, bool active) {
    TripProfile* profile = HeapNew<TripProfile>();
    if (profile == nullptr) return 0;
    profile->name = name;
    profile->active = active ? 1 : 0;
    // Once appended, the profile belongs to the list; after a failure it is destroyed here.
    if (m_profiles.Append(profile) != CPtrArray::kFailed) return 1;
    HeapDelete(profile);
    return 0;
}

void TripManager::SortProfiles() {
    // "Default" stays first; the others in ordinal order (a short list: insertion sort).
    void** slots = m_profiles.Items().Data();
    // Starts at 2 because slot 0 is fixed and slot 1 alone is already in order. "Default", C, A, B
    // becomes "Default", A, C, B and then "Default", A, B, C.
    for (uint32_t i = 2; i < m_profiles.Count(); ++i) {
        void* moving = slots[i];
        // Refers into the profile object, not the slot, so it stays valid while the pointers
        // shift.
        const CWideString& name = static_cast<TripProfile*>(moving)->name;
        uint32_t j = i;
        // The bound j > 1 keeps "Default" from being moved, whatever the other names are.
        for (; j > 1 && static_cast<TripProfile*>(slots[j - 1])->name.Compare(name, false) > 0; --j)
            slots[j] = slots[j - 1];
        slots[j] = moving;
    }
}

void TripManager::ScanProfiles() {
    // The folder is listed once per manager; after that, the list changes only through SaveProfile
    // and DeleteProfile.
    if (m_profilesScanned) return;
    m_profiles.Clear();
    // Added before the folder is read, which puts it at position 0; SaveProfile, SortProfiles and
    // DeleteProfile rely on that place.
    AddProfile(Text(kDefaultProfile), true);
    CFileSystem* fs = GetFileSystem();
    CWideString directory = InDirectory(kSaveDir, CWideString());
    char** names = fs ? fs->ListFiles(directory.GetNarrowText(), kProfilePattern) : nullptr;
    CWideString suffix = Text(kProfileTripSuffix);
    for (char** name = names; name && *name; ++name) {
        // The subtraction below needs the suffix to be there, or the length could turn negative.
        if (!EndsWith(*name, suffix.GetNarrowText())) continue;
        CWideString profile;
        // "Work_trip.dat" has 13 characters; less the 9 of the suffix, "Work" remains. A file
        // named just "_trip.dat" gives an empty name, which the next check drops.
        profile.AssignNarrow(*name,
                             static_cast<int32_t>(std::strlen(*name) - std::strlen(suffix.GetNarrowText())));
        if (IsAcceptableProfileName(profile)) AddProfile(profile, false);
    }
    CFileSystem::FreeFileList(names);
    // The list has to be filled by now, since SetActiveProfile looks the stored name up in it. A
    // profile that no longer loads gives way to "Default", which is then stored as the active
    // name.
    if (!LoadProfile(Config_GetStringObject(kUserSettings, kActiveProfileKey)))
        LoadProfile(Text(kDefaultProfile));
    SyncProfiles();
    m_profilesScanned = 1;
}

int32_t TripManager::GetActiveProfileIndex() const {
    for (uint32_t i = 0; i < m_profiles.Count(); ++i)
        if (m_profiles.GetAt(i) && m_profiles.GetAt(i)->active) return static_cast<int32_t>(i);
    // Also the answer when no profile is marked or the list is empty, so callers check the range
    // or the mark themselves.
    return 0;
}

TripProfile* TripManager::GetActiveProfile() {
    uint32_t active = static_cast<uint32_t>(GetActiveProfileIndex());
    if (active >= m_profiles.Count()) {
        ScanProfiles();
        active = static_cast<uint32_t>(GetActiveProfileIndex());
    }
    return m_profiles.GetAt(active);
}

void TripManager::SetActiveProfile(const CWideString& name) {
    const TripProfile* chosen = nullptr;
    for (uint32_t i = 0; i < m_profiles.Count(); ++i) {
        TripProfile* profile = m_profiles.GetAt(i);
        if (profile == nullptr) continue;
        // Testing chosen first leaves at most one profile active, even if two names are equal once
        // folded; the others are unmarked in the same pass.
        profile->active = chosen == nullptr && profile->name.Compare(name, true) == 0 ? 1 : 0;
        if (profile->active) chosen = profile;
    }
    // An unknown name leaves no profile marked and stores "Default", which agrees with
    // GetActiveProfileIndex answering 0.
    Config_SetUserStringObject(kUserSettings, kActiveProfileKey,
                               chosen ? chosen->name : Text(kDefaultProfile));
}

void TripManager::SetActiveProfileAt(int32_t position) {
    // A position outside the list changes neither the marks nor the stored name. Within it, only
    // those two change: no trips are loaded, unlike in LoadProfile.
    if (position < 0 || static_cast<uint32_t>(position) >= m_profiles.Count()) return;
    for (uint32_t i = 0; i < m_profiles.Count(); ++i)
        if (TripProfile* profile = m_profiles.GetAt(i))
            profile->active = i == static_cast<uint32_t>(position);
    Config_SetUserStringObject(kUserSettings, kActiveProfileKey,
                               m_profiles.GetAt(static_cast<uint32_t>(position))->name);
}

int32_t TripManager::FindProfile(const CWideString& name) const {
    for (uint32_t i = 0; i < m_profiles.Count(); ++i)
        if (m_profiles.GetAt(i) && m_profiles.GetAt(i)->name.Compare(name, true) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int TripManager::DeleteProfile(const CWideString& name) {
    if (name.IsEmpty()) return 0;
    const int32_t position = FindProfile(name);
    // Position 0 is "Default" and -1 an unknown name; both are turned away before a file is
    // touched.
    if (position <= 0 || !IsAcceptableProfileName(name)) return 0;
    CFileSystem* fs = GetFileSystem();
    const bool tripGone = fs && fs->DeleteFile(ProfilePath(name, kProfileTripSuffix).GetBuffer());
    // Tried even when the trip file could not be deleted, so one failure does not keep the other
    // file.
    const bool stopGone = fs && fs->DeleteFile(ProfilePath(name, kProfileStopSuffix).GetBuffer());
    const TripProfile* active = m_profiles.GetAt(static_cast<uint32_t>(GetActiveProfileIndex()));
    // The mark is tested as well, because index 0 is also returned when nothing is active. Loading
    // "Default" replaces the user trips that came from the deleted profile.
    if (active && active->active && active->name.Compare(name, true) == 0) LoadProfile(Text(kDefaultProfile));
    // The position still holds: LoadProfile changes the marks but neither adds nor moves entries.
    m_profiles.RemoveAt(static_cast<uint32_t>(position));
    Trip_SendEvent(kEventProfilesChanged);
    return tripGone && stopGone ? 1 : 0;
}

int TripManager::DeleteProfileAt(int32_t position) {
    // A negative position becomes 0, the place of "Default", which DeleteProfile refuses.
    if (position < 0) position = 0;
    const TripProfile* profile = m_profiles.GetAt(static_cast<uint32_t>(position));
    if (profile == nullptr || profile->name.IsEmpty()) return 0;
    // Copied, so that the name passed on does not lie inside the entry that DeleteProfile removes.
    const CWideString name = profile->name;
    return DeleteProfile(name);
}
