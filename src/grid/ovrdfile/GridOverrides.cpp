/*
 * Keeps the ordered list of override sets and passes each request to the set it concerns. Loading
 * lists a directory, sorts its files by time and appends a set for each path not yet in the list.
 * A set's position decides when it is applied to a blob and is also the handle callers keep, so
 * slots are emptied but not removed. The methods that change one set go through WritableAt, which
 * turns away bad indexes, empty slots and read-only sets. The directory to load from is found
 * through the configuration.
 */
#include "grid/ovrdfile/GridOverrides.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/FileFunctions.h"
#include "grid/GridBlob.h"

namespace {

constexpr const char* kDirectoriesSection = "Directories";
constexpr const char* kOverridesKey = "Overrides";
constexpr const char* kDefaultOverridesKey = "LRInfoDir";
constexpr size_t kKeyBytes = 128;
constexpr size_t kDirectoryBytes = 512;
// Turns the listing's switch to long dates on.
constexpr const char* kLongDates = "long";

// Each factor is one more than the largest value of its field, so a field can't carry into the
// next larger one.
constexpr int64_t kMonthsPerYear = 13; // month 1-12
constexpr int64_t kDaysPerMonth = 32;  // day 1-31
constexpr int64_t kHoursPerDay = 24;
constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kUnparsed = -1;

// An empty text has no separator, so an empty directory becomes a single backslash in the callers.
bool EndsInSeparator(const std::string& text) {
    return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

struct ListedFile {
    std::string name;
    int64_t time;
};

// The set files of the directory in listing order, with the time of each.
std::vector<ListedFile> ListSetFiles(const char* directory) {
    CWideString folder, suffix, none;
    folder.AssignNarrow(directory);
    suffix.AssignNarrow(GridOverrides::kSetExtension);
    OwnedPtrArray<CWideString> names, times;
    // Names and times come back as parallel arrays: the same position in both belongs to one file.
    File_FindFiles(folder, suffix, none, names, &times, kFindFiles, kLongDates);
    std::vector<ListedFile> files;
    for (uint32_t i = 0; i < names.Count(); ++i) {
        const CWideString* name = names.GetAt(i);
        const CWideString* time = times.GetAt(i);
        if (name == nullptr) continue;
        // A file without a time gets the key of an empty text, kUnparsed, and so sorts before the
        // dated ones.
        files.push_back({name->GetNarrowText(), GridOverrides::TimeKey(time ? time->GetNarrowText() : "")});
    }
    return files;
}

} // namespace

GridOverrides::GridOverrides(const OverrideGridIndex& index, OverrideDataSource& data)
    : LockedPtrArray<OverrideFile>(kGrowBy), m_index(index), m_data(data) {}

// Packs the six fields into one number, year first, so that comparing numbers compares times. For
// 2024/9/30 the key down to the day is (2024 * 13 + 9) * 32 + 30 = 842302, and for 2024/10/1 it is
// 842305, so September stays before October.
int64_t GridOverrides::TimeKey(const char* text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // All six fields must be read; a text with a date but no time of day counts as unparsed.
    if (text == nullptr ||
        std::sscanf(text, kTimeFormat, &year, &month, &day, &hour, &minute, &second) != 6 || year < 0)
        return kUnparsed;
    int64_t key = year;
    key = key * kMonthsPerYear + month;
    key = key * kDaysPerMonth + day;
    key = key * kHoursPerDay + hour;
    key = key * kMinutesPerHour + minute;
    return key * kSecondsPerMinute + second;
}

int32_t GridOverrides::LoadAll() {
    CNarrowString directory = GetOverrideDirectory();
    if (directory.IsEmpty()) {
        CLockGuard guard(Lock());
        return int32_t(Count());
    }
    return LoadDirectory(directory.GetBuffer());
}

// The listing's time texts are kept as the listing gives them but ordered as times: compared as text,
// 1 October would come before 30 September.
int32_t GridOverrides::LoadDirectory(const char* directory) {
    std::vector<ListedFile> files = ListSetFiles(directory ? directory : "");
    // The sort is stable, so files with equal times keep the listing's order, and with it their
    // order of application.
    std::stable_sort(files.begin(), files.end(),
                     [](const ListedFile& a, const ListedFile& b) { return a.time < b.time; });
    std::string folder = directory ? directory : "";
    if (!EndsInSeparator(folder)) folder += '\\';
    for (const ListedFile& file : files) {
        const std::string path = folder + file.name;
        // One guard spans the check, the opening and the append, so no other thread can add the
        // same path in between. It is released after each file.
        CLockGuard guard(Lock());
        if (HasSetAt(path.c_str())) continue;
        // A set that could not be loaded is still returned and appended. It then holds its path,
        // and HasSetAt skips that file on a later load.
        OverrideFile* set = OverrideFile::OpenReadOnly(path.c_str(), m_index, m_data);
        // Appended, not inserted: sets opened before keep their indexes.
        if (set && Append(set) == CPtrArray::kFailed) HeapDelete(set);
    }
    CLockGuard guard(Lock());
    return int32_t(Count());
}

// Expects the caller to hold the list's lock. Paths are compared exactly, so another spelling of
// the same path counts as a different set.
bool GridOverrides::HasSetAt(const char* path) {
    OverrideFileInfo info;
    for (uint32_t i = 0; i < Count(); ++i) {
        OverrideFile* set = GetAt(i);
        if (set == nullptr) continue;
        set->GetInfo(&info);
        if (std::strcmp(info.path, path) == 0) return true;
    }
    return false;
}

int32_t GridOverrides::OpenSet(const char* directory, const char* setName, uint32_t levelMask) {
    CLockGuard guard(Lock());
    OverrideHeader wanted;
    // The name asked for goes through SetText as a header's name does, so both sides are compared
    // in the same form.
    OverrideHeader::SetText(wanted.setName, setName);
    OverrideFileInfo info;
    // The search runs from the end and the first match decides, even if that set is read-only or
    // unloaded. An earlier set with the right level mask is not looked for.
    for (uint32_t i = Count(); i-- > 0;) {
        OverrideFile* set = GetAt(i);
        if (set == nullptr) continue;
        set->GetInfo(&info);
        if (std::strcmp(info.header.setName, wanted.setName) != 0) continue;
        return info.header.levelMask == levelMask ? int32_t(i) : kNoSet;
    }
    std::string path = directory ? directory : "";
    if (!EndsInSeparator(path)) path += '\\';
    path += setName ? setName : "";
    OverrideFile* set = OverrideFile::OpenWritable(path.c_str(), setName, levelMask, m_index, m_data);
    if (set == nullptr) return kNoSet;
    // Append puts the set at the end, so the count before it is the new set's index.
    const uint32_t index = Count();
    // Unlike in LoadDirectory, a set that did not load is destroyed here and takes no slot.
    if (!set->IsLoaded() || Append(set) == CPtrArray::kFailed) {
        HeapDelete(set);
        return kNoSet;
    }
    return int32_t(index);
}

// The caller must hold the list's lock for as long as it uses the pointer, or DeleteSet could
// destroy the set meanwhile.
OverrideFile* GridOverrides::WritableAt(int32_t setIndex) {
    if (setIndex < 0 || uint32_t(setIndex) >= Count()) return nullptr;
    OverrideFile* set = GetAt(uint32_t(setIndex));
    return set && set->IsWritable() ? set : nullptr;
}

int GridOverrides::AddRecords(OverrideRecordList& batch, int32_t setIndex) {
    CLockGuard guard(Lock());
    OverrideFile* set = WritableAt(setIndex);
    return set ? set->AppendRecords(batch) : OverrideFile::kNotDone;
}

int GridOverrides::RemoveGrid(uint32_t entry, int32_t setIndex) {
    CLockGuard guard(Lock());
    OverrideFile* set = WritableAt(setIndex);
    return set ? set->RemoveGrid(entry) : OverrideFile::kNotDone;
}

int GridOverrides::DeleteSet(const char* path) {
    if (path == nullptr) return OverrideFile::kNotDone;
    CLockGuard guard(Lock());
    OverrideFileInfo info;
    for (uint32_t i = 0; i < Count(); ++i) {
        OverrideFile* set = GetAt(i);
        if (set == nullptr) continue;
        set->GetInfo(&info);
        if (std::strcmp(info.path, path) != 0) continue;
        // Deleting the files also closes them, and the set is still destroyed whatever the result.
        const int deleted = set->DeleteFiles();
        // The slot is emptied before the set goes, so that the list never names a destroyed set.
        Items()[i] = nullptr;
        HeapDelete(set);
        return deleted;
    }
    return OverrideFile::kNotDone;
}

int32_t GridOverrides::ApplyToGrid(GridBlob& blob) {
    CLockGuard guard(Lock());
    int32_t applied = 0;
    const uint32_t count = Count();
    // The results are added up, which counts the sets that took part as long as kDone is 1 and
    // kNotDone is 0.
    for (uint32_t i = 0; i < count; ++i)
        if (OverrideFile* set = GetAt(i)) applied += set->ApplyToGrid(blob);
    return applied;
}

// Looks up in two steps: the first setting gives the name of a key, and that key gives the folder.
// With no store or no folder the result is empty, and LoadAll then opens nothing.
CNarrowString GetOverrideDirectory() {
    CNarrowString directory;
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return directory;
    char key[kKeyBytes];
    if (!store->GetString(kDirectoriesSection, kOverridesKey, key, sizeof key))
        std::snprintf(key, sizeof key, "%s", kDefaultOverridesKey);
    char folder[kDirectoryBytes];
    if (store->GetDirectory(key, folder, sizeof folder, true) && folder[0]) directory.Assign(folder);
    return directory;
}
