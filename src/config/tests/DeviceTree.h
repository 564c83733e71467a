// Test helpers for the installed data set: a clock whose sleeps pass at once (and may change the
// device meanwhile, as a card mounting late does), and a temporary device with a settings store.
#pragma once

#include <atomic>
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

    uint32_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override {
        m_now += ms;
        m_slept += ms;
        if (m_onSleep) m_onSleep();
    }

    uint32_t SleptMs() const { return m_slept.load(); }
    // Runs at every sleep, after the time has moved.
    void OnSleep(std::function<void()> action) { m_onSleep = std::move(action); }

private:
    // The log writer of a running utility module reads the time from its own thread.
    std::atomic<uint32_t> m_now{1000};
    std::atomic<uint32_t> m_slept{0};
    std::function<void()> m_onSleep;
};

// The device root is the test's folder: "trovela" and the card folders lie at its top. The program lives
// in a host folder of its own, "navigator", which the device mounts as "\Program Files\navigator"; the
// store's layer files are there. The card "Storage Card" counts as mounted once its folder exists.
class DeviceTree {
public:
    static constexpr const char* kCard = "Storage Card";
    static constexpr const char* kProgramFolder = "\\Program Files\\navigator";

    DeviceTree();
    ~DeviceTree();

    const testsupport::TempDir& Dir() const { return m_dir; }
    // Writes the two grid files into the folder (a path below the root, '/' separated).
    void PutGrid(const std::string& folder) const;
    void PutInfo(const std::string& root) const;
    void Put(const std::string& name, const std::string& bytes) const { m_dir.Write(name, bytes); }
    // The program's own folder on the host.
    const testsupport::TempDir& Program() const { return m_program; }
    void PutProgram(const std::string& name, const std::string& bytes) const {
        m_program.Write(kProgramName + ("/" + name), bytes);
    }
    std::string ReadProgram(const std::string& name) const {
        return m_program.Read(kProgramName + ("/" + name));
    }
    void Remove(const std::string& name) const;
    void RemoveProgram(const std::string& name) const;

    // A store of the device's own, installed as the process's store.
    void StartStore();
    void StopStore();
    ConfigStore* Store() { return m_store.get(); }
    // A Directories key as stored (no separator added), "" when empty.
    std::string Directory(const char* key);

private:
    static constexpr const char* kProgramName = "navigator";

    testsupport::TempDir m_dir;
    testsupport::TempDir m_program;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

} // namespace configtest
