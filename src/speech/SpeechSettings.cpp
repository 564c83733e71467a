#include "speech/SpeechSettings.h"

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"

namespace {

constexpr const char* kSpeechSection = "Speech";
constexpr const char* kVoiceNameKey = "VoiceName";
constexpr const char* kVoiceTypeKey = "VoiceType";
constexpr const char* kUserSettingsSection = "User Settings";
constexpr const char* kMapSleepTtsKey = "MapSleepTTS";
constexpr const char* kApplicationSection = "Application";
constexpr const char* kFirstRunKey = "HomeScreenUseFirstRun";
constexpr int32_t kLocaleChars = 64;

int32_t ReadInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

CWideString ReadDirectory(const char* name) {
    CWideString directory;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(name, directory, true);
    return directory;
}

// The current language's locale, with the fall-back to the first row.
CWideString CurrentLocale() {
    Language* language = GetLanguage();
    char16_t locale[kLocaleChars] = {};
    GetLanguageLocale(language != nullptr ? language->CurrentLanguageId() : 0, locale, kLocaleChars, true);
    CWideString text;
    text.Assign(locale);
    return text;
}

bool EndsWithSeparator(const CWideString& path) {
    const uint32_t n = path.GetLength();
    return n > 0 && (path.GetBuffer()[n - 1] == u'\\' || path.GetBuffer()[n - 1] == u'/');
}

// The directory without its trailing separator.
CWideString WithoutSeparator(const CWideString& directory) {
    if (!EndsWithSeparator(directory)) return directory;
    return directory.Mid(0, int32_t(directory.GetLength()) - 1);
}

} // namespace

SpeechSettings::SpeechSettings() {
    Load();
}

SpeechSettings::~SpeechSettings() {
    HeapDelete(m_promptPack);
}

void SpeechSettings::Load() {
    {
        CLockGuard guard(m_lock);
        m_speechDir = ReadDirectory("SpeechDir");
    }
    if (ReadInt(kApplicationSection, kFirstRunKey) != 0) {
        ScanVoices();
        MatchTtsVoices();
    }
    CWideString name;
    if (ConfigStore* store = GetConfigStore()) {
        char text[kMaxVoiceNameBytes + 1];
        store->GetString(kSpeechSection, kVoiceNameKey, text, sizeof text);
        name.AssignNarrow(text);
    }
    SelectVoice(name, ReadInt(kSpeechSection, kVoiceTypeKey));
    CLockGuard guard(m_lock);
    MakeVoiceDirLocked(false);
    m_audioDir = ReadDirectory("AudioDir");
}

void SpeechSettings::MakeVoiceDirLocked(bool withName) {
    m_voiceDir = m_speechDir;
    const CWideString locale = CurrentLocale();
    if (locale.IsEmpty()) return;
    m_voiceDir.Append(locale);
    m_voiceDir.Append(u"\\");
    if (withName || !m_voiceName.IsEmpty()) {
        m_voiceDir.Append(m_voiceName);
        if (!m_voiceName.IsEmpty()) m_voiceDir.Append(u"\\");
    }
}

void SpeechSettings::SelectVoice(const CWideString& name, int32_t type) {
    {
        CLockGuard guard(m_lock);
        m_voiceName = name;
    }
    CNarrowString* narrow = name.GetNarrow();
    Config_SetUserString(kSpeechSection, kVoiceNameKey, narrow != nullptr ? narrow->GetBuffer() : "");
    if (type == kVoiceByName) type = GetVoiceFormat(name);

    if (type == kVoiceWav || type == kVoiceOgg) {
        // A recorded voice takes no time from the map while it speaks.
        DQorUtil::Instance().SetMapPauseWhileSpeaking(0);
        Speech::Instance().SelectPlayer(type == kVoiceWav ? kPlayerWav : kPlayerOgg);
        CLockGuard guard(m_lock);
        MakeVoiceDirLocked(true);
        CWideString base = m_voiceDir;
        base.Append(name);
        CWideString data = base;
        data.Append(PromptPack::kDataExtension);
        CFileSystem* fs = GetFileSystem();
        if (fs != nullptr && fs->IsFile(data.GetBuffer())) {
            m_promptPackFound = true;
            HeapDelete(m_promptPack);
            m_promptPack = HeapNew<PromptPack>();
            if (m_promptPack != nullptr) m_promptPack->Open(base, false);
        }
    } else if (type == kVoiceTts) {
        DQorUtil::Instance().SetMapPauseWhileSpeaking(ReadInt(kUserSettingsSection, kMapSleepTtsKey));
        CNarrowString* voice = name.GetNarrow();
        Speech::Instance().SetTtsVoice(voice != nullptr ? voice->GetBuffer() : "");
    }
    Config_SetUserInt(kSpeechSection, kVoiceTypeKey, type);
}

int32_t SpeechSettings::GetVoiceFormat(const CWideString&) {
    return ReadInt(kSpeechSection, kVoiceTypeKey);
}

CWideString SpeechSettings::GetWelcomePath(int32_t) const {
    return CWideString();
}

void SpeechSettings::ScanVoices() {}

void SpeechSettings::MatchTtsVoices() {}

CWideString SpeechSettings::SpeechDir() const {
    CLockGuard guard(m_lock);
    return m_speechDir;
}

CWideString SpeechSettings::AudioDir() const {
    CLockGuard guard(m_lock);
    return m_audioDir;
}

CWideString SpeechSettings::VoiceDir() const {
    CLockGuard guard(m_lock);
    return m_voiceDir;
}

CWideString SpeechSettings::VoiceName() const {
    CLockGuard guard(m_lock);
    return m_voiceName;
}

void SpeechSettings::SetAudioDir(const CWideString& directory) {
    CLockGuard guard(m_lock);
    m_audioDir = directory;
}

bool SpeechSettings::PromptPackFound() const {
    CLockGuard guard(m_lock);
    return m_promptPackFound;
}

bool SpeechSettings::ReadVoicePackEntry(const CWideString& directory, const char* name,
                                        PromptPackData* out) const {
    CLockGuard guard(m_lock);
    if (m_promptPack == nullptr || !m_promptPack->IsValid()) return false;
    const CWideString& base = m_promptPack->BasePath();
    const int32_t cut = base.ReverseFindOneOf(u"\\/");
    const CWideString packDirectory = cut >= 0 ? base.Mid(0, cut) : CWideString();
    if (!packDirectory.Equals(WithoutSeparator(directory))) return false;
    *out = m_promptPack->Read(name);
    return out->bytes != nullptr;
}
