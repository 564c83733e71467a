#include "config/DataSetInfo.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetLocator.h"
#include "platform/kernel/Clock.h"
#include "platform/shell/SpecialFolders.h"

using namespace datasetlocator;

namespace {

// Cards mount late: a search that found nothing on a card waits this long before its second pass.
constexpr uint32_t kPassWaitMs = 1000;
// Version values of the active data set are read into buffers of this size.
constexpr int32_t kVersionValueBytes = 127;
constexpr size_t kMajorVersionBytes = 255;
constexpr const char* kDefaultRegionCode = "NA";

constexpr const char* kDirectories = "Directories";
constexpr const char* kInstalledRegions = "InstalledRegions";
constexpr const char* kVersionKeys[3] = {"Product Name:", "Data Version:", "Data Format:"};

struct ProgramDir {
    const char* key;
    const char* subfolder;
};
constexpr ProgramDir kProgramDirs[] = {
    {"SkinDir", "skin"}, {"UIConfigDir", "uiconfig"}, {"AudioDir", "audio"}};

struct UserDir {
    const char* key;
    const char* subfolder;
};
constexpr const char* kSpeechKey = "SpeechDir";
constexpr UserDir kUserDirs[] = {
    {"LRGlobalSaveDir", "save"},
    {"GlobalAddonDir", "addon"},
    {kSpeechKey, "speech"},
    {"LRInfoDir", "info"},
    {"LRGPSSaveDir", "gpstracks"},
    {"GPSDemoDir", "gpstracks\\demo"},
    {"DavodCacheDir", "save\\davod_cache"},
};

struct DataDir {
    const char* key;
    const char* subfolder;
};
constexpr DataDir kDataDirs[] = {{"LRGridDir", "data"},   {"LRGeoDir", "places"}, {"PolyDir", "polygons"},
                                 {"CitiesDir", "cities"}, {"AddonDir", "addon"},  {"LRSaveDir", "save"}};

// Process-wide: the expensive steps run once however many objects are built.
std::atomic<int> g_programDirRuns{0};
std::atomic<int> g_infoRuns{0};
std::atomic<int> g_gridRuns{0};
std::atomic<uint32_t> g_versionStamp{0};

void CopyCut(char* out, size_t size, const char* text) {
    if (out && size) std::snprintf(out, size, "%s", text ? text : "");
}

// False when the store could not save the folder (a name the settings file cannot hold): it is the
// key's value for this run only, and the store has logged the key.
bool WriteDirectory(const char* key, const char* path) {
    return Config_SetUserString(kDirectories, key, path) == 1;
}

// With a download of the data cab the voices may have come with the program or to a card.
bool FindDownloadedSpeechDir(ConfigStore* store, char* out, size_t size) {
    std::string programFiles = platform::GetSpecialFolderPath(platform::kSpecialFolderProgramFiles);
    std::string below = programFiles + "\\" + kTrovelaFolder + "\\speech\\";
    std::string program = store->GetRuntimeDir().GetNarrowText();
    std::vector<std::string> cards = MountedCards();
    std::string choices[] = {program.empty()
                                 ? std::string()
                                 : program + (EndsInSeparator(program.c_str()) ? "" : "\\") + "speech\\",
                             below, cards.empty() ? std::string() : "\\" + cards.front() + below};
    for (const std::string& folder : choices) {
        if (folder.empty() || !IsFolder(folder.c_str())) continue;
        CopyCut(out, size, folder.c_str());
        return true;
    }
    return false;
}

} // namespace

DataSetInfo::DataSetInfo() {
    g_versionStamp.fetch_add(1);
    Setup(false, false);
}

DataSetInfo::~DataSetInfo() {
    g_versionStamp.fetch_add(1);
}

void DataSetInfo::ResetSearchCounters() {
    g_programDirRuns = 0;
    g_infoRuns = 0;
    g_gridRuns = 0;
}

int32_t DataSetInfo::Setup(bool relocateInfo, bool rescanGrid) {
    if (g_programDirRuns.fetch_add(1) == 0) LocateProgramDirs();
    LocateInfoRoot(relocateInfo);
    if (LocateGridData(rescanGrid) == kGridNotFound) return m_dataState;
    if (m_dataState == kDataMatches && !rescanGrid) return m_dataState;
    ReadActiveVersionFile();
    g_versionStamp.fetch_add(1);
    return m_dataState;
}

void DataSetInfo::ReadActiveVersionFile() {
    ConfigStore* store = GetConfigStore();
    char folder[kPathBytes];
    char path[kPathBytes];
    if (!ReadDirectory(store, "LRGridDir", folder, sizeof folder, true)) return;
    if (!JoinPath(path, sizeof path, folder, kVersionFileName) || !IsPlainFile(path)) return;
    for (int k = 0; k < 3; ++k) {
        char value[kVersionValueBytes];
        if (ReadVersionFile(folder, kVersionFileName, kVersionKeys[k], value, sizeof value, false))
            m_versionFields[k].AssignNarrow(value);
    }
    if (m_versionFields[kDataFormat].IsEmpty()) return;
    char major[kMajorVersionBytes];
    store->GetString("Version", "Major", major, sizeof major);
    const char* format = m_versionFields[kDataFormat].GetNarrowText();
    m_dataState = strncasecmp(major, format, std::strlen(format)) == 0 ? kDataMatches : kDataDiffers;
}

bool DataSetInfo::LocateProgramDirs() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return true;
    CWideString program = store->GetRuntimeDir();
    if (program.IsEmpty()) return true;
    bool saved = true;
    for (const ProgramDir& dir : kProgramDirs) {
        char configured[kPathBytes];
        if (!ReadDirectory(store, dir.key, configured, sizeof configured, true)) continue;
        const char* inUse = configured;
        char fallback[kPathBytes];
        if (!IsFolder(configured)) {
            // A fallback too long for a path is a folder that cannot be used: the step ends as it does
            // for a fallback that does not exist, rather than write a cut path that names another one.
            char folder[kPathBytes];
            if (!JoinPath(folder, sizeof folder, program.GetNarrowText(), dir.subfolder) || !IsFolder(folder))
                return saved;
            // The key ends in a separator, as its built-in default does.
            int n = std::snprintf(fallback, sizeof fallback, "%s\\", folder);
            if (n < 0 || size_t(n) >= sizeof fallback) return saved;
            saved = WriteDirectory(dir.key, fallback) && saved;
            inUse = fallback;
        }
        if (std::strcmp(dir.key, "SkinDir") == 0) m_skinDir.AssignNarrow(inUse);
    }
    return saved;
}

void DataSetInfo::LocateInfoRoot(bool force) {
    if (g_infoRuns.load() > 0 && !force) return;
    ++g_infoRuns;
    if (DirectoryHasFiles("LRInfoDir", kInfoFiles)) return;
    std::string root;
    const int passes = SearchPasses();
    for (int pass = 0; pass < passes && root.empty(); ++pass) {
        if (pass > 0) platform::Sleep(kPassWaitMs);
        for (const Candidate& c : CandidateRoots()) {
            if (!HasInfoFiles(c.root.c_str())) continue;
            root = c.root;
            break;
        }
    }
    if (root.empty()) root = FallbackRoot();
    SetUserDirectories(root.c_str());
}

int DataSetInfo::SetUserDirectories(const char* root) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || root == nullptr) return kNothingWritten;
    bool cabDownload = store->GetInt("User Settings", "DataCabDownload") == 1;
    // All seven folders or none, as for the data folders: a root too long for some of them would leave
    // the keys in two different roots, and a cut path would name another folder.
    char paths[std::size(kUserDirs)][kPathBytes];
    for (size_t i = 0; i < std::size(kUserDirs); ++i)
        if (!JoinPath(paths[i], kPathBytes, root, kUserDirs[i].subfolder)) return kNothingWritten;
    bool saved = true;
    for (size_t i = 0; i < std::size(kUserDirs); ++i) {
        const UserDir& dir = kUserDirs[i];
        if (std::strcmp(dir.key, kSpeechKey) == 0 && cabDownload) {
            // Without any of the download's folders the key keeps its present value. It is not written
            // back: that would copy a value of the product or read-only layer into the user's file,
            // where it would hide a later change of those layers; every lookup gives it all the same.
            char speech[kPathBytes];
            if (FindDownloadedSpeechDir(store, speech, sizeof speech))
                saved = WriteDirectory(dir.key, speech) && saved;
            continue;
        }
        saved = WriteDirectory(dir.key, paths[i]) && saved;
    }
    return saved ? kDirectoriesWritten : kDirectoriesNotSaved;
}

int32_t DataSetInfo::LocateGridData(bool force) {
    if (g_gridRuns.load() > 0 && !force) return m_gridState;
    ++g_gridRuns;
    if (DirectoryHasFiles("LRGridDir", kGridFiles)) return m_gridState = kGridFound;
    char code[kPathBytes];
    char subfolder[kPathBytes];
    const size_t most = kPathBytes - 1;
    std::string mainMemoryRoot;
    const int passes = SearchPasses();
    for (int pass = 0; pass < passes; ++pass) {
        if (pass > 0) platform::Sleep(kPassWaitMs);
        // Only the last pass's main-memory find counts: a card may still come up before it ends.
        mainMemoryRoot.clear();
        for (const Candidate& c : CandidateRoots()) {
            // Only a card can still beat a main-memory find, and the cards come first; leaving the
            // later roots unscanned keeps "InstalledRegions" describing the root chosen.
            if (!mainMemoryRoot.empty() && !c.onCard) continue;
            if (ScanInstalledRegions(c.root.c_str(), code, subfolder, most) == 0) continue;
            if (c.onCard) {
                SetDataDirectories(c.root.c_str(), code, subfolder);
                return m_gridState = kGridFound;
            }
            mainMemoryRoot = c.root;
        }
    }
    if (!mainMemoryRoot.empty()) {
        SetDataDirectories(mainMemoryRoot.c_str(), code, subfolder);
        return m_gridState = kGridInMainMemory;
    }
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetString(kDirectories, "RegionDir", code, sizeof code) == 0)
        CopyCut(code, sizeof code, kDefaultRegionCode);
    SetDataDirectories(FallbackRoot().c_str(), code, "");
    return m_gridState = kGridNotFound;
}

int32_t DataSetInfo::ScanInstalledRegions(const char* root, char* codeOut, char* subfolderOut, size_t size) {
    if (root == nullptr) return 0;
    int32_t found = 0;
    for (const char* code : kRegionCodes) {
        char codeFolder[kPathBytes];
        bool installed = false;
        if (JoinPath(codeFolder, sizeof codeFolder, root, code)) {
            for (const std::string& s : SubfoldersAndSelf(codeFolder)) {
                char data[kPathBytes];
                if (!DataFolderOf(data, sizeof data, root, code, s) || !HasDataFiles(data, kGridFiles))
                    continue;
                installed = true;
                if (found++ > 0) continue;
                if (codeOut) CopyCut(codeOut, size + 1, code);
                if (subfolderOut) CopyCut(subfolderOut, size + 1, s.c_str());
            }
        }
        Config_SetUserInt(kInstalledRegions, code, installed ? 1 : 0);
    }
    return found;
}

int DataSetInfo::SetDataDirectories(const char* root, const char* code, const char* subfolder) {
    if (GetConfigStore() == nullptr || root == nullptr || code == nullptr || !root[0] || !code[0])
        return kNothingWritten;
    char codeFolder[kPathBytes];
    char base[kPathBytes];
    if (!JoinPath(codeFolder, sizeof codeFolder, root, code)) return kNothingWritten;
    // Any subfolder belongs to the path, also one named like its code: that is where the data was found.
    bool withSubfolder = subfolder != nullptr && subfolder[0] != 0;
    int n = withSubfolder ? std::snprintf(base, sizeof base, "%s\\%s\\", codeFolder, subfolder)
                          : std::snprintf(base, sizeof base, "%s\\", codeFolder);
    if (n < 0 || size_t(n) >= sizeof base) return kNothingWritten;
    char paths[std::size(kDataDirs)][kPathBytes];
    for (size_t i = 0; i < std::size(kDataDirs); ++i) {
        n = std::snprintf(paths[i], kPathBytes, "%s%s\\", base, kDataDirs[i].subfolder);
        if (n < 0 || size_t(n) >= kPathBytes) return kNothingWritten;
    }
    bool saved = true;
    for (size_t i = 0; i < std::size(kDataDirs); ++i)
        saved = WriteDirectory(kDataDirs[i].key, paths[i]) && saved;
    saved = WriteDirectory("RootDir", root) && saved;
    saved = WriteDirectory("RegionDir", code) && saved;
    Config_SetUserInt("Data", "VersionedGrid", -1);
    return saved ? kDirectoriesWritten : kDirectoriesNotSaved;
}

bool DataSetInfo::HasDataFiles(const char* folder, const char* const* names) {
    ConfigStore* store = GetConfigStore();
    // Installed data can be hidden as if it were absent.
    if (store && store->GetInt("Davod", "HideOnBoardData") != 0) return false;
    if (folder == nullptr || names == nullptr) return false;
    for (const char* const* name = names; *name; ++name) {
        char path[kPathBytes];
        if (!JoinPath(path, sizeof path, folder, *name) || !IsPlainFile(path)) return false;
    }
    return true;
}

bool DataSetInfo::DirectoryHasFiles(const char* key, const char* const* names) {
    char folder[kPathBytes];
    return ReadDirectory(GetConfigStore(), key, folder, sizeof folder, false) && HasDataFiles(folder, names);
}

bool DataSetInfo::HasInfoFiles(const char* folder) {
    char info[kPathBytes];
    return JoinPath(info, sizeof info, folder, kInfoFolder) && HasDataFiles(info, kInfoFiles);
}

CWideString DataSetInfo::GetStorageCardDir(bool withSeparator) {
    CWideString dir;
    std::vector<std::string> cards = MountedCards();
    if (cards.empty()) return dir;
    std::string text = "\\" + cards.front() + (withSeparator ? "\\" : "");
    dir.AssignNarrow(text.c_str());
    return dir;
}

const CWideString& DataSetInfo::GetStyleDir(bool fromAddons) {
    if (!fromAddons) return m_skinDir.IsEmpty() ? m_emptyText : m_skinDir;
    char addon[kPathBytes];
    if (!ReadDirectory(GetConfigStore(), "GlobalAddonDir", addon, sizeof addon, true)) return m_emptyText;
    m_styleDir.AssignNarrow(addon);
    m_styleDir.Append(u"mapstyles\\");
    return m_styleDir;
}

CNarrowString DataSetInfo::ActiveVersionField(int n) const {
    CNarrowString text;
    if (m_dataState == kDataMatches && n >= 0 && n < 3) text.AssignWide(m_versionFields[n].GetBuffer());
    return text;
}

CNarrowString DataSetInfo::GetActiveVersionField(int n) {
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    return info ? info->ActiveVersionField(n) : CNarrowString();
}

uint32_t DataSetInfo::ActiveVersionStamp() {
    return g_versionStamp.load();
}
