// The program's utility module run afresh for one test, with its log files in the test's folder, and
// the record lines read back once the module has shut down (its log writer has then written and
// closed every file). For tests of code that logs through the module's log manager.
//
// Header only: it uses the utility library, which the tests that include it link, while testsupport
// itself stands on the platform layer alone.
#pragma once

#include <string>
#include <vector>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace testsupport {

struct LogLine {
    std::string category;
    std::string level;
    std::string message;
};

class ModuleLog {
public:
    // The folder becomes the device root and the program's folder, so "<name>.log" lands in the folder
    // itself.
    explicit ModuleLog(const TempDir& folder) : m_folder(folder) {
        // A module already up logs into the files of its earlier set-up: it is shut down first.
        ReleaseKeptUtilityModule();
        platform::fs::SetDeviceRoot(folder.Path());
        SetProgramFileName(folder.File(kProgramFile).c_str());
        DQorUtil::Instance().AddRef();
    }

    // Leaves the module up for later tests of the same process, with its ordinary folders.
    ~ModuleLog() {
        ShutDown();
        SetProgramFileName(nullptr);
        platform::fs::SetDeviceRoot("");
        KeepUtilityModuleUp();
    }

    ModuleLog(const ModuleLog&) = delete;
    ModuleLog& operator=(const ModuleLog&) = delete;

    // Shuts the module down (once) and answers the record lines of "<name>.log".
    std::vector<LogLine> Lines(const std::string& name) {
        ShutDown();
        std::vector<LogLine> lines;
        const std::string text = m_folder.Read(name + ".log");
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            LogLine line;
            if (Parse(text.substr(at, end - at), &line)) lines.push_back(line);
            at = end + 2;
        }
        return lines;
    }

private:
    static constexpr const char* kProgramFile = "trovela";
    // Columns of a record line: date, tick and difference, then the bracketed category and the angled
    // level in fields of 13 characters, then the quoted message.
    static constexpr size_t kCategoryColumn = 47;
    static constexpr size_t kLevelColumn = 61;
    static constexpr size_t kMessageColumn = 75;

    void ShutDown() {
        if (m_shutDown) return;
        m_shutDown = true;
        DQorUtil::Instance().Release();
    }

    static bool Parse(const std::string& text, LogLine* line) {
        if (text.size() <= kMessageColumn || text[kCategoryColumn] != '[' || text[kLevelColumn] != '<' ||
            text[kMessageColumn] != '"')
            return false;
        size_t categoryEnd = text.find(']', kCategoryColumn);
        size_t levelEnd = text.find('>', kLevelColumn);
        size_t messageEnd = text.rfind("\" (@ ");
        if (messageEnd == std::string::npos || messageEnd <= kMessageColumn) messageEnd = text.rfind('"');
        if (categoryEnd == std::string::npos || levelEnd == std::string::npos || messageEnd <= kMessageColumn)
            return false;
        line->category = text.substr(kCategoryColumn + 1, categoryEnd - kCategoryColumn - 1);
        line->level = text.substr(kLevelColumn + 1, levelEnd - kLevelColumn - 1);
        line->message = text.substr(kMessageColumn + 1, messageEnd - kMessageColumn - 1);
        return true;
    }

    const TempDir& m_folder;
    bool m_shutDown = false;
};

} // namespace testsupport
