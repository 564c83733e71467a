// Test helpers for the region tables: lines of the four files written with the files' published
// printf layouts (so the readers and writers are checked against the format, not against themselves),
// a device folder holding them, and a capture of the lines the load skips.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>
#include <memory>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/shell/SpecialFolders.h"
#include "region/RegionTables.h"
#include "testsupport/TempDir.h"

namespace regiontest {

// The layout of a country.dat line.
inline std::string CountryLine(const char* name, const char* iso3, unsigned numeric, const char* shortCode,
                               int code, const char* eu, const char* region, char side, int present,
                               bool prefix, const char* iso2, char order, bool postcodeFirst) {
    char line[256];
    std::snprintf(line, sizeof line, "%-40s%-3s%5u  %-3s%3d  %-5s%2s  %c %d %s%2s %c        %s\r\n", name,
                  iso3, numeric, shortCode, code, eu, region, side, present, prefix ? "Y " : "N ", iso2,
                  order, postcodeFirst ? "P" : "C");
    return line;
}

inline std::string RegionLine(const char* name, const char* code, int number, int present, int current) {
    char line[128];
    std::snprintf(line, sizeof line, "%-16s%-4s%d %d %d\r\n", name, code, number, present, current);
    return line;
}

inline std::string StateLine(const char* name, const char* abbrev, int code, int country) {
    char line[128];
    std::snprintf(line, sizeof line, "%-28s%-4s%d %d\r\n", name, abbrev, code, country);
    return line;
}

// Two regions, five countries, six states; "CA" is California's and Cantal's abbreviation and Canada's
// alpha-2 code.
inline std::string SmallRegions() {
    return RegionLine("Europe", "EU", 3, 1, 0) + RegionLine("North America", "NA", 4, 1, 1);
}

inline std::string SmallCountries() {
    return CountryLine("Canada", "CAN", 124, "CDN", 37, "CDN", "NA", 'R', 1, true, "CA", ' ', false) +
           CountryLine("France", "FRA", 250, "F", 76, "F", "EU", 'R', 1, true, "FR", ' ', true) +
           CountryLine("Germany", "DEU", 276, "D", 80, "D", "EU", 'R', 1, false, "DE", 'A', true) +
           CountryLine("United Kingdom", "GBR", 826, "GB", 212, "UK", "EU", 'L', 1, true, "GB", ' ', false) +
           CountryLine("United States", "USA", 840, "USA", 224, "USA", "NA", 'R', 1, true, "US", ' ', false);
}

inline std::string SmallStates() {
    return StateLine("California", "CA", 5, 224) + StateLine("Texas", "TX", 44, 224) +
           StateLine("Ontario", "ON", 61, 37) + StateLine("Quebec", "QC", 62, 37) +
           StateLine("Bayern", "BY", 100, 80) + StateLine("Cantal", "CA", 120, 76);
}

inline std::vector<std::string>& SkippedLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void CaptureSkipped(const char* text) {
    SkippedLines().push_back(text);
}

// The device root is the test's folder; the region files lie in its folder "grid".
class RegionFolder {
public:
    static constexpr const char* kGridDirectory = "\\grid\\";

    RegionFolder() {
        DQorUtil::Instance().AddRef();
        platform::fs::SetDeviceRoot(m_dir.Path());
        SkippedLines().clear();
        region::RegionTables::SetLogSink(CaptureSkipped);
    }
    ~RegionFolder() {
        region::RegionTables::SetLogSink(nullptr);
        platform::fs::SetDeviceRoot("");
    }
    RegionFolder(const RegionFolder&) = delete;
    RegionFolder& operator=(const RegionFolder&) = delete;

    void Put(const std::string& file, const std::string& text) const { m_dir.Write("grid/" + file, text); }
    std::string Read(const std::string& file) const { return m_dir.Read("grid/" + file); }
    const testsupport::TempDir& Dir() const { return m_dir; }

    void PutSmallWorld() const {
        Put(region::kRegionFile, SmallRegions());
        Put(region::kCountryFile, SmallCountries());
        Put(region::kJurisdictionFile, SmallStates());
    }

    // The grid folder, country abbreviations in their alpha-2 form.
    static region::RegionSettings Settings() {
        region::RegionSettings settings;
        std::snprintf(settings.gridDirectory, sizeof settings.gridDirectory, "%s", kGridDirectory);
        settings.abbrevForm = region::kFormIso2;
        settings.otaDataRegion = region::kRegionNorthAmerica;
        return settings;
    }

private:
    testsupport::TempDir m_dir;
};

// A region folder with a settings store of its own installed as the program's store: the grid
// directory is "\grid\", the info directory "\info\". The program lives in the host folder
// "program/navigator", mounted as "\Program Files\navigator", where the store keeps its files.
class StoreFolder : public RegionFolder {
public:
    StoreFolder() {
        platform::SetProgramFilesFolder("\\Program Files");
        std::filesystem::create_directories(Dir().File("program/navigator"));
        SetProgramFileName(Dir().File("program/navigator/trovela").c_str());
        ConfigDefaults::RegisterAll(m_defaults);
        char directory[512];
        GetProgramDirectory(nullptr, directory, sizeof directory);
        m_store = std::make_unique<ConfigStore>(&m_defaults, directory);
        SetConfigStoreInstance(m_store.get());
        SetDirectory("LRGridDir", "\\grid");
        SetDirectory("LRInfoDir", "\\info");
    }
    ~StoreFolder() {
        SetConfigStoreInstance(nullptr);
        m_store.reset();
        ConfigDefaults::DestroyAll(m_defaults);
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
    }

    ConfigStore* Store() { return m_store.get(); }
    void SetDirectory(const char* key, const char* path) {
        CWideString folder;
        folder.AssignNarrow(path);
        m_store->SetUserDirectory(key, folder);
    }
    void PutInfo(const std::string& file, const std::string& text) const {
        Dir().Write("info/" + file, text);
    }

private:
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

} // namespace regiontest
