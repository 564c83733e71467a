// Test helpers for the installed data set: a clock whose sleeps pass at once (and may change the
// device meanwhile, as a card mounting late does), and a temporary device with a settings store.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "config/ConfigStore.h"
#include "platform/kernel/Clock.h"
#include "testsupport/TempDir.h"

namespace configtest {

class SteppingClock final : public platform::Clock {
public:
    SteppingClock() { platform::SetClock(this); }
    ~SteppingClock() override { platform::SetClock(nullptr); }

    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override {
        m_now += ms;
        m_slept += ms;
        if (m_onSleep) m_onSleep();
    }

    uint32_t SleptMs() const { return m_slept; }
    // Runs at every sleep, after the time has moved.
    void OnSleep(std::function<void()> action) { m_onSleep = std::move(action); }

private:
    uint32_t m_now = 1000;
    uint32_t m_slept = 0;
    std::function<void()> m_onSleep;
};

// The Config module's last release lets the utility module go too, which would leave the tests that
// follow in the same process without a file system. This reference keeps it up (or brings a shut-down
// one back) for the rest of the process.
void KeepUtilityModule();

// The device root is the test's folder, and so is the program's folder: the layer files, "trovela" and
// the card folders all lie at the top. The card "Storage Card" counts as mounted once its folder exists.
class DeviceTree {
public:
    static constexpr const char* kCard = "Storage Card";

    DeviceTree();
    ~DeviceTree();

    const testsupport::TempDir& Dir() const { return m_dir; }
    // Writes the two grid files into the folder (a path below the root, '/' separated).
    void PutGrid(const std::string& folder) const;
    void PutInfo(const std::string& root) const;
    void Put(const std::string& name, const std::string& bytes) const { m_dir.Write(name, bytes); }
    void Remove(const std::string& name) const;

    // A store of the device's own, installed as the process's store.
    void StartStore();
    void StopStore();
    ConfigStore* Store() { return m_store.get(); }
    // A Directories key as stored (no separator added), "" when empty.
    std::string Directory(const char* key);

private:
    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

} // namespace configtest
