// What the font manager's tests stand on: a settings store over a temporary device whose skin folder
// holds links to the DejaVu fonts of the system (fonts-dejavu-core) under the names the font search
// looks for, and a message-box handler that records instead of showing.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "dqorutil/MessageBoxHandler.h"
#include "grfxengine/tests/SurfaceMgrTestRig.h"

namespace fonttest {

inline const std::string kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

struct RecordingMessageBox final : MessageBoxHandler {
    RecordingMessageBox() { SetMessageBoxHandler(this); }
    ~RecordingMessageBox() override { SetMessageBoxHandler(nullptr); }
    int Show(const char16_t* text, const char* title, uint32_t type) override {
        std::string narrow;
        for (const char16_t* p = text; p && *p; ++p) narrow += char(*p);
        shown.push_back({narrow, title ? title : "", type});
        return kAnswerOk;
    }
    void PostQuit(int) override { ++quits; }

    struct Message {
        std::string text, title;
        uint32_t type;
    };
    std::vector<Message> shown;
    int quits = 0;
};

// The skin folder is "<root>/skin"; Link makes "<skin>/<name>" point at a DejaVu file.
class FontDevice {
public:
    FontDevice() { Config_SetUserString("Directories", "SkinDir", "/skin/"); }
    void Link(const std::string& name, const std::string& dejavu) const { LinkAt("skin/" + name, dejavu); }
    // Any path below the device root ('/' separated).
    void LinkAt(const std::string& path, const std::string& dejavu) const {
        const std::string target = kDejaVuDir + dejavu;
        m_settings.Dir().Write(path + ".keep", "");
        std::remove(m_settings.Dir().File(path + ".keep").c_str());
        ASSERT_EQ(symlink(target.c_str(), m_settings.Dir().File(path).c_str()), 0) << path;
    }
    // The usual pair: regular and bold.
    void LinkStandardFonts() const {
        Link("trovela.cia", "DejaVuSans.ttf");
        Link("trovela bold.cia", "DejaVuSans-Bold.ttf");
    }
    void Put(const std::string& name, const std::string& bytes) const { m_settings.Dir().Write(name, bytes); }
    std::string HostPath(const std::string& name) const { return m_settings.Dir().File(name); }

private:
    mgrtest::SettingsDevice m_settings;
};

} // namespace fonttest
