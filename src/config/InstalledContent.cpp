/*
 * Builds the list of installed content packages from the version files in their folders.
 * CollectInstalledContent first gathers candidate folders from the directory settings, the data
 * sets below RootDir, and the geo, speech and user place folders. It then reads each candidate's
 * version file through DataSetInfo and turns those with a well-formed product name into items.
 * Folder strings carry a trailing separator throughout, because Below and the version file lookup
 * build on them directly.
 */
#include <cstring>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/ContentItem.h"
#include "config/DataSetInfo.h"
#include "dqorutil/FileFunctions.h"

namespace {

// The largest int32_t and not -1, so callers must compare with this constant; a test for a
// negative index would never report a missing text.
constexpr int32_t kNotInList = 0x7FFFFFFF;
constexpr uint32_t kListGrowBy = 8;
// Bytes of a version text, terminator included.
constexpr int32_t kVersionTextBytes = 127;
constexpr char kProductNameKey[] = "Product Name:";
constexpr char kDataVersionKey[] = "Data Version:";
// The folders that hold a package of their own, in the order they are looked at.
constexpr const char* kFolderKeys[] = {"AudioDir",  "LRGridDir", "GlobalAddonDir", "LRGPSSaveDir",
                                       "LRInfoDir", "PolyDir",   "SkinDir",        "UIConfigDir"};

// Empty without a store. The setting is asked for with its trailing separator, which Below relies
// on.
CWideString Directory(const char* key) {
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(key, folder, true);
    return folder;
}

void Add(OwnedPtrArray<CWideString>& list, const CWideString& text) {
    CWideString copy = text;
    list.AppendCopy(&copy);
}

void Subfolders(const CWideString& folder, OwnedPtrArray<CWideString>& names) {
    CWideString none;
    File_FindFiles(folder, none, none, names, nullptr, kFindDirectories, nullptr);
}

CWideString Below(const CWideString& folder, const CWideString& name) {
    CWideString path = folder;
    path.Append(name);
    path.Append(u"\\");
    return path;
}

} // namespace

int32_t StringArray_IndexOf(const OwnedPtrArray<CWideString>& list, const CWideString& text) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (const CWideString* item = list.GetAt(i); item != nullptr && item->Equals(text)) return int32_t(i);
    return kNotInList;
}

// Adds only the direct subfolders and does not look for duplicates. The test for an empty folder
// keeps a missing setting from being listed as if it were a real folder.
void AppendSubdirectories(const CWideString& folder, OwnedPtrArray<CWideString>& list) {
    if (folder.IsEmpty()) return;
    OwnedPtrArray<CWideString> names{kListGrowBy};
    Subfolders(folder, names);
    for (uint32_t i = 0; i < names.Count(); ++i)
        if (const CWideString* name = names.GetAt(i); name != nullptr && !name->IsEmpty())
            Add(list, Below(folder, *name));
}

// With root "\trovela\" this finds "\trovela\eu\data\", "\trovela\eu\places\x\" and, one level
// further down, "\trovela\p\eu\data\". A folder already in the list is skipped, which matters
// because directory settings may point to the same folders.
void AppendDataSetDirectories(OwnedPtrArray<CWideString>& list) {
    const CWideString root = Directory("RootDir");
    if (root.IsEmpty()) return;
    auto append = [&](const CWideString& candidate) {
        if (StringArray_IndexOf(list, candidate) == kNotInList) Add(list, candidate);
    };
    // The package folders of one data set folder: its data and polygons, and each place set.
    auto dataSet = [&](const CWideString& set) {
        OwnedPtrArray<CWideString> names{kListGrowBy};
        Subfolders(set, names);
        for (uint32_t c = 0; c < names.Count(); ++c) {
            const CWideString& name = *names.GetAt(c);
            if (name.EqualsText(u"data") || name.EqualsText(u"polygons")) {
                append(Below(set, name));
            } else if (name.EqualsText(u"places")) {
                // The places folder is not a package itself; each of its subfolders is one.
                const CWideString places = Below(set, name);
                OwnedPtrArray<CWideString> sets{kListGrowBy};
                Subfolders(places, sets);
                for (uint32_t d = 0; d < sets.Count(); ++d)
                    append(Below(places, *sets.GetAt(d)));
            }
        }
    };
    // Data sets lie one level below the root (its region folders) or, below a root that holds several
    // products, two levels below.
    OwnedPtrArray<CWideString> first{kListGrowBy};
    Subfolders(root, first);
    for (uint32_t a = 0; a < first.Count(); ++a) {
        const CWideString rootA = Below(root, *first.GetAt(a));
        // Each first-level folder is treated both as a data set and as a product folder holding
        // data sets, since nothing tells the two layouts apart beforehand. Levels that do not fit
        // contribute no folder.
        dataSet(rootA);
        OwnedPtrArray<CWideString> second{kListGrowBy};
        Subfolders(rootA, second);
        for (uint32_t b = 0; b < second.Count(); ++b)
            dataSet(Below(rootA, *second.GetAt(b)));
    }
}

// Appends to out without clearing it. A null info stands for the one of the config module; without
// that either, nothing is added.
void CollectInstalledContent(OwnedPtrArray<ContentItem>& out, DataSetInfo* info) {
    if (info == nullptr) info = ConfigModule::Instance().GetDataSetInfo();
    if (info == nullptr) return;
    OwnedPtrArray<CWideString> candidates{kListGrowBy};
    for (const char* key : kFolderKeys)
        Add(candidates, Directory(key));
    // Runs after the configured folders are in, so that its duplicate test sees them.
    AppendDataSetDirectories(candidates);
    AppendSubdirectories(Directory("LRGeoDir"), candidates);

    OwnedPtrArray<CWideString> speech{kListGrowBy};
    AppendSubdirectories(Directory("SpeechDir"), speech);
    for (uint32_t i = 0; i < speech.Count(); ++i) {
        const CWideString& folder = *speech.GetAt(i);
        // A speech folder with "language" in its path is a package itself; any other is taken as a
        // group whose subfolders are the packages.
        if (folder.Find(u"language", 0, true) >= 0)
            Add(candidates, folder);
        else
            AppendSubdirectories(folder, candidates);
    }
    CWideString userPlaces = Directory("LRSaveDir");
    // Without this test an unset directory would turn into the relative path "user_places\".
    if (!userPlaces.IsEmpty()) {
        userPlaces.Append(u"user_places\\");
        AppendSubdirectories(userPlaces, candidates);
    }

    for (uint32_t i = 0; i < candidates.Count(); ++i) {
        const CWideString* folder = candidates.GetAt(i);
        // Settings without a value were added as empty strings above and drop out here.
        if (folder == nullptr || folder->IsEmpty()) continue;
        char product[kVersionTextBytes] = {};
        char version[kVersionTextBytes] = {};
        const char* path = folder->GetNarrowText();
        // Reload is requested so that the list reflects the files on disk and not records cached
        // earlier. A file without a version line still passes and gives an item with an empty
        // number.
        if (!info->ReadVersionFile(path, DataSetInfo::kVersionFileName, kProductNameKey, product,
                                   kVersionTextBytes, true) ||
            !info->ReadVersionFile(path, DataSetInfo::kVersionFileName, kDataVersionKey, version,
                                   kVersionTextBytes, true))
            continue;
        const char* separator = std::strchr(product, '_');
        // Exactly one underscore is required: "skin_night" gives type "skin" and name "night",
        // while "skin" and "skin_night_blue" are both skipped.
        if (separator == nullptr || std::strchr(separator + 1, '_') != nullptr) continue;
        CWideString type, name, number;
        type.AssignNarrow(product, int32_t(separator - product));
        name.AssignNarrow(separator + 1);
        number.AssignNarrow(version);
        ContentItem item(type, name, number);
        out.AppendCopy(&item);
    }
}
