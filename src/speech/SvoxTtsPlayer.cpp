/*
 * Turns an utterance into speech, or into a sound file, through a library bound at run time. Speak
 * and SynthesizeToFile share one path: start the engine on first need, choose a voice for the
 * current language once, rewrite the text, synthesize. The handles nest as system, lingware,
 * engine and channels, opened in that order and closed in reverse. m_lock is taken again by nested
 * calls, such as EnsureEngine inside Speak, so it has to be re-entrant. Where both locks are
 * needed, m_lock comes before m_channelLock.
 */
#include "speech/SvoxTtsPlayer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "platform/loader/LibraryLoader.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechSettings.h"
#include "speech/TtsText.h"

namespace tts = platform::tts;

namespace {

constexpr uint32_t kLogLevel = 5;
constexpr int32_t kMaxVoiceNameChars = 63;
constexpr int32_t kLocaleChars = 8;
// Takes the place of a file name for languages without lingware: loading it is expected to fail,
// and HasLingware looks for a file of this name.
constexpr const char* kNoLingware = "Error";
constexpr const char* kProductName = "Trovela";
// The Swedish greeting of the voice sample.
constexpr const char* kSwedishWelcome = "V\xC3\xA4lkommen till ";

// Stored with release and read with acquire, so a source installed on one thread can be called
// from another. While it is null, GetPhonemePrefix goes by the language alone.
std::atomic<MapVendorSource> g_vendorSource{nullptr};

// Without a language module the answer is 0, an id that does have lingware and a voice name.
int32_t CurrentLanguageId() {
    Language* language = GetLanguage();
    return language != nullptr ? language->CurrentLanguageId() : 0;
}

} // namespace

void SetMapVendorSource(MapVendorSource source) {
    g_vendorSource.store(source, std::memory_order_release);
}

const char* SvoxTtsPlayer::LingwareFile(int32_t languageId) {
    switch (languageId) {
    case 0: return "svox-mh5sc0en-US22.pil";
    case 1: return "svox-kh0sc0en-GB22.pil";
    case 2: return "svox-gl0sc0de-DE22.pil";
    case 3: return "svox-bm5sc0fr-FR22.pil";
    case 4: return "svox-zl0sc0es-ES22.pil";
    case 5: return "svox-cm0sc0it-IT22.pil";
    default: return kNoLingware;
    }
}

// The table runs one entry past the lingware: id 6 has a name here, but LingwareFile answers
// "Error" for it. Ids below 0 or above 6 give an empty string, never null.
const char* SvoxTtsPlayer::VoiceName(int32_t languageId) {
    static const char* const kNames[] = {"Frank", "Eleanor", "Anna", "Julien", "Isabel", "Camilla", "Emily"};
    return languageId >= 0 && languageId < int32_t(sizeof kNames / sizeof kNames[0]) ? kNames[languageId] : "";
}

// Several ids, such as 7 and 13, have a sentence but no lingware file. Accented letters are
// written as UTF-8 bytes. The Finnish sentence appends a case ending directly to the product name,
// so that name cannot be replaced there without checking the ending.
CWideString SvoxTtsPlayer::WelcomeSentence(int32_t languageId) {
    std::string sentence;
    switch (languageId) {
    case 2: sentence = std::string("Willkommen bei ") + kProductName + "."; break;
    case 3: sentence = std::string("Bienvenue \xC3\xA0 ") + kProductName + "."; break;
    case 4: sentence = std::string("Bienvenido a ") + kProductName + "."; break;
    case 5: sentence = std::string("Benvenuti in ") + kProductName + "."; break;
    case 7: sentence = std::string("Welkom bij ") + kProductName + "."; break;
    case 8: sentence = std::string(kSwedishWelcome) + kProductName + "."; break;
    case 10:
    case 12: sentence = std::string("Velkommen til ") + kProductName + "."; break;
    case 11: sentence = std::string("Bem-vindo ao ") + kProductName + "."; break;
    case 13: sentence = std::string("Tervetuloa ") + kProductName + "iin."; break;
    default: sentence = std::string("Welcome to ") + kProductName + " with text to speech."; break;
    }
    CWideString text;
    text.AssignNarrow(sentence.c_str());
    return text;
}

// Whether numbers get the English treatment is settled here for the player's lifetime: yes for
// language ids 0 and 1, or without a language module. A later change of language does not alter
// it.
SvoxTtsPlayer::SvoxTtsPlayer() : m_englishNumbers(GetLanguage() == nullptr || CurrentLanguageId() <= 1) {
    // The stand-in engine reaches the program's sound output through these.
    tts::TtsOutputLinked();
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategory);
}

// The order matters: Stop cuts a running synthesis short, Release then waits for m_lock and closes
// the handles through the library's entry points, and only after that may the library be unloaded.
// The log category goes last because the earlier steps may still log.
SvoxTtsPlayer::~SvoxTtsPlayer() {
    if (m_initialised && playing.load(std::memory_order_acquire)) Stop();
    Release();
    if (m_library != nullptr) platform::CurrentLibraryLoader().Unload(m_library);
    if (m_logCategory >= 0)
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
}

void SvoxTtsPlayer::Log(const char* format, int64_t value) {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr || m_logCategory < 0) return;
    log->Printf(m_logCategory, kLogLevel, __FILE__, __LINE__, format, (long long)value);
}

void SvoxTtsPlayer::Log(const char* message) {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr || m_logCategory < 0) return;
    log->Printf(m_logCategory, kLogLevel, __FILE__, __LINE__, "%s", message);
}

// The folder name is appended directly, so SpeechDir must end in a separator: "D:\speech\" gives
// "D:\speech\svox\". Without a settings store the result is the relative "svox\".
std::string SvoxTtsPlayer::EngineDir() const {
    std::string directory;
    if (ConfigStore* store = GetConfigStore()) {
        CWideString speech;
        store->GetDirectoryString("SpeechDir", speech, true);
        directory = speech.GetNarrowText();
    }
    directory += kEngineFolder;
    while (!directory.empty() && directory.back() == ' ')
        directory.pop_back();
    return directory + "\\";
}

bool SvoxTtsPlayer::EngineDirExists() const {
    CFileSystem* fs = GetFileSystem();
    return fs != nullptr && fs->IsDirectoryNarrow(EngineDir().c_str()) != 0;
}

// Runs its body once per player: a missing folder or library is remembered as a failure and not
// looked for again. Called from EnsureEngine with m_lock held.
bool SvoxTtsPlayer::Bind() {
    if (m_bindTried) return m_bound;
    m_bindTried = true;
    if (!EngineDirExists()) return false;
    m_engineDir = EngineDir();
    platform::LibraryLoader& loader = platform::CurrentLibraryLoader();
    // The library is ours and lies in the program's folder under its key's name.
    m_library = loader.Load(kLibraryName);
    if (m_library == nullptr) {
        Log("failed to load tts library: %lld", errno);
        Log("failed to load tts library");
        return false;
    }
    // The entry's own pointer type is deduced from the argument, so each address is cast to the
    // signature declared in Entries. A name that is not found leaves a null pointer.
    auto find = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(loader.FindEntry(m_library, name));
    };
    find(m_entries.initialize, "SVOX_Initialize");
    find(m_entries.terminate, "SVOX_Terminate");
    find(m_entries.loadLingware, "SVOX_LoadLingware");
    find(m_entries.unloadLingware, "SVOX_UnloadLingware");
    find(m_entries.newEngine, "SVOX_NewEngine");
    find(m_entries.closeEngine, "SVOX_CloseEngine");
    find(m_entries.newChannel, "SVOX_NewChannel");
    find(m_entries.closeChannel, "SVOX_CloseChannel");
    find(m_entries.synthString, "SVOX_SynthString");
    find(m_entries.abort, "SVOX_Abort");
    find(m_entries.resetAbort, "SVOX_ResetAbort");
    find(m_entries.setOutputType, "SVOX_SetOutputType");
    find(m_entries.setOutputFile, "SVOX_SetOutputFile");
    // Only the initialize entry is required. The others may be null, which is why each use of them
    // tests the pointer first.
    m_bound = m_entries.initialize != nullptr;
    return m_bound;
}

bool SvoxTtsPlayer::EnsureEngine() {
    CLockGuard guard(m_lock);
    if (m_initialised) return true;
    if (!Bind()) return false;
    const tts::SvoxResult result = m_entries.initialize(m_engineDir.c_str(), &m_system);
    if (result != tts::kSvoxOk) {
        Log("failed to initialize: %lld", result);
        // Release drops whatever the failed start left in m_system but keeps the library, so the
        // next call skips binding and tries to initialize again.
        Release();
        return false;
    }
    m_initialised = true;
    return true;
}

// The handle is closed and cleared under one hold of m_channelLock, so Stop sees either an open
// channel or null. The engine gets the address of a local copy, so it never writes to the atomic
// itself.
void SvoxTtsPlayer::CloseChannel(std::atomic<tts::SvoxHandle>& channel) {
    std::lock_guard<std::mutex> guard(m_channelLock);
    tts::SvoxHandle handle = channel.load(std::memory_order_acquire);
    if (handle == nullptr) return;
    if (m_entries.closeChannel != nullptr) m_entries.closeChannel(m_engine.load(std::memory_order_acquire), &handle);
    channel.store(nullptr, std::memory_order_release);
}

// Needs m_lock held. Both channels go before the engine they belong to, and the engine before its
// lingware. Null handles are skipped, so it also cleans up after a voice that was only partly
// opened.
void SvoxTtsPlayer::CloseVoice() {
    CloseChannel(m_speechChannel);
    CloseChannel(m_fileChannel);
    tts::SvoxHandle engine = m_engine.load(std::memory_order_acquire);
    if (engine != nullptr && m_entries.closeEngine != nullptr) m_entries.closeEngine(m_system, &engine);
    m_engine.store(nullptr, std::memory_order_release);
    if (m_lingware != nullptr && m_entries.unloadLingware != nullptr) m_entries.unloadLingware(m_system, &m_lingware);
    m_lingware = nullptr;
}

// Afterwards EnsureEngine can start the engine anew, since the bound entry points are kept.
// Clearing m_currentLingware makes the next voice selection load its file even for the same
// language.
void SvoxTtsPlayer::Release() {
    CLockGuard guard(m_lock);
    CloseVoice();
    if (m_system != nullptr && m_entries.terminate != nullptr) m_entries.terminate(&m_system);
    m_system = nullptr;
    m_initialised = false;
    m_currentLingware = nullptr;
}

// The language alone decides the voice; the name is ignored. The id comes back unchanged on
// failure too, so the return value does not tell whether a voice was loaded.
int32_t SvoxTtsPlayer::SelectLanguageVoice(int32_t languageId, const CWideString&, bool force) {
    CLockGuard guard(m_lock);
    const char* file = LingwareFile(languageId);
    // Does not start the engine itself: before EnsureEngine has succeeded this only logs. With
    // language 2 loaded, asking for 2 again keeps the open voice unless force is set, while asking
    // for 3 closes it and loads the French file.
    if (!m_initialised || (!force && m_currentLingware != nullptr && std::strcmp(m_currentLingware, file) == 0)) {
        Log("didn't SetTtsLangVoice (normal to see this once)");
        return languageId;
    }
    CloseVoice();
    // Cleared before loading and set again only once the channel is open, so after a failure at
    // any step the same language is tried again on the next call instead of being taken as loaded.
    // Handles opened before the failing step stay in their members until the next CloseVoice.
    m_currentLingware = nullptr;
    tts::SvoxResult result = m_entries.loadLingware != nullptr
                                 ? m_entries.loadLingware(m_system, m_engineDir.c_str(), file, &m_lingware)
                                 : tts::kSvoxFailed;
    if (result != tts::kSvoxOk) {
        Log("SVOX_LoadLingware failed: %lld", result);
        return languageId;
    }
    tts::SvoxHandle engine = nullptr;
    result = m_entries.newEngine != nullptr ? m_entries.newEngine(m_system, "", &engine) : tts::kSvoxFailed;
    if (result != tts::kSvoxOk) {
        Log("SVOX_NewEngine failed: %lld", result);
        return languageId;
    }
    m_engine.store(engine, std::memory_order_release);
    tts::SvoxHandle channel = nullptr;
    int32_t unused = 0;
    result = m_entries.newChannel != nullptr ? m_entries.newChannel(engine, "", &channel, &unused) : tts::kSvoxFailed;
    if (result != tts::kSvoxOk) {
        Log("SVOX_NewChannel failed: %lld", result);
        return languageId;
    }
    m_speechChannel.store(channel, std::memory_order_release);
    m_currentLingware = file;
    return languageId;
}

// Needs m_lock held, as Speak does. The text must already carry its transcriptions and prepared
// numbers.
int SvoxTtsPlayer::Synthesize(const CWideString& text) {
    if (!EnsureEngine()) return 0;
    if (m_lingware == nullptr && !m_languageVoiceTried) {
        CWideString name;
        if (ConfigStore* store = GetConfigStore()) {
            char voice[kMaxVoiceNameChars + 1] = {};
            store->GetString("Speech", "VoiceName", voice, sizeof voice);
            name.AssignNarrow(voice);
        }
        SelectLanguageVoice(CurrentLanguageId(), name, false);
        // Set whatever the outcome and shared with SynthesizeToFile, so a language without
        // lingware costs one load attempt here, not one per utterance. Later changes of voice come
        // through SelectLanguageVoice.
        m_languageVoiceTried = true;
    }
    tts::SvoxHandle engine = m_engine.load(std::memory_order_acquire);
    tts::SvoxHandle channel = m_speechChannel.load(std::memory_order_acquire);
    // Stop may have aborted this channel during an earlier utterance, so the abort is reset before
    // new text is given to it.
    if (m_entries.resetAbort != nullptr) m_entries.resetAbort(engine, channel);
    const tts::SvoxResult result = m_entries.synthString != nullptr
                                       ? m_entries.synthString(engine, channel, text.GetNarrowText(), 0)
                                       : tts::kSvoxFailed;
    if (result != tts::kSvoxOk) Log("SVOX_SynthString failed: %lld", result);
    return result;
}

// Holds m_lock until the synthesis call returns, so utterances run one after another and a voice
// cannot be closed under a running one. Returns 1 when speech is disabled or the engine does not
// start, otherwise the result of Synthesize.
int SvoxTtsPlayer::Speak(const Utterance& utterance) {
    CLockGuard guard(m_lock);
    if (!Speech::Instance().speechEnabled.load(std::memory_order_acquire) || !EnsureEngine()) return 1;
    Stop();
    CWideString text = utterance.text;
    // Lower-casing comes before the transcriptions are inserted, because it would otherwise change
    // their letters as well.
    text.MakeLower();
    MarkPhonemes(text, utterance.parts, GetPhonemePrefix());
    // Only free text goes through the number preparation; an utterance with a prompt id keeps its
    // wording.
    if (utterance.promptId == kNoPrompt) PrepareText(text);
    m_lastText = text;
    MarkSounding(true);
    const int result = Synthesize(text);
    MarkSounding(false);
    return result;
}

CWideString SvoxTtsPlayer::LastText() {
    CLockGuard guard(m_lock);
    return m_lastText;
}

// Does not take m_lock: Speak holds it for the whole synthesis, so waiting for it would delay the
// abort until the sentence had ended. The result is 0 in every case.
int SvoxTtsPlayer::Stop() {
    if (!playing.load(std::memory_order_acquire) || m_entries.abort == nullptr) return 0;
    std::lock_guard<std::mutex> guard(m_channelLock);
    // CloseVoice clears both channels under m_channelLock before it closes the engine, so a
    // channel found non-null here still has its engine open.
    tts::SvoxHandle engine = m_engine.load(std::memory_order_acquire);
    for (std::atomic<tts::SvoxHandle>* channel : {&m_speechChannel, &m_fileChannel})
        if (tts::SvoxHandle handle = channel->load(std::memory_order_acquire)) m_entries.abort(engine, handle);
    return 0;
}

// Asking has a side effect: while speech is enabled, the first call binds the library and starts
// the engine.
int SvoxTtsPlayer::HandlesInstructions() {
    return Speech::Instance().speechEnabled.load(std::memory_order_acquire) && EnsureEngine() ? 1 : 0;
}

void SvoxTtsPlayer::SetLanguageVoice(int32_t voice, const char16_t* voiceName) {
    // The speech module's voice sample passes a language id; the engine's list has the same ids.
    CWideString name;
    name.Assign(voiceName != nullptr ? voiceName : u"");
    SelectLanguageVoice(voice, name, false);
    Utterance sample;
    sample.text = WelcomeSentence(voice);
    Speak(sample);
    // Speak has given up m_lock by now, so the settings, which have locks of their own, are not
    // entered with a lock taken here. Type kVoiceByName makes them work out the type from the
    // stored name.
    if (SpeechSettings* settings = Speech::Instance().SettingsIfUp())
        settings->SelectVoice(settings->VoiceName(), SpeechSettings::kVoiceByName);
}

// Differs from Speak in the text it hands over: the case is kept, and numbers are prepared
// whatever the prompt id. m_lastText is left alone. Returns 0 when speech is disabled or when the
// engine or the channel cannot be opened.
int SvoxTtsPlayer::SynthesizeToFile(const Utterance& utterance, const CWideString& path) {
    CLockGuard guard(m_lock);
    if (!Speech::Instance().speechEnabled.load(std::memory_order_acquire) || !EnsureEngine()) return 0;
    if (m_lingware == nullptr && !m_languageVoiceTried) {
        SelectLanguageVoice(CurrentLanguageId(), CWideString(), false);
        m_languageVoiceTried = true;
    }
    CWideString text = utterance.text;
    MarkPhonemes(text, utterance.parts, GetPhonemePrefix());
    PrepareText(text);
    tts::SvoxHandle engine = m_engine.load(std::memory_order_acquire);
    tts::SvoxHandle channel = nullptr;
    int32_t unused = 0;
    if (m_entries.newChannel == nullptr || m_entries.newChannel(engine, "", &channel, &unused) != tts::kSvoxOk)
        return 0;
    // Published in the member so that Stop can reach the channel and CloseChannel can close it.
    m_fileChannel.store(channel, std::memory_order_release);
    // Output type and file are set on this channel before the synthesis, leaving the speech
    // channel's output as it was.
    if (m_entries.setOutputType != nullptr) m_entries.setOutputType(engine, channel, tts::kSvoxOutputFile);
    if (m_entries.resetAbort != nullptr) m_entries.resetAbort(engine, channel);
    if (m_entries.setOutputFile != nullptr) m_entries.setOutputFile(engine, channel, path.GetNarrowText());
    const tts::SvoxResult result = m_entries.synthString != nullptr
                                       ? m_entries.synthString(engine, channel, text.GetNarrowText(), 0)
                                       : tts::kSvoxFailed;
    if (result != tts::kSvoxOk) Log("SVOX_SynthString failed: %lld", result);
    CloseChannel(m_fileChannel);
    return result;
}

// An index outside 0 to 5 falls back to language 0 rather than failing.
int32_t SvoxTtsPlayer::GetLanguageIdAt(int32_t index) {
    return index >= 0 && index < kVoiceLanguages ? index : 0;
}

// Replaces the list that GetVoiceNameAt reads, so it has to be called first for the wanted
// language. Each language has one voice: index 2 leaves "Anna", and index 9 falls back to id 0 and
// leaves "Frank".
int32_t SvoxTtsPlayer::GetVoiceNames(int32_t index) {
    CLockGuard guard(m_lock);
    m_voiceNames.Clear();
    CWideString name;
    name.AssignNarrow(VoiceName(GetLanguageIdAt(index)));
    m_voiceNames.AppendCopy(&name);
    return int32_t(m_voiceNames.Count());
}

CWideString SvoxTtsPlayer::GetVoiceNameAt(int32_t index) {
    CLockGuard guard(m_lock);
    // The sign is tested before the cast, since -1 would turn into a huge unsigned index.
    const CWideString* name = index >= 0 ? m_voiceNames.GetAt(uint32_t(index)) : nullptr;
    return name != nullptr ? *name : CWideString();
}

// A leading asterisk marks the name as an engine voice: "Anna" is shown as "*Anna".
CWideString SvoxTtsPlayer::GetVoiceDisplayName(const CWideString& name, int32_t) {
    CWideString display;
    display.Assign(u"*");
    display.Append(name);
    return display;
}

// For map data of kVendorTeleAtlas the prefix is empty; otherwise it is made from the current
// language's locale and id. Both synthesis paths pass it to MarkPhonemes.
CWideString SvoxTtsPlayer::GetPhonemePrefix() {
    if (MapVendorSource source = g_vendorSource.load(std::memory_order_acquire))
        if (source() == kVendorTeleAtlas) return CWideString();
    const int32_t language = CurrentLanguageId();
    char16_t locale[kLocaleChars] = {};
    GetLanguageLocale(language, locale, kLocaleChars, true);
    return PhonemePrefix(locale, language);
}

void SvoxTtsPlayer::PrepareText(CWideString& text) {
    ::PrepareText(text, m_englishNumbers);
}

// Looks only for the file and neither binds the library nor starts the engine, so 1 does not
// promise that the voice will load.
int SvoxTtsPlayer::HasLingware(int32_t languageId) {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return 0;
    const std::string path = EngineDir() + LingwareFile(languageId);
    return fs->IsFileNarrow(path.c_str()) != 0 ? 1 : 0;
}
