// The list of installed data sets for the region screens, and switching the active one.
#include <cstdio>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "config/DataSetLocator.h"
#include "config/TextLists.h"

using namespace datasetlocator;

namespace {

// Includes the terminator: ReadVersionFile cuts a longer name to 126 characters.
constexpr int32_t kProductNameBytes = 127;
constexpr const char* kProductNameKey = "Product Name:";
// The product name is <family>.<a>-<b>-<region number>...
constexpr uint32_t kFamilyPieces = 2;
// One more than the index below, so the count test in GetRegionIdOfDataDir also covers the access
// to that piece.
constexpr uint32_t kRegionPieces = 3;
constexpr uint32_t kRegionNumberPiece = 2;

} // namespace

// The list is emptied first, so a missing store or RootDir leaves no old records behind.
void DataSetInfo::RebuildRegionList() {
    m_regions.ClearFrom(0);
    char root[kPathBytes];
    if (!ReadDirectory(GetConfigStore(), "RootDir", root, sizeof root, true)) return;
    char code[kPathBytes];
    char subfolder[kPathBytes];
    // The scan has to come before the build. BuildRegionList picks its codes by the
    // InstalledRegions settings and does not use these two buffers.
    ScanInstalledRegions(root, code, subfolder, kPathBytes - 1);
    BuildRegionList(m_regions, root);
}

// Adds one record per data folder that holds the grid files, so a region with several subfolders
// can appear several times. Records are added to what the list already holds.
void DataSetInfo::BuildRegionList(OwnedPtrArray<RegionRecord>& list, const char* root) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || root == nullptr) return;
    for (const char* code : kRegionCodes) {
        if (store->GetInt("InstalledRegions", code) != 1) continue;
        char codeFolder[kPathBytes];
        if (!JoinPath(codeFolder, sizeof codeFolder, root, code)) continue;
        for (const std::string& s : SubfoldersAndSelf(codeFolder)) {
            char data[kPathBytes];
            if (!DataFolderOf(data, sizeof data, root, code, s) || !HasDataFiles(data, kGridFiles)) continue;
            RegionRecord record;
            // The empty name that ends the listing stands for the region folder itself, which is
            // shown under its code.
            record.name.AssignNarrow(s.empty() ? code : s.c_str());
            record.code.AssignNarrow(code);
            record.dataFolder.AssignNarrow(data);
            // DataFolderOf leaves the separator off, while the record carries the folder with it.
            record.dataFolder.Append(u"\\");
            record.regionId = GetRegionIdOfDataDir(record.dataFolder);
            list.AppendCopy(&record);
        }
    }
}

// For the product name "maps.1-2-45.x" the second dot piece is "1-2-45" and its third dash piece
// gives 45. A missing file, too few pieces or a piece that does not start with a number gives 0.
// The file is read again on each call, past the cache.
int32_t DataSetInfo::GetRegionIdOfDataDir(const CWideString& dataFolder) {
    char product[kProductNameBytes] = {};
    if (!ReadVersionFile(dataFolder.GetNarrowText(), kVersionFileName, kProductNameKey, product,
                         sizeof product, true))
        product[0] = 0;
    CWideString name;
    name.AssignNarrow(product);
    CWideString dot;
    dot.Assign(u".");
    OwnedPtrArray<CWideString> pieces;
    StringSplit(name, dot, pieces);
    if (pieces.Count() < kFamilyPieces || pieces.GetAt(1) == nullptr) return 0;
    CWideString dash;
    dash.Assign(u"-");
    OwnedPtrArray<CWideString> parts;
    StringSplit(*pieces.GetAt(1), dash, parts);
    if (parts.Count() < kRegionPieces || parts.GetAt(kRegionNumberPiece) == nullptr) return 0;
    int value = 0;
    if (std::sscanf(parts.GetAt(kRegionNumberPiece)->GetNarrowText(), "%d", &value) != 1) return 0;
    return value;
}

int Config_SetRegionDirectories(const char* code, const char* subfolder) {
    ConfigStore* store = GetConfigStore();
    char root[DataSetInfo::kPathBytes];
    if (store == nullptr || code == nullptr) return 0;
    if (!ReadDirectory(store, "RootDir", root, sizeof root, true)) return 0;
    const int written = DataSetInfo::SetDataDirectories(root, code, subfolder ? subfolder : "");
    // Only the not-saved code is passed on; whatever else SetDataDirectories returns becomes 1,
    // and 0 is left for missing input, store or root.
    return written == DataSetInfo::kDirectoriesNotSaved ? DataSetInfo::kDirectoriesNotSaved : 1;
}
