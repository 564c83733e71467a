// What the language tests share: text files in the program's own format written by the test, a
// device in a temporary folder with a settings store of its own, the process locale, and the
// program's Language module started and stopped on it.
//
// The folder is the device root and the program's folder at once: the speech folder's texts lie in
// "trovela/speech/language/", the program's own (RuntimeDir) files and "user.cfg" at its top.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/ProgramDirectory.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "testsupport/ModuleLog.h"
#include "testsupport/TempDir.h"

namespace languagetest {

constexpr const char* kSpeechLanguageFolder = "trovela/speech/language/";

// UTF-16LE with the byte-order mark (or without it when asked).
inline std::string Utf16File(const std::u16string& text, bool mark = true) {
    std::string bytes;
    if (mark) bytes += "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

inline std::u16string Text(const char16_t* text) {
    return text ? std::u16string(text) : std::u16string();
}

// Counts the language events and, at each reload, what "Cancel" translates to by then.
class LanguageEvents final : public CEventListener {
public:
    LanguageEvents() : CEventListener(kIds, 2) { Subscribe(); }
    ~LanguageEvents() override { Unsubscribe(); }

    int32_t OnEvent(uint32_t id, CEventPayload*) override {
        if (id == kEventLanguageReloaded) {
            ++reloaded;
            char16_t text[64];
            if (Language* language = GetLanguage()) language->Translate("Cancel", text, 64, 0);
            cancelAtReload = text;
            order += 'R';
        } else {
            ++saved;
            order += 'S';
        }
        return 0;
    }

    std::atomic<int> reloaded{0};
    std::atomic<int> saved{0};
    std::u16string cancelAtReload;
    std::string order;

private:
    static constexpr uint32_t kIds[2] = {kEventLanguageReloaded, kEventLanguageSaved};
};

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { UseLocale("fr_FR.UTF-8", "fr_FR.UTF-8"); }

    void TearDown() override {
        StopLanguage();
        StopStore();
        m_log.reset();
        for (const Saved& saved : m_saved) {
            if (saved.set)
                setenv(saved.name.c_str(), saved.value.c_str(), 1);
            else
                unsetenv(saved.name.c_str());
        }
    }

    // The process locale; only before the first Start, while the test runs no thread of its own.
    void UseLocale(const char* messages, const char* formats) {
        Put("LC_ALL", nullptr);
        Put("LANG", nullptr);
        Put("LC_MESSAGES", messages);
        Put("LC_NUMERIC", formats);
    }

    void WriteText(const std::string& name, const std::u16string& text, bool mark = true) {
        m_dir.Write(kSpeechLanguageFolder + name, Utf16File(text, mark));
    }
    void WriteProgramFile(const std::string& name, const std::u16string& text) {
        m_dir.Write(name, Utf16File(text));
    }
    void RemoveText(const std::string& name) {
        std::remove(m_dir.File(kSpeechLanguageFolder + name).c_str());
    }
    // Replaces the user settings; they are read at the next Start.
    void WriteSettings(const std::string& cfg) { m_dir.Write("user.cfg", cfg); }

    // Brings the utility module up on the folder (once), makes a settings store that reads the files
    // afresh, and starts the Language module: its first accessor call runs the start-up.
    Language* Start() {
        if (!m_log) m_log = std::make_unique<testsupport::ModuleLog>(m_dir);
        StartStore();
        LanguageModule::Instance().AddRef();
        m_started = true;
        return GetLanguage();
    }
    void StopLanguage() {
        if (!m_started) return;
        m_started = false;
        LanguageModule::Instance().Release();
    }
    void Restart() {
        StopLanguage();
        StopStore();
        Start();
    }
    // Stops everything and answers the records of the language log.
    std::vector<testsupport::LogLine> LanguageLog() {
        StopLanguage();
        StopStore();
        return m_log->Lines("language");
    }
    ConfigStore* Store() { return m_store.get(); }

    static std::u16string Translated(const char* key, int* found = nullptr, uint32_t flags = 0) {
        char16_t text[256];
        int result = GetLanguage()->Translate(key, text, 256, flags);
        if (found) *found = result;
        return text;
    }

    testsupport::TempDir m_dir;

private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };

    void Put(const char* name, const char* value) {
        bool known = false;
        for (const Saved& saved : m_saved)
            known = known || saved.name == name;
        if (!known) {
            const char* old = std::getenv(name);
            m_saved.push_back({name, old != nullptr, old ? old : ""});
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    void StartStore() {
        if (m_store) return;
        ConfigDefaults::RegisterAll(m_defaults);
        char directory[1024];
        GetProgramDirectory(nullptr, directory, sizeof directory);
        m_store = std::make_unique<ConfigStore>(&m_defaults, directory);
        SetConfigStoreInstance(m_store.get());
    }
    void StopStore() {
        if (!m_store) return;
        SetConfigStoreInstance(nullptr);
        m_store.reset();
        ConfigDefaults::DestroyAll(m_defaults);
    }

    std::vector<Saved> m_saved;
    std::unique_ptr<testsupport::ModuleLog> m_log;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
    bool m_started = false;
};

} // namespace languagetest
