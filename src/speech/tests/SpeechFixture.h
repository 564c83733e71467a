// What the speech tests share: recording players made by the module's factories, which can hold the
// speech thread inside a call until the test lets go, and the program's Speech module started on a
// device in a temporary folder with settings of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/SharedFlags.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace speechtest {

// One call a player received, in the order the speech thread made them.
struct Call {
    int32_t player;
    std::string what;
    int32_t msgClass;
    std::u16string text;
    int32_t promptId;
    int32_t param1;
    // Whether the program-wide sounding flag and the player's own were set during the call.
    bool sounding = false;
};

// The calls of every recording player, and the hold that keeps the speech thread inside one.
class Recorder {
public:
    void Add(const Call& call) {
        std::unique_lock<std::mutex> lock(m_lock);
        const size_t index = m_calls.size();
        m_calls.push_back(call);
        m_changed.notify_all();
        if (index == m_heldAt) m_changed.wait(lock, [&] { return !m_holding; });
    }
    // The next call waits inside the player until Release.
    void Hold() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = true;
        m_heldAt = m_calls.size();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_holding = false;
        m_changed.notify_all();
    }
    // Waits (generously) until n calls have been made.
    bool WaitForCalls(size_t n) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_calls.size() >= n; });
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
        m_holding = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    bool m_holding = false;
    size_t m_heldAt = 0;
};

inline Recorder& Calls() {
    static Recorder recorder;
    return recorder;
}

// Whether the vibration player reports a device.
inline bool& VibrationAvailable() {
    static bool available = true;
    return available;
}

class RecordingPlayer final : public SpeechPlayer {
public:
    explicit RecordingPlayer(int32_t id) : SpeechPlayer(id) {}

    int Speak(const Utterance& u) override {
        Calls().Add({Id(), "Speak", u.msgClass, Text(u.text), u.promptId, u.param1});
        return 1;
    }
    int PlayPrompt(const Utterance& u) override {
        Calls().Add({Id(), "PlayPrompt", u.msgClass, Text(u.text), u.promptId, u.param1});
        return 1;
    }
    int PlayFile(const char16_t* directory, const char16_t* name, int32_t mode) override {
        Calls().Add({Id(), "PlayFile", mode, std::u16string(directory) + name, 0, 0,
                     IsSpeechSounding() && playing.load()});
        return 1;
    }
    int IsAvailable(int32_t id) override { return id == kPlayerVibration && VibrationAvailable() ? 1 : 0; }

private:
    static std::u16string Text(const CWideString& text) {
        return std::u16string(text.GetBuffer(), text.GetLength());
    }
};

template <int32_t Id> SpeechPlayer* MakeRecordingPlayer() {
    return HeapNew<RecordingPlayer>(Id);
}

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calls().Clear();
        VibrationAvailable() = true;
        Speech::SetPlayerFactory(kPlayerWav, &MakeRecordingPlayer<kPlayerWav>);
        Speech::SetPlayerFactory(kPlayerOgg, &MakeRecordingPlayer<kPlayerOgg>);
        Speech::SetPlayerFactory(kPlayerTts, &MakeRecordingPlayer<kPlayerTts>);
        Speech::SetPlayerFactory(kPlayerVibration, &MakeRecordingPlayer<kPlayerVibration>);
    }

    void TearDown() override {
        Calls().Release();
        Stop();
        for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerTts, kPlayerVibration})
            Speech::SetPlayerFactory(id, nullptr);
        m_log.reset();
    }

    // Replaces the user settings; read at the next Start.
    void WriteSettings(const std::string& cfg) { m_dir.Write("user.cfg", cfg); }

    // Starts the module (its first accessor call runs Init) with the OGG player active. beforeInit
    // runs once the utility module and the settings are up, just before.
    SpeechMgr* Start(const std::function<void()>& beforeInit = {}) {
        if (!m_log) m_log = std::make_unique<testsupport::ModuleLog>(m_dir);
        ConfigDefaults::RegisterAll(m_defaults);
        char directory[1024];
        GetProgramDirectory(nullptr, directory, sizeof directory);
        m_store = std::make_unique<ConfigStore>(&m_defaults, directory);
        m_store->SetAutoSave(false);
        SetConfigStoreInstance(m_store.get());
        if (beforeInit) beforeInit();
        Speech::Instance().AddRef();
        m_started = true;
        SpeechMgr* manager = GetSpeechMgr();
        Speech::Instance().SelectPlayer(kPlayerOgg);
        return manager;
    }

    void Stop() {
        if (m_started) {
            m_started = false;
            Speech::Instance().Release();
        }
        if (m_store) {
            SetConfigStoreInstance(nullptr);
            m_store.reset();
            ConfigDefaults::DestroyAll(m_defaults);
        }
    }

    // Stops everything and answers the records of the module's log file ("all": every category's).
    std::vector<testsupport::LogLine> SpeechLog(const std::string& category = "Speech") {
        Stop();
        return m_log->Lines(category);
    }

    // Holds the speech thread inside the active player with a first utterance of its own.
    void HoldThread(SpeechMgr* manager) {
        Calls().Hold();
        Utterance first;
        first.text.Assign(u"held");
        manager->Say(first);
        ASSERT_TRUE(Calls().WaitForCalls(1));
    }

    // Lets the thread go and waits until it has made n calls in all.
    std::vector<Call> ReleaseAndWait(size_t n) {
        Calls().Release();
        EXPECT_TRUE(Calls().WaitForCalls(n));
        return Calls().Calls();
    }

    static Utterance Said(int32_t msgClass, const char16_t* text, int32_t param1 = -1) {
        Utterance u;
        u.msgClass = msgClass;
        u.text.Assign(text);
        u.param1 = param1;
        return u;
    }

    testsupport::TempDir m_dir;

private:
    std::unique_ptr<testsupport::ModuleLog> m_log;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
    bool m_started = false;
};

} // namespace speechtest
