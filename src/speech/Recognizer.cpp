/*
 * Turns a screen's commands into a vocabulary for the speech engine and turns what the engine
 * hears back into a command. SetVoiceCommands cleans the texts and loads a knowledge base;
 * StartRecognition then listens on it, and the engine answers through Recognized and Completed on
 * its own thread. Recognized lets Match store the result under m_lock and sends the notice after
 * the lock is released, so the program can fetch it with GetResult. The m_idle event is unset
 * while a recognition runs, and m_kbLock keeps the bases in place while one is being started.
 */
#include "speech/Recognizer.h"

#include <cstdarg>
#include <cstdio>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/WideLiteral.h"
#include "language/Translation.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/Utterance.h"

namespace {

namespace asr = platform::asr;
using wideliteral::Wide;

constexpr const char* kLogCategory = "asr";
constexpr uint32_t kLogLevel = 5;
constexpr uint32_t kLogChars = 512;
constexpr const char* kOnlineKb = "online";
constexpr const char* kStreetKb = "online_street";
constexpr const char* kStatesKb = "states";
constexpr const char* kCitiesKb = "njcities";
constexpr const char* kChannel = "vac0";
constexpr const char* kConfigSuffix = "_vha.cfg";
constexpr uint32_t kMaxConfigName = 63;
// Stands as the result when there is no base to listen on, so it must differ from the engine's
// success code.
constexpr int32_t kNoKb = -1;
constexpr int32_t kModeStates = 0;
constexpr int32_t kModeCities = 1;
constexpr int32_t kModeStreets = 2;
constexpr int32_t kModeNone = 3;
// Lies outside the enumeration's named values; Recognized tests for it and then tells the program
// nothing.
constexpr RecognizerNotice kNoNotice = RecognizerNotice(-1);

// Signs that are no words of a spoken command.
constexpr const char16_t* kUnspoken[] = {u"\n", u"/", u",", u"*", u"[", u"]", u"!", u"^", u"<", u">", u"+", u"..."};

bool Contains(const CWideString& text, const char16_t* part, bool ignoreCase = false) {
    return text.Find(part, 0, ignoreCase) >= 0;
}

} // namespace

// A failure at any step leaves m_loaded false and the object still usable: starting, stopping and
// setting commands then do no recognition work. The destroy entry is required before an engine is
// created, since without it the engine could not be given back.
Recognizer::Recognizer(const CWideString& folder, int32_t threshold, RecognizerNotify notify, const char* locale)
    : m_threshold(threshold), m_notify(notify) {
    CWideString dir = folder;
    // The empty test comes first, as the index of the last character would otherwise be -1.
    if (dir.IsEmpty() || dir.GetBuffer()[dir.GetLength() - 1] != u'\\') dir.AppendBackslash();
    if (void* library = asr::OpenVhaLibrary(dir.GetNarrowText())) {
        auto create = reinterpret_cast<asr::CreateVha>(asr::FindVhaEntry(library, asr::kCreateEntry));
        m_destroy = reinterpret_cast<asr::DestroyVha>(asr::FindVhaEntry(library, asr::kDestroyEntry));
        if (create != nullptr && m_destroy != nullptr) m_engine = create();
    }
    if (m_engine != nullptr) {
        char config[kMaxConfigName + 1];
        // A locale of "en_US" gives "en_US_vha.cfg". Names beyond 63 characters are cut to fit the
        // buffer.
        std::snprintf(config, sizeof config, "%s%s", locale != nullptr ? locale : "", kConfigSuffix);
        if (m_engine->Initialize(dir.GetBuffer(), 0, config) == asr::kVhaOk) {
            m_loaded = true;
        } else {
            m_engine->Shutdown();
            m_destroy(m_engine);
            m_engine = nullptr;
        }
    }
    // The event is created unset; without this the first wait would run to its limit and the
    // destructor's would never end.
    m_idle.Set();
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategory);
}

// The engine calls back into this object, so the destructor waits without limit for Completed
// before it unloads the bases and shuts the engine down.
Recognizer::~Recognizer() {
    StopRecognition();
    platform::WaitForSingleObject(&m_idle, platform::kInfinite);
    if (m_engine != nullptr) {
        UnloadKb(m_screenKb);
        UnloadKb(m_onlineKb);
        m_engine->Shutdown();
        m_destroy(m_engine);
    }
}

void Recognizer::Log(const char* format, ...) const {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr || m_logCategory < 0) return;
    char message[kLogChars];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The finished message goes through "%s", so a percent sign in heard text is not taken for a
    // format. Messages longer than the buffer are cut.
    log->Printf(m_logCategory, kLogLevel, __FILE__, __LINE__, "%s", message);
}

void Recognizer::Notify(RecognizerNotice kind) const {
    if (m_notify != nullptr) m_notify(int32_t(kind));
}

void Recognizer::WaitIdle(uint32_t ms) {
    platform::WaitForSingleObject(&m_idle, ms);
}

bool Recognizer::WaitUntilIdle(uint32_t ms) {
    return platform::WaitForSingleObject(&m_idle, ms) == platform::kWaitObject0;
}

// Text and score are read under one lock, so they belong to the same result.
CWideString Recognizer::LastHeard(int32_t* score) const {
    CLockGuard guard(m_lock);
    if (score != nullptr) *score = m_heardScore;
    return m_heard;
}

std::string Recognizer::KbName(asr::VhaKnowledgeBase* kb) {
    const char* name = kb != nullptr ? kb->Name() : nullptr;
    return name != nullptr ? name : "";
}

void Recognizer::UnloadKb(asr::VhaKnowledgeBase*& kb) {
    if (kb == nullptr || m_engine == nullptr) return;
    // Copied before the unload, because the name is still needed for the log when the base is
    // gone.
    const std::string name = KbName(kb);
    const int32_t result = m_engine->UnloadKnowledgeBase(kb);
    if (result != asr::kVhaOk) Log("unloadKnowledgeBase %s Failed %d", name.c_str(), result);
    // Cleared even when the unload failed, so the base is not used or unloaded again.
    kb = nullptr;
}

// Expects m_screenKb to be unloaded already, since a successful load overwrites the pointer. The
// engine may hand out a base and still report failure; that one is unloaded here.
bool Recognizer::LoadScreenKb(const char* name) {
    asr::VhaKnowledgeBase* kb = nullptr;
    if (m_engine->LoadKnowledgeBase(name, 0, &kb) == asr::kVhaOk && kb != nullptr) {
        m_screenKb = kb;
        return true;
    }
    UnloadKb(kb);
    m_idle.Set();
    return false;
}

// Ends a running recognition and waits up to 10 seconds for it before starting the next. The
// answer is 1 whether or not listening began; a failure shows in the log and in IsListening.
int32_t Recognizer::StartRecognition() {
    Log("+StartRecognition");
    if (m_loaded) {
        StopRecognition();
        WaitIdle(kIdleWaitMs);
        m_idle.Reset();
        // One or two rejected results since the commands were set choose the other tone.
        Notify(Misses() > 0 ? RecognizerNotice::kReadyToneAfterMisses : RecognizerNotice::kReadyTone);
        int32_t result = kNoKb;
        {
            // Held from the choice of the base until the engine has started on it, so
            // SetVoiceCommands cannot unload it in between. A screen's own base is preferred to
            // the online one.
            CLockGuard kbGuard(m_kbLock);
            asr::VhaKnowledgeBase* kb = m_screenKb != nullptr ? m_screenKb : m_onlineKb;
            // Set first: the library may complete before its start returns.
            SetListening(kb != nullptr);
            if (kb != nullptr) result = m_engine->StartRecognition(kb, kListenMs, this, kChannel);
        }
        if (result == asr::kVhaOk) {
            Log("StartRecognition Listening");
        } else {
            SetListening(false);
            Log("StartRecognition Failed %d", result);
            // No completion is counted on after a failed start, so the event is set here;
            // otherwise later waits would run out their time and the destructor would hang.
            m_idle.Set();
        }
    }
    Log("-StartRecognition");
    return 1;
}

// Only asks the engine to stop. The recognition is over when Completed sets m_idle, so callers
// that change the bases wait for that as well.
void Recognizer::StopRecognition() {
    Log("+StopRecognition ");
    if (m_loaded && IsListening()) m_engine->Stop(0);
}

bool Recognizer::IsListening() const {
    CLockGuard guard(m_lock);
    return m_listening;
}

void Recognizer::Enable() {
    CLockGuard guard(m_lock);
    if (m_loaded) m_enabled = true;
}

bool Recognizer::IsEnabled() const {
    CLockGuard guard(m_lock);
    return m_enabled;
}

int32_t Recognizer::Misses() const {
    CLockGuard guard(m_lock);
    return m_misses;
}

CWideString Recognizer::AddressField() const {
    CLockGuard guard(m_lock);
    return m_addressField;
}

int32_t Recognizer::AddressState() const {
    CLockGuard guard(m_lock);
    return m_addressState;
}

// Just stores the mode; the bases follow at the next LoadKbForMode.
void Recognizer::SetMode(int32_t mode) {
    m_mode = mode;
}

std::vector<CWideString> Recognizer::Phrases() const {
    CLockGuard guard(m_lock);
    std::vector<CWideString> out;
    for (const Phrase& phrase : m_phrases)
        out.push_back(phrase.spoken);
    return out;
}

std::vector<CWideString> Recognizer::CommandTexts() const {
    CLockGuard guard(m_lock);
    std::vector<CWideString> out;
    for (const Command& command : m_commands)
        out.push_back(command.text);
    return out;
}

int32_t Recognizer::GetResult(RecognizerResult& out) const {
    CLockGuard guard(m_lock);
    out = m_result;
    return 1;
}

// The two lists run in parallel: the engine hears names[i] and the result shows texts[i], so both
// need the same order.
void Recognizer::SetAddressLists(const std::vector<CWideString>& texts, const std::vector<std::string>& names) {
    m_streetTexts = texts;
    m_streetNames = names;
    LoadKbForMode();
}

void Recognizer::LoadKbForMode() {
    if (!m_loaded) return;
    const char* name = m_mode == kModeStates ? kStatesKb : m_mode == kModeCities ? kCitiesKb : "";
    WaitIdle(kIdleWaitMs);
    CLockGuard kbGuard(m_kbLock);
    // A base already loaded for the mode is kept. Streets are loaded anew each time, as their list
    // may have changed.
    if (m_mode != kModeStreets && m_screenKb != nullptr && KbName(m_screenKb) == name) return;
    UnloadKb(m_onlineKb);
    UnloadKb(m_screenKb);
    if (m_mode != kModeStreets) {
        LoadScreenKb(name);
        return;
    }
    asr::VhaKnowledgeBase* kb = nullptr;
    if (m_engine->LoadListKnowledgeBase(kStreetKb, 0, -1, &kb) != asr::kVhaOk || kb == nullptr) {
        UnloadKb(kb);
        return;
    }
    m_onlineKb = kb;
    if (kb->BeginEntry() == 0) return;
    std::vector<int32_t> ids;
    std::vector<const char*> texts;
    for (uint32_t i = 0; i < m_streetNames.size() && i < kMaxStreets; ++i) {
        if (m_streetNames[i].empty()) continue;
        // The id keeps the position in the full list even when empty names are skipped. For
        // "Main", "" and "Oak" the ids are the first id plus 0 and plus 2, and Match subtracts the
        // first id to find the text.
        ids.push_back(asr::kVhaFirstListId + int32_t(i));
        texts.push_back(m_streetNames[i].c_str());
    }
    kb->SetWordList(ids.data(), int32_t(ids.size()), 0, 0, texts.data(), 0);
}

void Recognizer::AddPhrase(Phrase phrase) {
    // Takes the lock itself, because AddCommandPhrase runs without it.
    CLockGuard guard(m_lock);
    m_phrases.push_back(std::move(phrase));
}

// The tests run in order and the first that fits decides: a text with both a comma and "2D" is cut
// at the comma. The phrase keeps the text as it was before the signs are cleaned out below, while
// the caller's entry ends up cleaned.
bool Recognizer::AddCommandPhrase(VoiceCommandEntry& command, int32_t) {
    CWideString& text = command.text;
    const int32_t open = text.Find(u"<");
    const int32_t close = text.Find(u">");
    // Drops everything up to ">" and the one character after it: in "<b> Map" the ">" is at 2, so
    // the text restarts at 4 as "Map". When nothing follows, the start is held at the length and
    // the text becomes empty.
    if (open >= 0 && close >= 0) text = text.Mid(close + 2 <= int32_t(text.GetLength()) ? close + 2 : text.GetLength());

    bool special = true;
    const int32_t cut = text.FindOneOf(u",\n");
    if (cut >= 0) {
        // The part before the first comma or line break is spoken: "Main St, Trenton" is heard as
        // "Main St".
        AddPhrase({text, text.Mid(0, cut), command.name});
    } else if (Contains(text, u"2D", true)) {
        CWideString spoken = text;
        spoken.Replace(u"2D", u"two d");
        AddPhrase({text, spoken, command.name});
    } else if (Contains(text, u"3D", true)) {
        // The whole phrase becomes "three d", whatever else the text holds; the 2D case above
        // keeps the rest of its text.
        const CWideString spoken = Wide(u"three d");
        AddPhrase({text, spoken, command.name});
    } else if (Contains(text, u"0 ") || Contains(text, u"conv", true) || Contains(text, u"persp", true)) {
        // Numbers and display controls are not spoken.
    } else if (text.Compare(Wide(u"Close this pop up."), true) == 0) {
        const CWideString spoken = Wide(u"Close");
        AddPhrase({text, spoken, command.name});
    } else if (text.Compare(Wide(u"OK"), true) == 0) {
        const CWideString spoken = Wide(u"Okay");
        AddPhrase({text, spoken, command.name});
    } else {
        special = false;
    }

    for (const char16_t* sign : kUnspoken)
        text.ReplaceAll(sign, u" ", int32_t(kMaxCleanups));
    // The joining word comes from the translation, so "Food & Gas" is said in the program's
    // language.
    const CWideString conjunction = TranslateString("and", 0);
    text.ReplaceAll(u"&", conjunction.GetBuffer(), int32_t(kMaxCleanups));
    text = text.Trimmed();
    return special;
}

void Recognizer::SetVoiceCommands(const CWideString& screen, const VoiceCommandList& commands) {
    Log("+SetVoiceCommands");
    if (m_loaded) {
        // The running recognition is asked to stop before the vocabulary it matches against is
        // cleared.
        StopRecognition();
        {
            CLockGuard guard(m_lock);
            m_misses = 0;
            m_screenName = screen;
            m_commands.clear();
            m_phrases.clear();
        }
        if (screen.Equals(Wide(kAddressScreen))) {
            // The address screen needs a usable mode: with none set, or streets without a list, it
            // falls back to cities. The commands passed in are not used for this screen.
            if (m_mode == kModeNone || (m_mode == kModeStreets && m_streetNames.empty())) m_mode = kModeCities;
            LoadKbForMode();
        } else {
            for (uint32_t i = 0; i < commands.Count(); ++i) {
                const VoiceCommandEntry* given = commands.GetAt(i);
                if (given == nullptr) continue;
                // Works on a copy, since AddCommandPhrase rewrites the text and the caller's list
                // must stay as it is.
                VoiceCommandEntry command = *given;
                // True means the command either has a phrase of its own or is left out of the
                // vocabulary, so it is not listed among the plain commands.
                if (AddCommandPhrase(command, int32_t(i))) continue;
                CLockGuard guard(m_lock);
                m_commands.push_back({command.text, command.name, command.offered});
            }
            // Waits before taking the lock, because the base in use may only be replaced once the
            // engine has finished with it. The wait ends after 10 seconds at the latest.
            WaitIdle(kIdleWaitMs);
            CLockGuard kbGuard(m_kbLock);
            const std::string name = screen.GetNarrowText();
            // The same screen shown again keeps its base. One heard through the online base has no
            // m_screenKb, so its vocabulary is rebuilt on each call.
            if (m_screenKb == nullptr || KbName(m_screenKb) != name) {
                UnloadKb(m_onlineKb);
                UnloadKb(m_screenKb);
                // A screen without a grammar of its own is heard through its commands.
                if (!LoadScreenKb(name.c_str())) {
                    asr::VhaKnowledgeBase* online = nullptr;
                    if (m_engine->LoadKnowledgeBase(kOnlineKb, 0, &online) == asr::kVhaOk && online != nullptr) {
                        m_onlineKb = online;
                        auto add = [&](const CWideString& said) {
                            if (online->BeginEntry() == 0) return false;
                            const int32_t index = online->EntryIndex();
                            return index >= 0 && online->SetEntryText(index, said.GetBuffer(), 0) == asr::kVhaOk;
                        };
                        // The first entry that fails ends the filling; the entries added before it
                        // stay in use.
                        bool ok = true;
                        for (const Command& command : m_commands)
                            if (ok && command.offered) ok = add(command.text);
                        for (const Phrase& phrase : m_phrases)
                            if (ok) ok = add(phrase.spoken);
                    } else {
                        UnloadKb(online);
                    }
                }
            }
        }
    }
    Log("-SetVoiceCommands");
}

void Recognizer::Recognized(void*, void*, const asr::VhaResult* result) {
    if (result == nullptr) return;
    CWideString text;
    if (result->text != nullptr) text.Assign(result->text);
    Log("EventRecognized %s, %d", text.GetNarrowText(), result->score);

    const RecognizerNotice notice = Match(text, result);
    // Sent after Match has released the lock, so the receiver can call GetResult without waiting
    // for this thread.
    if (notice != kNoNotice) Notify(notice);
}

// Under the lock; the notice to give after it, or kNoNotice.
RecognizerNotice Recognizer::Match(const CWideString& text, const asr::VhaResult* result) {
    CLockGuard guard(m_lock);
    m_heard = text;
    m_heardScore = result->score;
    if (m_screenName.Equals(Wide(kAddressScreen))) {
        m_result.screen = m_screenName;
        m_result.handler = CWideString();
        // Each result fills the next field: state, city, then street. The threshold and the miss
        // count play no part on this screen.
        switch (m_addressState) {
        case 0:
            m_addressField.AssignNarrow("StateField");
            m_result.text = text;
            m_addressState = 1;
            break;
        case 1:
            m_addressField.AssignNarrow("CityField");
            m_result.text = text;
            m_addressState = 2;
            break;
        case 2: {
            m_addressField.AssignNarrow("StreetField");
            // Computed in 64 bits so the subtraction cannot overflow. An id two above the first
            // picks the third street; one outside the list gives an empty text.
            const int64_t at = int64_t(result->id) - asr::kVhaFirstListId;
            m_result.text = at >= 0 && at < int64_t(m_streetTexts.size()) ? m_streetTexts[size_t(at)] : CWideString();
            m_addressState = 3;
            break;
        }
        default:
            break;
        }
        m_result.handler = m_addressField;
        if (SpeechMgr* speech = Speech::Instance().SpeechMgrIfUp()) {
            Utterance said;
            said.text = text;
            speech->Say(said);
        }
        return RecognizerNotice::kRecognised;
    }
    // Lower scores are better: with a threshold of 500, 499 is accepted and 500 counts as a miss.
    // The first two misses ask for another try; the third turns voice commands off and sends no
    // notice, which ends the repeating.
    if (result->score >= m_threshold) {
        ++m_misses;
        if (m_misses < kMaxMisses) return RecognizerNotice::kListenAgain;
        m_enabled = false;
        return kNoNotice;
    }
    // Cleared first: a text that matches nothing must not run the previous command again.
    m_result = RecognizerResult();
    const Phrase* phrase = nullptr;
    // Phrases are tried before plain commands, and in both lists the first match wins. The result
    // carries the original text, so hearing "Okay" yields the command "OK".
    for (const Phrase& candidate : m_phrases)
        if (phrase == nullptr && candidate.spoken.Equals(text)) phrase = &candidate;
    if (phrase != nullptr) {
        m_result = {phrase->text, phrase->handler, m_screenName};
    } else {
        for (const Command& command : m_commands)
            if (m_result.handler.IsEmpty() && command.text.Trimmed().Equals(text))
                m_result = {command.text, command.handler, m_screenName};
    }
    // An accepted text that fits no command asks for another try without adding a miss, as does a
    // match whose handler is empty.
    return m_result.handler.IsEmpty() ? RecognizerNotice::kListenAgain : RecognizerNotice::kRecognised;
}

void Recognizer::SetListening(bool on) {
    CLockGuard guard(m_lock);
    m_listening = on;
}

void Recognizer::Completed(int32_t number, void*, int32_t code) {
    if (code == asr::kVhaTimeout) Log("eventCompleted TIMEOUT %d %d", number, code);
    else Log("eventCompleted %d %d", number, code);
    // The flag is cleared before the event is set, so a thread woken by m_idle no longer finds the
    // recogniser listening.
    SetListening(false);
    m_idle.Set();
}

// Treated like a single completion, so either callback frees the threads waiting on m_idle.
void Recognizer::CompletedAll(int32_t number, void* unused, int32_t code) {
    Completed(number, unused, code);
}
