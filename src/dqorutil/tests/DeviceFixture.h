// A device root in a fresh temporary folder and a file-system object for the file functions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dqorutil/CFileSystem.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/FileFunctions.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"

inline CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path());
        File_SetFileSystemSource(&Source);
    }
    void TearDown() override {
        File_SetFileSystemSource(nullptr);
        platform::fs::SetDeviceRoot("");
    }
    static CFileSystem* Source() {
        static CFileSystem fs;
        return &fs;
    }
    bool HostExists(const std::string& rel) const { return std::filesystem::exists(m_dir.File(rel)); }
    void MakeDirs(const std::string& rel) const { std::filesystem::create_directories(m_dir.File(rel)); }
    CFileSystem& Fs() { return *Source(); }

    testsupport::TempDir m_dir;
};
