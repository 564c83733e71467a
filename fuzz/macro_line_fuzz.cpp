// Feeds any bytes, split at line feeds, to the input player's commands with a host that records what
// is posted, on a clock whose waits return at once: every posted point stays within the window's pointer
// range, the stack of open scripts within its bound, and every wait is finite arithmetic. No file system:
// "#run" opens nothing.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/MacroThread.h"
#include "dqorutil/FileFunctions.h"
#include "platform/kernel/Clock.h"

namespace {

// Scripts beyond this many lines add nothing the first ones do not reach.
constexpr size_t kMaxLines = 256;

class InstantClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override { m_now.fetch_add(ms); }
    uint32_t WaitMs(platform::WaitObject* object, uint32_t ms) override {
        if (platform::WaitForSingleObject(object, 0) == platform::kWaitObject0) return platform::kWaitObject0;
        if (ms != platform::kInfinite) m_now.fetch_add(ms);
        return platform::kWaitTimeout;
    }

private:
    std::atomic<uint32_t> m_now{1000};
};

class CountingHost final : public MacroHost {
public:
    void PostPlayed(int32_t code, int32_t, AppPoint point) override {
        if (code < AppCode::kFirstInput || code > AppCode::kLastInput) std::abort();
        if (point.x < MacroThread::kPointMin || point.x > MacroThread::kPointMax) std::abort();
        if (point.y < MacroThread::kPointMin || point.y > MacroThread::kPointMax) std::abort();
        ++posted;
    }
    bool DuplicateWaiting(const AppEvent&) override { return false; }
    int32_t ScaleX(int32_t length) override { return length; }
    int32_t ScaleY(int32_t length) override { return length; }
    bool ShowWidget(const CWideString& name, AppPoint* at, platform::KernelEvent*) override {
        if (name.GetLength() == 0) std::abort();
        // Every other name is shown, far out.
        if (name.GetLength() % 2 == 0) return false;
        *at = AppPoint{INT32_MIN, INT32_MAX};
        return true;
    }
    uint64_t posted = 0;
};

CFileSystem* NoFileSystem() {
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static InstantClock clock;
    static bool ready = [] {
        platform::SetClock(&clock);
        File_SetFileSystemSource(&NoFileSystem);
        return true;
    }();
    (void)ready;
    CountingHost host;
    CWideString name;
    name.AssignNarrow("fuzz.log");
    MacroThread player(host, name, false);
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (size_t lines = 0; at <= text.size() && lines < kMaxLines; ++lines) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        player.ExecuteLine(text.substr(at, end - at).c_str());
        if (player.OpenFiles() > MacroThread::kMaxOpenFiles) std::abort();
        at = end + 1;
    }
    if (host.posted != player.Posted()) std::abort();
    return 0;
}
