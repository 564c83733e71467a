// Writes a few log records in several categories and levels through the program's log manager, so
// that the resulting .log files can be looked at. Usage: logdemo [folder]; without a folder a new one
// is made under the temporary directory. The folder is printed first, the files written last.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"

namespace {

constexpr char kFolderTemplate[] = "/tmp/trovela-logdemo-XXXXXX";
// The demo runs as a program installed in the chosen folder: the log files go to the program's folder.
constexpr char kProgramFile[] = "logdemo";
constexpr mode_t kFolderMode = 0755;

std::string ChooseFolder(int argc, char** argv) {
    if (argc > 1) {
        mkdir(argv[1], kFolderMode);
        return argv[1];
    }
    char folder[sizeof(kFolderTemplate)];
    std::snprintf(folder, sizeof(folder), "%s", kFolderTemplate);
    return mkdtemp(folder) ? folder : "";
}

void WriteRecords() {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr) return;
    int32_t route = log->GetCategory("route");
    int32_t web = log->GetCategory("WebService");
    log->GetCategory("WebService"); // a second client of the same service shares the file
    LogPrintf(CLogMgr::kCategoryStartup, kLogStatus, __FILE__, __LINE__, "logdemo started");
    LogPrintf(CLogMgr::kCategoryUi, kLogInfo, __FILE__, __LINE__, "main menu shown, %d items", 6);
    LogPrintf(route, kLogBrief, __FILE__, __LINE__, "route from %s to %s", "Harbour St 4", "Airport");
    LogPrintf(route, kLogWarning, __FILE__, __LINE__, "ferry on route, %d min wait", 25);
    LogPrintf(web, kLogInfo, __FILE__, __LINE__, "weather request for %.4f,%.4f", 51.5074, -0.1278);
    LogPrintf(web, kLogError, __FILE__, __LINE__, "fuel prices: no answer after %d s", 30);
    LogPrintf(CLogMgr::kCategoryMemory, kLogWarning, __FILE__, __LINE__, "cache trimmed to %u KB", 2048u);
    LogPrintf(CLogMgr::kCategoryGeneral, kLogInfo, __FILE__, __LINE__, "only in all.log");
    LogPrintf(CLogMgr::kCategoryStartup, kLogStatus, __FILE__, __LINE__, "logdemo done");
}

void ListLogs(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0) continue;
        struct stat st;
        if (stat((folder + "/" + name).c_str(), &st) == 0)
            std::printf("  %-16s %6lld bytes\n", name.c_str(), static_cast<long long>(st.st_size));
    }
    closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
    std::string folder = ChooseFolder(argc, argv);
    if (folder.empty()) {
        std::fprintf(stderr, "logdemo: cannot make a folder for the logs\n");
        return 1;
    }
    std::printf("Writing logs into %s\n", folder.c_str());
    // Before the utility module starts: its log files take their folder when they are made.
    SetProgramFileName((folder + "/" + kProgramFile).c_str());

    DQorUtil& util = DQorUtil::Instance();
    util.AddRef();
    WriteRecords();
    // The last reference shuts the module down: the writer ends and the files are closed.
    util.Release();

    std::printf("Written:\n");
    ListLogs(folder);
    std::printf("Every record is in all.log; each category's records also in its own file.\n");
    return 0;
}
