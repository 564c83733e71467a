/*
 * Owns the speech module's parts and routes sounds to them. Players come from a table of factories
 * indexed by player id. Init makes the engine and the other players, then the speech manager, the
 * settings and the recogniser holder, and starts the speech thread last. Queued sounds go as a
 * player and a path to the manager, immediate ones straight to the player's PlayFile. The parts
 * are published through atomic pointers: accessors that call EnsureInit bring the module up, the
 * others take what is there. Shut-down stops the players, ends the thread and only then deletes
 * what the thread may use.
 */
#include "speech/SpeechModule.h"

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "dqorutil/SharedFlags.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "platform/audio/WaveOut.h"
#include "speech/RecognizerHolder.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"
#include "speech/TtsPlayer.h"

namespace {

constexpr const char* kSpeechSection = "Speech";
constexpr const char* kVolumeMultiplierKey = "VolumeMultiplier";
constexpr const char* kVibrateInstructionsKey = "VibrateInstructions";
constexpr const char* kMuteKey = "Mute";
constexpr const char* kVoiceNameKey = "VoiceName";
constexpr int32_t kSampleLocaleChars = 64;
constexpr int32_t kVibrateOn = 1;
// The level that means vibration instead of sound, where the device can vibrate.
constexpr int32_t kVibrateLevel = 1;
// Output levels 1..5 (0 silent).
constexpr int32_t kVolumeLevels = 5;
constexpr int32_t kMaxVolumeLevel = 5;
constexpr uint32_t kChannelMask = 0xFFFF;
constexpr uint32_t kRightChannelShift = 16;
// The memory tier of the smallest devices, which cannot hold the text-to-speech engine.
constexpr int32_t kSmallestMemoryTier = 0;

// By player id: WAV 1, Ogg 2, engine 4, vibration 8.
constexpr int32_t kFactorySlots = kPlayerVibration + 1;
// Indexed directly by player id, so the slots between the known ids stay null. Filled by
// SetPlayerFactory and read by MakePlayer; the release store pairs with the acquire load.
std::atomic<Speech::PlayerFactory> g_factories[kFactorySlots] = {};

// Null for an id out of range, for an empty slot or when the factory itself gives null. Init
// passes the result on unchecked because AddPlayer ignores null.
SpeechPlayer* MakePlayer(int32_t id) {
    if (id < 0 || id >= kFactorySlots) return nullptr;
    Speech::PlayerFactory factory = g_factories[id].load(std::memory_order_acquire);
    return factory != nullptr ? factory() : nullptr;
}

// Without a store the answer is 0, which Init takes as vibration off and not muted.
int32_t ReadSpeechInt(const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(kSpeechSection, key) : 0;
}

// False for an empty path, so a caller that must not turn an empty folder into a lone backslash
// has to test for empty first, as PlayVoiceSample does.
bool EndsWithSeparator(const CWideString& path) {
    const uint32_t n = path.GetLength();
    if (n == 0) return false;
    const char16_t last = path.GetBuffer()[n - 1];
    return last == u'\\' || last == u'/';
}

} // namespace

// ---- SpeechBase ----

SpeechMgr* SpeechBase::GetSpeechMgr() {
    EnsureInit();
    return m_speechMgr.load(std::memory_order_acquire);
}

SpeechSettings* SpeechBase::GetSettings() {
    EnsureInit();
    return m_settings.load(std::memory_order_acquire);
}

// Does not load the engine: null when Init left it out and no later LoadTtsEngine made it.
SpeechPlayer* SpeechBase::GetTtsEngine() {
    EnsureInit();
    return m_ttsEngine.load(std::memory_order_acquire);
}

// Takes ownership of the player. The list deletes it at shut-down.
void SpeechBase::AddPlayer(SpeechPlayer* player) {
    if (player == nullptr) return;
    CLockGuard guard(m_playersLock);
    if (m_players.Append(player) == CPtrArray::kFailed) HeapDelete(player);
}

// The lock covers the search only. The pointer stays usable after it because players leave the
// list nowhere but in DestroyParts.
SpeechPlayer* SpeechBase::FindPlayer(int32_t id) {
    CLockGuard guard(m_playersLock);
    for (uint32_t i = 0; i < m_players.Count(); ++i) {
        SpeechPlayer* player = m_players.GetAt(i);
        if (player != nullptr && player->Id() == id) return player;
    }
    return nullptr;
}

int SpeechBase::SelectPlayer(int32_t id) {
    SpeechPlayer* player = FindPlayer(id);
    if (player == nullptr) return 0;
    m_activePlayer.store(player, std::memory_order_release);
    return 1;
}

SpeechPlayer* SpeechBase::GetActivePlayer() {
    SpeechPlayer* active = m_activePlayer.load(std::memory_order_acquire);
    return active != nullptr ? active : m_defaultPlayer.load(std::memory_order_acquire);
}

// Looks at the active player alone: a file that PlayFileNow plays through some other player is not
// reported here.
bool SpeechBase::IsPlaying() {
    EnsureInit();
    SpeechPlayer* active = m_activePlayer.load(std::memory_order_acquire);
    return active != nullptr && active->playing.load(std::memory_order_acquire);
}

int SpeechBase::ActivePlayerHandlesInstructions() {
    EnsureInit();
    SpeechPlayer* active = m_activePlayer.load(std::memory_order_acquire);
    return active != nullptr ? active->HandlesInstructions() : 0;
}

// The base name goes in without an extension: folder D:\Audio and name "click" give
// D:\Audio\click. PlayFile gets an empty directory because the path is already whole.
void SpeechBase::PlayAudioFile(const char16_t* name, int32_t mode, bool queued) {
    EnsureInit();
    if (muted.load(std::memory_order_acquire)) return;
    CWideString path;
    if (SpeechSettings* settings = m_settings.load(std::memory_order_acquire)) path = settings->AudioDir();
    if (!EndsWithSeparator(path)) path.Append(u"\\");
    path.Append(name != nullptr ? name : u"");
    SpeechPlayer* wav = FindPlayer(kPlayerWav);
    // The queued request carries the player found now. The immediate branch sets no sounding flags
    // itself, unlike PlayFileNow.
    if (queued) {
        if (SpeechMgr* manager = m_speechMgr.load(std::memory_order_acquire)) manager->PostFile(wav, path);
        return;
    }
    if (wav != nullptr) wav->PlayFile(u"", path.GetBuffer(), mode);
}

// The wait mode makes PlayFile return when the sound has ended, so the flags set before it and
// cleared after it span the whole sound. An asynchronous mode would clear them while it still
// sounds.
void SpeechBase::PlayFileNow(SpeechPlayer* player, const CWideString& path) {
    if (player == nullptr) return;
    player->playing.store(true, std::memory_order_release);
    SetSpeechSounding(true);
    OnSounding(1);
    player->PlayFile(u"", path.GetBuffer(), kPlayModeWait);
    player->playing.store(false, std::memory_order_release);
    SetSpeechSounding(false);
    OnSounding(0);
}

// Without an engine nothing changes, the active player included. A null name is passed on as an
// empty one, and language id 0 stands in when there is no language object.
void SpeechBase::SetTtsVoice(const char* voiceName) {
    SpeechPlayer* engine = GetTtsEngine();
    if (engine == nullptr) return;
    CWideString name;
    name.AssignNarrow(voiceName != nullptr ? voiceName : "");
    Language* language = GetLanguage();
    if (TtsPlayer* tts = engine->AsTtsPlayer())
        tts->SelectLanguageVoice(language != nullptr ? language->CurrentLanguageId() : 0, name, false);
    SelectPlayer(kPlayerTts);
}

void SpeechBase::SetPhoneState(int32_t state, int32_t) {
    // No media player is supplied, so the state is only kept.
    m_phoneState.store(state, std::memory_order_release);
}

// Asks the vibration player afresh on each call, because the meaning of the level depends on it:
// with vibration level 3 sets volume level 2, without it level 3 stays 3.
int SpeechBase::SetVolumeWithVibrate(int32_t level, bool beep) {
    EnsureInit();
    SpeechPlayer* vibration = FindPlayer(kPlayerVibration);
    const bool can = vibration != nullptr && vibration->IsAvailable(kPlayerVibration) != 0;
    canVibrate.store(can, std::memory_order_release);
    if (!can) {
        vibrate.store(false, std::memory_order_release);
        return SetVolumeLevel(level, beep);
    }
    const bool on = level == kVibrateLevel;
    vibrate.store(on, std::memory_order_release);
    // One buzz tells the user vibration is on; it goes through the queue, as every sound does.
    if (on) {
        if (SpeechMgr* manager = m_speechMgr.load(std::memory_order_acquire))
            manager->PostFile(vibration, CWideString());
    }
    // Level 1 is taken by vibration, so the audible levels move down by one: 0 and 1 give volume
    // 0, 2 gives 1 and 6 gives 5.
    return SetVolumeLevel(level > kVibrateLevel ? level - 1 : 0, beep);
}

bool SpeechBase::RefreshVibrateCapability() {
    EnsureInit();
    SpeechPlayer* vibration = FindPlayer(kPlayerVibration);
    const bool can = vibration != nullptr && vibration->IsAvailable(kPlayerVibration) != 0;
    canVibrate.store(can, std::memory_order_release);
    return can;
}

// Clamps to 0..6 with vibration and 0..5 without. Position 9 becomes 6 and then volume level 5 on
// a device that vibrates; elsewhere it becomes 5, the same volume.
int SpeechBase::SetVolumePosition(int32_t position, bool beep) {
    const int32_t highest = kVolumeLevels + (RefreshVibrateCapability() ? 1 : 0);
    const int32_t clamped = position < 0 ? 0 : position > highest ? highest : position;
    return SetVolumeWithVibrate(clamped, beep);
}

// The order matters: the engine must be there before its voices can be matched, and the scan must
// have filled the voice list before matching and selecting.
void SpeechBase::ReloadVoice() {
    LoadTtsEngine();
    SpeechSettings* settings = m_settings.load(std::memory_order_acquire);
    if (settings == nullptr) return;
    settings->ScanVoices();
    settings->MatchTtsVoices();
    CWideString name;
    if (ConfigStore* store = GetConfigStore()) {
        // Zeroed and one byte longer than the longest name, so the text stays terminated; with
        // nothing stored the selection gets an empty name.
        char text[SpeechSettings::kMaxVoiceNameBytes + 1] = {};
        store->GetString(kSpeechSection, kVoiceNameKey, text, sizeof text);
        name.AssignNarrow(text);
    }
    settings->SelectVoice(name, SpeechSettings::kVoiceByName);
}

void SpeechBase::PlayVoiceSample(int32_t languageId, int32_t voiceIndex) {
    SpeechSettings* settings = GetSettings();
    if (settings == nullptr) return;
    // The entry's format decides the route: an engine voice is handed to the engine, a WAV or Ogg
    // voice becomes a queued file, and other formats play nothing.
    const VoiceEntry voice = settings->FindVoiceForLanguage(languageId, voiceIndex);
    if (voice.format == SpeechSettings::kVoiceTts) {
        if (SpeechPlayer* engine = GetTtsEngine()) engine->SetLanguageVoice(languageId, voice.name.GetBuffer());
        return;
    }
    if (voice.format != SpeechSettings::kVoiceWav && voice.format != SpeechSettings::kVoiceOgg) return;
    SpeechPlayer* player = FindPlayer(voice.format == SpeechSettings::kVoiceWav ? kPlayerWav : kPlayerOgg);
    SpeechMgr* manager = m_speechMgr.load(std::memory_order_acquire);
    if (player == nullptr || manager == nullptr) return;
    char16_t locale[kSampleLocaleChars] = {};
    GetLanguageLocale(languageId, locale, kSampleLocaleChars, true);
    // Builds speech folder, locale, voice name and prompt name, adding a backslash only where one
    // is missing. Folder D:\Speech, locale L and voice V give D:\Speech\L\V\trvowelcome. An empty
    // speech folder leaves a relative path that starts with the locale.
    CWideString path = settings->SpeechDir();
    if (!path.IsEmpty() && !EndsWithSeparator(path)) path.Append(u"\\");
    path.Append(locale);
    if (!EndsWithSeparator(path)) path.Append(u"\\");
    path.Append(voice.name);
    if (!EndsWithSeparator(path)) path.Append(u"\\");
    path.Append(u"trvowelcome");
    manager->PostFile(player, path, kClassVoiceSample);
}

// Speech::Init calls this last, when the other parts exist, because the thread started here may
// use them at once.
int SpeechBase::Init() {
    if (SpeechMgr* manager = m_speechMgr.load(std::memory_order_acquire)) manager->StartThread();
    volumeMultiplier.store(ReadSpeechInt(kVolumeMultiplierKey), std::memory_order_release);
    // Only the stored value 1 turns vibration on, whereas any positive value mutes.
    vibrate.store(ReadSpeechInt(kVibrateInstructionsKey) == kVibrateOn, std::memory_order_release);
    const bool mute = ReadSpeechInt(kMuteKey) > 0;
    muted.store(mute, std::memory_order_release);
    mutedSaved.store(mute, std::memory_order_release);
    m_defaultPlayer.store(HeapNew<SpeechPlayer>(kPlayerNone), std::memory_order_release);
    return 1;
}

// DestroyParts is virtual, so for the Speech module this also frees the recogniser holder.
int SpeechBase::Uninit(int, int) {
    DestroyParts();
    return 1;
}

// Clearing the active player first makes GetActivePlayer fall back to the default player, which is
// therefore deleted last.
void SpeechBase::DestroyParts() {
    m_activePlayer.store(nullptr, std::memory_order_release);
    // Any player may sound in the background (an asynchronous Ogg prompt holds a clip of the cache).
    {
        CLockGuard guard(m_playersLock);
        for (uint32_t i = 0; i < m_players.Count(); ++i)
            if (SpeechPlayer* player = m_players.GetAt(i)) player->Stop();
    }
    // The manager waits for its thread: only then may the players it calls go.
    HeapDelete(m_speechMgr.exchange(nullptr, std::memory_order_acq_rel));
    // Goes after the manager, since players on the speech thread read the settings through
    // SettingsIfUp.
    HeapDelete(m_settings.exchange(nullptr, std::memory_order_acq_rel));
    // This pointer owns nothing: the engine is an entry of the player list. It is cleared before
    // the list deletes the engine, so that TtsEngineIfUp does not hand out a deleted object.
    m_ttsEngine.store(nullptr, std::memory_order_release);
    {
        CLockGuard guard(m_playersLock);
        m_players.Clear();
    }
    HeapDelete(m_defaultPlayer.exchange(nullptr, std::memory_order_acq_rel));
}

// ---- Speech ----

Speech::~Speech() {
    ShutDownAtExit();
}

Speech& Speech::Instance() {
    // Made first so that they are destroyed after it: its shut-down still reads settings and logs.
    DQorUtil::Instance();
    ConfigModule::Instance();
    LanguageModule::Instance();
    static Speech module;
    return module;
}

// An id outside 0..8 is ignored. The engine's slot is also read by a later LoadTtsEngine, for
// instance from ReloadVoice, if no engine exists yet.
void Speech::SetPlayerFactory(int32_t id, PlayerFactory factory) {
    if (id >= 0 && id < kFactorySlots) g_factories[id].store(factory, std::memory_order_release);
}

// The same three modules that Instance creates first; keep the two lists in step.
void Speech::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(LanguageModule::Instance());
}

RecognizerHolder* Speech::GetRecognizerHolder() {
    EnsureInit();
    return m_recognizerHolder.load(std::memory_order_acquire);
}

// May be called repeatedly: an existing engine ends it at once. It must not call EnsureInit, as
// Init itself runs it. A missing budget counts as the smallest tier, whereas a missing factory
// leaves ttsUnavailable false.
void Speech::LoadTtsEngine() {
    if (m_ttsEngine.load(std::memory_order_acquire) != nullptr) return;
    MemoryBudget* budget = Module::GetObjectC(DQorUtil::Instance());
    const bool tooSmall = budget == nullptr || budget->GetMemoryTier(nullptr) == kSmallestMemoryTier;
    // Stored either way: a module brought up again may find itself on another budget.
    ttsUnavailable.store(tooSmall, std::memory_order_release);
    if (tooSmall) return;
    SpeechPlayer* engine = MakePlayer(kPlayerTts);
    if (engine == nullptr) return;
    m_ttsEngine.store(engine, std::memory_order_release);
    AddPlayer(engine);
}

// The thread starts only inside SpeechBase::Init, so that call has to stay last. The manager
// receives this module by reference and must not outlive it, which DestroyParts sees to.
int Speech::Init() {
    LoadTtsEngine();
    for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerVibration})
        AddPlayer(MakePlayer(id));
    m_speechMgr.store(HeapNew<SpeechMgr>(*this), std::memory_order_release);
    m_settings.store(HeapNew<SpeechSettings>(), std::memory_order_release);
    m_recognizerHolder.store(HeapNew<RecognizerHolder>(), std::memory_order_release);
    return SpeechBase::Init();
}

void Speech::DestroyParts() {
    // The speech thread reloads the recogniser: the manager joins it before the holder may go.
    SpeechBase::DestroyParts();
    HeapDelete(m_recognizerHolder.exchange(nullptr, std::memory_order_acq_rel));
}

// Reads the low 16 bits, one channel, as SetVolumeLevel sets both alike. The step is 65535 / 5 =
// 13107 and the division rounds down: a channel value of 30000 gives level 2, and 65535 gives 5.
int32_t Speech::GetVolumeLevel() {
    const int32_t level = int32_t(platform::audio::GetWaveOutVolume() & kChannelMask) / m_volumeStep;
    return level < kMaxVolumeLevel ? level : kMaxVolumeLevel;
}

// Level 3 gives 3 * 13107 = 39321, or 0x9999, and both channels together 0x99999999. The 64-bit
// product cannot overflow, and negative levels become silence. Levels up to 5 fit the 16 bits of a
// channel, and SetVolumePosition passes no more than that.
int Speech::SetVolumeLevel(int32_t level, bool beep) {
    int64_t channel = int64_t(level) * m_volumeStep;
    if (channel < 0) channel = 0;
    const uint32_t value = uint32_t(channel) & kChannelMask;
    const bool set = platform::audio::SetWaveOutVolume(value | value << kRightChannelShift);
    // The volume is set first, so the beep is heard at the new level. Its result then replaces
    // that of the setting.
    if (beep) return platform::audio::PlayDefaultBeep() ? 1 : 0;
    return set ? 1 : 0;
}

SpeechMgr* GetSpeechMgr() {
    return Speech::Instance().GetSpeechMgr();
}

SpeechSettings* GetSpeechSettings() {
    return Speech::Instance().GetSettings();
}
