// The installed data set: where the map data, the info files and the program's own folders are, which
// regions are installed, and the versions the data set's files name. Everything found is written as
// folder keys of the section "Directories" in the user layer, where the rest of the program reads it.
//
// A data set lies below a root, in root\<code>\data or root\<code>\<subfolder>\data, <code> being one
// of the region codes. Roots are tried on every mounted storage card, then in main memory; cards may
// mount late, so an unsuccessful or main-memory-only pass is followed, after a wait, by a second one.
//
// One object lives in the Config module. The expensive searches run once per process however many
// objects are built (counters shared by all of them); a new object goes straight to the version file.
// No lock of its own: the locator runs on the thread that calls Setup, and every settings access
// takes the store's lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

// One version file as read: its four values by key index.
struct VersionFileRecord {
    static constexpr int kValueCount = 4;

    CWideString folder; // with a trailing separator
    CWideString fileName;
    CWideString values[kValueCount];
};

// One installed data set.
struct RegionRecord {
    CWideString name;       // the subfolder, or the code when the data lies in the code's folder
    CWideString code;       // the region code
    CWideString dataFolder; // root\code\[subfolder\]data\ .
    int32_t regionId = 0;   // from the product name of the data set's version file
};

class DataSetInfo {
public:
    // States of the grid data.
    static constexpr int32_t kGridNotFound = 0;
    static constexpr int32_t kGridFound = 1;
    static constexpr int32_t kGridInMainMemory = 2;
    static constexpr int32_t kGridNotSearched = 3;
    // States of the data format.
    static constexpr int32_t kDataUnread = 0;
    static constexpr int32_t kDataMatches = 1;
    static constexpr int32_t kDataDiffers = 2;

    // Results of the steps that write folders.
    static constexpr int kDirectoriesWritten = 0;
    static constexpr int kNothingWritten = 1;
    // Written, but a folder holds a byte the settings file cannot hold ("=", a quote, a line break): it
    // lasts this run only, and the store has logged its key.
    static constexpr int kDirectoriesNotSaved = 2;

    // Key indexes of version files.
    static constexpr int kProductName = 0;
    static constexpr int kDataVersion = 1;
    static constexpr int kDataFormat = 2;
    static constexpr int kGridData = 3;

    static constexpr int kRegionCount = 8;
    static constexpr const char* kRegionCodes[kRegionCount] = {"NA", "EU", "AF", "AS",
                                                               "OC", "SA", "ME", "SE"};
    static constexpr const char* kVersionFileName = "version.dat";
    // Paths the locator builds hold at most this many bytes, terminator included.
    static constexpr size_t kPathBytes = 260;

    // Sets the fields and runs Setup (false, false).
    DataSetInfo();
    ~DataSetInfo();
    DataSetInfo(const DataSetInfo&) = delete;
    DataSetInfo& operator=(const DataSetInfo&) = delete;

    // Finds the program folders, the info root and the grid data (each search once per process unless
    // forced), then tests the active data set's format against the setting "Version\Major". The data
    // state: kDataUnread when no grid data was found in a fresh object.
    int32_t Setup(bool relocateInfo, bool rescanGrid);

    // ---- steps of Setup ----
    // Confirms SkinDir, UIConfigDir and AudioDir, falling back to the program's own subfolders. False
    // when a fallback it wrote could not be saved.
    bool LocateProgramDirs();
    // Finds the folder whose "info" subfolder holds the road-name coder's files; writes the user folders.
    void LocateInfoRoot(bool force);
    // Finds the grid data and writes the data directories; the grid state.
    int32_t LocateGridData(bool force);
    // Writes the seven folders below the info root: kDirectoriesWritten, kNothingWritten (no store, or a
    // root too long for one of its folders: none is written) or kDirectoriesNotSaved.
    int SetUserDirectories(const char* root);
    // Writes the six data folders of root\code\[subfolder\], RootDir and RegionDir: kDirectoriesWritten,
    // kNothingWritten (no store, no or empty root or code, a path too long: none is written) or
    // kDirectoriesNotSaved.
    static int SetDataDirectories(const char* root, const char* code, const char* subfolder);
    // Marks in "InstalledRegions" which codes hold a data set below root; the first data set found
    // goes to codeOut and subfolderOut (at most size characters each). The number of data sets.
    int32_t ScanInstalledRegions(const char* root, char* codeOut, char* subfolderOut, size_t size);

    // ---- file tests ----
    // True when every name of the null-terminated list is a file (not a folder) in folder; false for
    // everything while "Davod\HideOnBoardData" is set.
    static bool HasDataFiles(const char* folder, const char* const* names);
    // The same for the folder of a Directories key; false when the key is empty.
    static bool DirectoryHasFiles(const char* key, const char* const* names);
    static bool HasInfoFiles(const char* folder);
    // "\" + the first mounted storage card (+ "\" with the flag), or empty without a card.
    static CWideString GetStorageCardDir(bool withSeparator);

    // With the flag the "mapstyles" folder of the global add-on folder, without it the confirmed skin
    // folder; an empty text when unknown. Valid until the next call or the object's end.
    const CWideString& GetStyleDir(bool fromAddons);
    // The product name, data version or data format of the active data set while its format matches;
    // empty otherwise.
    CNarrowString ActiveVersionField(int n) const;
    // The same through the Config module; empty without it.
    static CNarrowString GetActiveVersionField(int n);
    // Moves whenever what GetActiveVersionField answers may have changed (a version file read, an
    // object built or ended), so that a caller may keep what it derived from the fields while it stays.
    static uint32_t ActiveVersionStamp();

    // ---- version files ----
    // The value of key (a known key, possibly followed by other characters) of folder\fileName into
    // out (at most outSize - 1 bytes and a zero). The file is read once and cached; reload reads it
    // again. True when a value was delivered (an empty one for a key the file lacks).
    bool ReadVersionFile(const char* folder, const char* fileName, const char* key, char* out,
                         int32_t outSize, bool reload);
    uint32_t VersionCacheCount() const { return m_versionCache.Count(); }

    // ---- region list ----
    // Rescans the configured root (correcting "InstalledRegions") and lists its data sets again.
    void RebuildRegionList();
    // Appends one record per installed data set below root, in scan order.
    void BuildRegionList(OwnedPtrArray<RegionRecord>& list, const char* root);
    // Null when index is not below the count. The record stays the list's.
    const RegionRecord* GetRegion(uint32_t index) const { return m_regions.GetAt(index); }
    uint32_t RegionCount() const { return m_regions.Count(); }
    // The region number in the product name of the folder's version file ("X.a-b-42" gives 42), else 0.
    int32_t GetRegionIdOfDataDir(const CWideString& dataFolder);

    int32_t GridState() const { return m_gridState; }
    int32_t DataState() const { return m_dataState; }
    // The out-of-box first-run answer the Config module keeps here.
    bool FirstRunRead() const { return m_firstRunRead; }
    bool FirstRun() const { return m_firstRun; }
    void RememberFirstRun(bool value) {
        m_firstRun = value;
        m_firstRunRead = true;
    }

    // Makes the next Setup of any object search again, as in a new process (tests and tools).
    static void ResetSearchCounters();

private:
    VersionFileRecord* FindVersionRecord(const CWideString& folder, const CWideString& fileName,
                                         uint32_t* index) const;
    VersionFileRecord* LoadVersionRecord(const char* path, const CWideString& folder,
                                         const CWideString& fileName);
    void ReadActiveVersionFile();

    CWideString m_skinDir;
    CWideString m_styleDir;
    CWideString m_emptyText;
    OwnedPtrArray<RegionRecord> m_regions;
    bool m_firstRun = false;
    bool m_firstRunRead = false;
    int32_t m_gridState = kGridNotSearched;
    CWideString m_versionFields[3];
    int32_t m_dataState = kDataUnread;
    OwnedPtrArray<VersionFileRecord> m_versionCache;
};

// The value of key in folder's "version.dat" (no reload), empty when it cannot be read.
void Config_GetVersionField(CWideString& out, const CWideString& folder, const char* key);
// Makes another installed data set the active one: the data directories of RootDir\code\[subfolder\].
// 1 when written; 0 without the module or store, without a code, or with RootDir empty;
// DataSetInfo::kDirectoriesNotSaved (2) when a folder could not be saved and the switch lasts this run.
int Config_SetRegionDirectories(const char* code, const char* subfolder);
