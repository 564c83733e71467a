// Feeds arbitrary files through the recorded file reader of track playback and through the pacing of
// its records: records never exceed the room given nor the reader's buffer, every byte of the file
// comes out exactly once, and no record asks for a wait longer than six recorded seconds at the
// slowest factor tried.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dqorutil/ProgramDirectory.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsRecordedFileReader.h"
#include "gpsdata/GpsTrackPlayback.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr int32_t kMaxRoom = 256;

struct Scratch {
    std::filesystem::path folder;
    GPSData* store = nullptr;
};

Scratch& Setup() {
    static Scratch scratch = [] {
        Scratch s;
        std::string t = (std::filesystem::temp_directory_path() / "playback-fuzz-XXXXXX").string();
        s.folder = mkdtemp(t.data());
        platform::fs::SetDeviceRoot(s.folder.string());
        // The program's folder does not exist: no settings or log file is ever written.
        SetProgramFileName((s.folder.string() + "-program/absent/playback-fuzz").c_str());
        GPSData::Instance().AddRef();
        s.store = &GPSData::Instance();
        return s;
    }();
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch& scratch = Setup();
    FILE* file = std::fopen((scratch.folder / "track.gps").c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // The first byte chooses the room of the records, so that pieces of every length are tried.
    const int32_t room = size > 0 ? 2 + data[0] % (kMaxRoom - 1) : kMaxRoom;
    GpsRecordedFileReader reader(scratch.store);
    reader.SetFileName("\\track.gps");
    reader.OpenFile();
    GpsTrackPlayback pacing(scratch.store);
    size_t total = 0;
    uint8_t record[kMaxRoom + 1];
    while (reader.GetState()) {
        record[room] = 0xEE;
        int32_t length = room;
        reader.ReadRecord(record, length);
        if (length < 0 || length > room - 1 || record[room] != 0xEE) std::abort();
        total += size_t(length);
        if (total > size) std::abort();
        const uint32_t delay = pacing.DelayOfRecord(record, length);
        if (delay > uint32_t(GpsTrackPlayback::kMaxGapSeconds) * 1000) std::abort();
        for (double factor : {3.0, 1.0, 0.25})
            if (GpsTrackPlayback::PacedWaitMs(delay, factor) > uint32_t(delay / factor) + 1) std::abort();
    }
    if (total != size) std::abort();
    return 0;
}
