// Feeds arbitrary bytes as messages from peers to the readers of the map requests and to the position
// log's two server callbacks, whole and cut at every length up to the fields they read: no read past
// the message, stop texts within their fields, and a period and file size always within their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/StopRecord.h"
#include "guidance/PositionLog.h"
#include "msg/MsgMapRequests.h"
#include "msg/MsgRecords.h"
#include "msg/TripMsg.h"
#include "platform/fs/DeviceFiles.h"

namespace {

PositionLog* Log() {
    static PositionLog* log = [] {
        std::string t = (std::filesystem::temp_directory_path() / "map-requests-fuzz-XXXXXX").string();
        const std::filesystem::path folder(mkdtemp(t.data()));
        platform::fs::SetDeviceRoot(folder.string());
        // The program's folder does not exist: no settings or log file is ever written.
        SetProgramFileName((folder.string() + "-program/absent/map-requests-fuzz").c_str());
        return new PositionLog();
    }();
    return log;
}

bool Terminated(const char* text, size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

// The longest cut that crosses every fixed field read.
constexpr size_t kCutLengths = 48;

void Feed(PositionLog* log, const uint8_t* data, size_t length) {
    uint8_t* message = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (message == nullptr) return;
    if (length) std::memcpy(message, data, length);
    StopRecord record;
    StopGridText grid;
    ZoomToStopMsg::Read(message, uint32_t(length), &record, &grid);
    if (!Terminated(grid.letters, sizeof grid.letters) || !Terminated(grid.northing, sizeof grid.northing) ||
        !Terminated(grid.easting, sizeof grid.easting))
        std::abort();
    int32_t command = 0, value1 = 0, value2 = 0;
    if (Msg_GetTripDetourInfo(message, uint32_t(length), &command, &value1, &value2) != 0) std::abort();
    PositionLog::OnAck(message, uint32_t(length));
    PositionLog::OnConfig(message, uint32_t(length));
    std::free(message);
    const int32_t secs = log->SecondsPerRecord();
    const int32_t recs = log->RecordsPerFile();
    if (secs < 1 || secs > PositionLog::kMaxSecsPerRec || recs < 1 || recs > PositionLog::kMaxRecsPerSend)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PositionLog* log = Log();
    for (size_t length = 0; length <= size && length <= kCutLengths; ++length)
        Feed(log, data, length);
    if (size > kCutLengths) Feed(log, data, size);
    return 0;
}
