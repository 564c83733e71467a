/*
 * Keeps the list of voices per language, the selected voice and the folders speech is read from.
 * Loading reads the directories, fills the list from the XML voice list and the speech engine when
 * it is wanted, and then settles on a voice that can be heard in the current language and hands it
 * to the player. The list is filled once and stays until it is cleared, so lookups after the first
 * are cheap. m_listLock guards the list and its two "done" flags, m_lock the directories, the
 * selected voice and the prompt pack; the two are not held together, and disk and engine questions
 * about voices are asked with neither held.
 */
#include "speech/SpeechSettings.h"

#include <cstdio>
#include <cstring>

#include "ixml.h"

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/TextCompare.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CNarrowString.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SvoxTtsPlayer.h"
#include "speech/TtsPlayer.h"

namespace {

constexpr const char* kSpeechSection = "Speech";
constexpr const char* kVoiceNameKey = "VoiceName";
constexpr const char* kVoiceTypeKey = "VoiceType";
constexpr const char* kUserSettingsSection = "User Settings";
constexpr const char* kMapSleepTtsKey = "MapSleepTTS";
constexpr const char* kApplicationSection = "Application";
constexpr const char* kFirstRunKey = "HomeScreenUseFirstRun";
constexpr const char* kWelcomeFileKey = "WelcomeFile";
constexpr int32_t kLocaleChars = 64;
// The locale as it is sought in Speech\WelcomeFile.
constexpr int32_t kWelcomeLocaleChars = 32;
constexpr const char* kLanguagesElement = "ArrayOfLanguages";
constexpr const char* kNameAttribute = "Name";
constexpr const char* kIdAttribute = "ID";
constexpr const char* kUrlAttribute = "URL";
constexpr const char* kFormatAttribute = "Format";
constexpr const char* kLogCategory = "speech";
constexpr uint32_t kLogLevel = 5;
constexpr const char16_t* kWelcomeOgg = u"trvowelcome.ogg";
constexpr const char16_t* kWelcomeWav = u"trvowelcome.wav";
// OnEvent handles exactly these two ids; a new one needs a branch there as well.
constexpr uint32_t kListenedEvents[] = {SpeechSettings::kEventDataChanged, kEventLanguageReloaded};

// Without a configuration store every setting reads as 0, so callers see a switch as off.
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
    // Zero-filled, so a lookup that writes nothing leaves an empty locale, which
    // MakeVoiceDirLocked tests for.
    char16_t locale[kLocaleChars] = {};
    GetLanguageLocale(language != nullptr ? language->CurrentLanguageId() : 0, locale, kLocaleChars, true);
    CWideString text;
    text.Assign(locale);
    return text;
}

// An empty path counts as having no separator. Callers that must not turn an empty path into a
// bare "\" test IsEmpty themselves.
bool EndsWithSeparator(const CWideString& path) {
    const uint32_t n = path.GetLength();
    return n > 0 && (path.GetBuffer()[n - 1] == u'\\' || path.GetBuffer()[n - 1] == u'/');
}

// The directory without its trailing separator.
CWideString WithoutSeparator(const CWideString& directory) {
    // Takes off one separator at most: "a\b\" becomes "a\b", and "a\b" comes back as it is.
    if (!EndsWithSeparator(directory)) return directory;
    return directory.Mid(0, int32_t(directory.GetLength()) - 1);
}

// Leading digits are enough for sscanf: "12x" reads as 12. A missing attribute or one that does
// not start with a number reads as 0.
int32_t ReadDecimal(IXML_Element* element, const char* attribute) {
    const char* text = ixmlElement_getAttribute(element, attribute);
    int32_t value = 0;
    if (text == nullptr || std::sscanf(text, "%d", &value) != 1) return 0;
    return value;
}

// The attribute text belongs to the document; widening it makes a copy that outlives
// ixmlDocument_free.
CWideString ReadText(IXML_Element* element, const char* attribute) {
    CWideString text;
    text.AssignNarrow(ixmlElement_getAttribute(element, attribute));
    return text;
}

// The child elements of a node, in order.
IXML_Element* FirstElement(IXML_Node* parent) {
    // Line breaks and comments between elements are nodes too, so they are skipped by type. The
    // cast holds because an IXML_Element starts with its IXML_Node, the member n that NextElement
    // uses for the way back.
    for (IXML_Node* node = ixmlNode_getFirstChild(parent); node; node = ixmlNode_getNextSibling(node))
        if (ixmlNode_getNodeType(node) == eELEMENT_NODE) return reinterpret_cast<IXML_Element*>(node);
    return nullptr;
}

IXML_Element* NextElement(IXML_Element* element) {
    for (IXML_Node* node = ixmlNode_getNextSibling(&element->n); node; node = ixmlNode_getNextSibling(node))
        if (ixmlNode_getNodeType(node) == eELEMENT_NODE) return reinterpret_cast<IXML_Element*>(node);
    return nullptr;
}

// A voice's name becomes a folder name under its language's: it may hold no separator and no "..".
bool IsSafeFolderName(const CWideString& name) {
    // The colon is refused as well because it could name a drive. The test for ".." looks anywhere
    // in the name, so "a..b" is refused too. An empty name passes here; VoiceSpeaks refuses it for
    // recorded voices.
    return name.FindOneOf(u"\\/:") < 0 && name.Find(u"..") < 0;
}

// The format must hold exactly one %s, for the text. A line composed beforehand goes in as the
// text with the format "%s", so a percent sign in a voice name is not read as a conversion.
void LogSettings(const char* format, const char* text) {
    if (CLogMgr* log = GetLogMgr()) {
        const int32_t category = log->GetCategory(kLogCategory);
        log->Printf(category, kLogLevel, __FILE__, __LINE__, format, text);
        log->ReleaseCategory(category);
    }
}

CWideString LanguageLocale(int32_t languageId, int32_t chars) {
    char16_t locale[kLocaleChars] = {};
    // The length is capped at the buffer's size, so a caller may ask for a shorter locale (32 for
    // the welcome setting) but not for more than fits.
    GetLanguageLocale(languageId, locale, chars < kLocaleChars ? chars : kLocaleChars, true);
    CWideString text;
    text.Assign(locale);
    return text;
}

int32_t CurrentLanguageId() {
    Language* language = GetLanguage();
    return language != nullptr ? language->CurrentLanguageId() : 0;
}

bool IsDirectory(const CWideString& path) {
    CFileSystem* fs = GetFileSystem();
    return fs != nullptr && fs->IsDirectoryNarrow(path.GetNarrowText()) != 0;
}

// Gives null when no engine is up or the one that is up is no TtsPlayer. It does not load one;
// MatchTtsVoices does that and then asks again.
TtsPlayer* Engine() {
    SpeechPlayer* engine = Speech::Instance().TtsEngineIfUp();
    return engine != nullptr ? engine->AsTtsPlayer() : nullptr;
}

// The welcome stem of a prompt id, or null.
const char16_t* WelcomeStem(int32_t promptId) {
    // The stems carry no extension. For any other id the null makes GetWelcomePath stop at the
    // folder.
    switch (promptId) {
    case 1: return u"trvowelcome";
    case 2: return u"trvowelcomelive";
    case 3: return u"trvowelcomepro";
    case 5: return u"trvowelcometruck";
    case 6: return u"trvowelcomelivetruck";
    case 4:
    case 7:
    case 8: return u"trvowelcomelivepro";
    default: return nullptr;
    }
}

} // namespace

// A deep copy: each voice is duplicated, so a copy handed out by FindVoiceLanguage can be used
// after the list lock is dropped, even if the list is cleared meanwhile.
VoiceLanguage::VoiceLanguage(const VoiceLanguage& other) : name(other.name), id(other.id) {
    for (uint32_t i = 0; i < other.voices.Count(); ++i)
        if (VoiceEntry* voice = other.voices.GetAt(i)) voices.AppendCopy(voice);
}

VoiceLanguage& VoiceLanguage::operator=(const VoiceLanguage& other) {
    // Without this test, assigning an object to itself would clear the very voices it is about to
    // copy.
    if (this == &other) return *this;
    name = other.name;
    id = other.id;
    voices.Clear();
    for (uint32_t i = 0; i < other.voices.Count(); ++i)
        if (VoiceEntry* voice = other.voices.GetAt(i)) voices.AppendCopy(voice);
    return *this;
}

// Appends to out and does not clear it. False means null bytes, no memory or text that is not XML;
// a well-formed document without the languages element gives true and adds nothing.
bool ParseVoiceList(const char* bytes, size_t size, VoiceList& out) {
    if (bytes == nullptr) return false;
    // The parser wants a terminated text; a NUL inside ends the document there.
    auto* text = static_cast<char*>(AllocBlock(size + 1, nullptr, false, false));
    if (text == nullptr) return false;
    std::memcpy(text, bytes, size);
    text[size] = 0;
    IXML_Document* document = nullptr;
    const int parsed = ixmlParseBufferEx(text, &document);
    // The parsed document holds its own copies of the strings, so the text can go at once, whether
    // parsing succeeded or not.
    ProgramFree(text);
    if (parsed != IXML_SUCCESS || document == nullptr) {
        if (document != nullptr) ixmlDocument_free(document);
        return false;
    }
    IXML_NodeList* found = ixmlDocument_getElementsByTagName(document, kLanguagesElement);
    IXML_Node* list = found != nullptr ? ixmlNodeList_item(found, 0) : nullptr;
    // Freeing the node list frees only the list; the node belongs to the document and stays valid
    // until ixmlDocument_free at the end.
    if (found != nullptr) ixmlNodeList_free(found);
    if (list != nullptr) {
        for (IXML_Element* element = FirstElement(list); element; element = NextElement(element)) {
            VoiceLanguage language;
            language.name = ReadText(element, kNameAttribute);
            language.id = ReadDecimal(element, kIdAttribute);
            for (IXML_Element* v = FirstElement(&element->n); v; v = NextElement(v)) {
                VoiceEntry voice;
                voice.name = ReadText(v, kNameAttribute);
                if (!IsSafeFolderName(voice.name)) {
                    LogSettings("voice list: voice name '%s' dropped (it would leave its folder)",
                            voice.name.GetNarrowText());
                    // Only this voice is left out; its language is still added, with whatever
                    // other voices it has.
                    continue;
                }
                // The XML gives no separate display name, so the folder name is shown; engine
                // voices bring their own in MatchTtsVoices.
                voice.displayName = voice.name;
                voice.url = ReadText(v, kUrlAttribute);
                voice.format = ReadDecimal(v, kFormatAttribute);
                language.voices.AppendCopy(&voice);
            }
            out.AppendCopy(&language);
        }
    }
    ixmlDocument_free(document);
    return true;
}

// Loads before subscribing, so the first load is finished before events are asked for.
SpeechSettings::SpeechSettings() : CEventListener(kListenedEvents, sizeof kListenedEvents / sizeof kListenedEvents[0]) {
    Load();
    Subscribe();
}

SpeechSettings::~SpeechSettings() {
    // Events are stopped before the pack is freed, because both events OnEvent handles can lead to
    // a new selection that works on it.
    Unsubscribe();
    HeapDelete(m_promptPack);
}

// The order matters: the speech directory comes first because the scan and the selection both
// build voice folders from it, and the voice is selected before its folder is put together at the
// end.
void SpeechSettings::Load() {
    {
        CLockGuard guard(m_lock);
        m_speechDir = ReadDirectory("SpeechDir");
    }
    // With this setting non-zero the list is built now; otherwise it is built when
    // FindSpeakingVoice or EnsureWelcomeFolder first needs it.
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
    // SelectVoice builds the folder only for recorded voices, so it is built here for the engine's
    // voices too.
    MakeVoiceDirLocked(false);
    m_audioDir = ReadDirectory("AudioDir");
}

// Call with m_lock held. With speech directory "S\", locale "en-US" and voice "Anna" the result is
// "S\en-US\Anna\"; without a voice name it is "S\en-US\", and without a locale just "S\". Nothing
// is put between directory and locale, so the directory has to end with its separator.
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

// Tells whether a voice would be heard in the current language. For the engine the name plays no
// part: engine, lingware and instruction handling decide. A recorded voice needs its own folder
// under the language's, with a welcome file or a prompt pack in it.
bool SpeechSettings::VoiceSpeaks(const CWideString& name, int32_t type) {
    if (type == kVoiceTts) {
        TtsPlayer* engine = Engine();
        // The lingware lies in the speech folder, the engine's library beside the program: both or
        // nothing is heard.
        return engine != nullptr && engine->IsUsable() != 0 && engine->HasLingware(CurrentLanguageId()) != 0 &&
               engine->HandlesInstructions() != 0;
    }
    // The name may come from the configuration instead of the parsed list, so it is checked again
    // before it becomes part of a path.
    if ((type != kVoiceWav && type != kVoiceOgg) || name.IsEmpty() || !IsSafeFolderName(name)) return false;
    CWideString folder = SpeechDir();
    folder.Append(LanguageLocale(CurrentLanguageId(), kLocaleChars));
    folder.Append(u"\\");
    folder.Append(name);
    // The check reports the format it finds; that goes into a local copy, as only the yes or no is
    // wanted here.
    int32_t format = type;
    return IsDirectory(folder) && CheckRecordedVoiceFolder(folder, format);
}

// Takes the first voice in list order that speaks the current language. The two arguments are
// written only when it returns true, so on false the caller still has what it passed in.
bool SpeechSettings::FindSpeakingVoice(CWideString& name, int32_t& type) {
    ScanVoices();
    MatchTtsVoices();
    const int32_t languageId = CurrentLanguageId();
    // A copy, so the list is not locked while each voice is looked up on disk or asked of the
    // engine.
    const VoiceLanguage language = FindVoiceLanguage(languageId);
    for (uint32_t i = 0; i < language.voices.Count(); ++i) {
        const VoiceEntry* voice = language.voices.GetAt(i);
        if (voice == nullptr || !VoiceSpeaks(voice->name, voice->format)) continue;
        name = voice->name;
        type = voice->format;
        return true;
    }
    // A language the list has no voice for may still have the engine's lingware.
    if (VoiceSpeaks(CWideString(), kVoiceTts)) {
        name.AssignNarrow(SvoxTtsPlayer::VoiceName(languageId));
        type = kVoiceTts;
        return true;
    }
    return false;
}

// Separates the voice asked for from the voice used. If "Anna" is requested and only "Ben" speaks
// the current language, m_voiceName and m_voiceType become Ben's while the configuration keeps
// Anna and her type, which the next Load reads again.
void SpeechSettings::SelectVoice(const CWideString& requested, int32_t requestedType) {
    // The setting keeps the driver's choice, so that it comes back with a language that has it.
    CNarrowString* narrow = requested.GetNarrow();
    Config_SetUserString(kSpeechSection, kVoiceNameKey, narrow != nullptr ? narrow->GetBuffer() : "");
    // A request by name alone is turned into a concrete type, so the value stored at the end is
    // one that VoiceSpeaks can judge.
    const int32_t storedType = requestedType == kVoiceByName ? GetVoiceFormat(requested) : requestedType;
    CWideString name = requested;
    int32_t type = storedType;
    // A voice the language has no recording or lingware for would leave every instruction unheard.
    if (!VoiceSpeaks(name, type)) {
        const CWideString locale = LanguageLocale(CurrentLanguageId(), kLocaleChars);
        // Sized for two voice names and the words around them; snprintf cuts off whatever goes
        // beyond.
        char line[kMaxVoiceNameBytes * 2 + 128];
        // When no voice is found, name and type are still the requested ones and the selection
        // goes on with them; the log line is then the only sign.
        if (FindSpeakingVoice(name, type)) {
            std::snprintf(line, sizeof line, "the voice \"%s\" does not speak %s: speaking with \"%s\"",
                          requested.GetNarrowText(), locale.GetNarrowText(), name.GetNarrowText());
        } else {
            std::snprintf(line, sizeof line, "the voice \"%s\" does not speak %s, and no installed voice does",
                          requested.GetNarrowText(), locale.GetNarrowText());
        }
        LogSettings("%s", line);
    }
    {
        // Held just for the two fields and dropped before the calls into the players below.
        CLockGuard guard(m_lock);
        m_voiceName = name;
        m_voiceType = type;
    }

    if (type == kVoiceWav || type == kVoiceOgg) {
        // A recorded voice takes no time from the map while it speaks.
        DQorUtil::Instance().SetMapPauseWhileSpeaking(0);
        Speech::Instance().SelectPlayer(type == kVoiceWav ? kPlayerWav : kPlayerOgg);
        CLockGuard guard(m_lock);
        // Builds on the name stored above. For "Anna" the folder is "S\en-US\Anna\" and the pack's
        // base path "S\en-US\Anna\Anna", to which the data extension is added for the file test.
        MakeVoiceDirLocked(true);
        CWideString base = m_voiceDir;
        base.Append(name);
        CWideString data = base;
        data.Append(PromptPack::kDataExtension);
        CFileSystem* fs = GetFileSystem();
        if (fs != nullptr && fs->IsFile(data.GetBuffer())) {
            m_promptPackFound = true;
            // Replaced under m_lock because ReadVoicePackEntry reads from the pack under the same
            // lock. A voice without a data file leaves the earlier pack in place; the folder
            // comparison there keeps it from answering for another voice.
            HeapDelete(m_promptPack);
            m_promptPack = HeapNew<PromptPack>();
            // The result of opening is not looked at here; ReadVoicePackEntry asks IsValid before
            // each read.
            if (m_promptPack != nullptr) m_promptPack->Open(base, false);
        }
    } else if (type == kVoiceTts) {
        // Unlike a recorded voice, the engine's voice may pause the map while it speaks, as the
        // user's setting says.
        DQorUtil::Instance().SetMapPauseWhileSpeaking(ReadInt(kUserSettingsSection, kMapSleepTtsKey));
        CNarrowString* voice = name.GetNarrow();
        Speech::Instance().SetTtsVoice(voice != nullptr ? voice->GetBuffer() : "");
    }
    // The requested voice's type, not the substitute's, so that it matches the name stored at the
    // top.
    Config_SetUserInt(kSpeechSection, kVoiceTypeKey, storedType);
}

// Looks through all languages, not just the current one, and takes the first match. A name the
// list does not have gets the type last stored in the configuration.
int32_t SpeechSettings::GetVoiceFormat(const CWideString& name) {
    {
        CLockGuard guard(m_listLock);
        const uint32_t n = name.GetLength();
        for (uint32_t i = 0; i < m_languages.Count(); ++i) {
            const VoiceLanguage* language = m_languages.GetAt(i);
            for (uint32_t j = 0; language != nullptr && j < language->voices.Count(); ++j) {
                const VoiceEntry* voice = language->voices.GetAt(j);
                // The length is tested first, so that comparing n characters cannot run past the
                // end of a shorter stored name. The comparison is exact in case.
                if (voice != nullptr && voice->name.GetLength() >= n &&
                    std::memcmp(voice->name.GetBuffer(), name.GetBuffer(), n * sizeof(char16_t)) == 0)
                    return voice->format;
            }
        }
    }
    return ReadInt(kSpeechSection, kVoiceTypeKey);
}

void SpeechSettings::EnsureWelcomeFolder(CWideString& path) {
    char welcome[kMaxWelcomeFileBytes + 1] = {};
    if (ConfigStore* store = GetConfigStore()) store->GetString(kSpeechSection, kWelcomeFileKey, welcome, sizeof welcome);
    const CWideString locale = LanguageLocale(CurrentLanguageId(), kWelcomeLocaleChars);
    CWideString setting;
    setting.AssignNarrow(welcome);
    if (!locale.IsEmpty() && setting.Find(locale.GetBuffer(), 0, true) >= 0) {
        path = setting;
        return;
    }
    ScanVoices();
    MatchTtsVoices();
    const VoiceLanguage language = FindVoiceLanguage(CurrentLanguageId());
    // The first Ogg voice of the current language is written to the configuration as locale and
    // name, for example "en-US\Anna", where GetWelcomePath finds it next time without a search.
    for (uint32_t i = 0; i < language.voices.Count(); ++i) {
        const VoiceEntry* voice = language.voices.GetAt(i);
        if (voice == nullptr || voice->format != kVoiceOgg) continue;
        setting = locale;
        setting.Append(u"\\");
        setting.Append(voice->name);
        Config_SetUserString(kSpeechSection, kWelcomeFileKey, setting.GetNarrowText());
        break;
    }
    // The setting is relative to the speech directory. With neither an Ogg voice nor a stored
    // setting, the path is the speech directory itself.
    path = SpeechDir();
    path.Append(setting);
}

// Gives folder and stem without an extension: the setting "en-US\Anna" and prompt 2 give
// "S\en-US\Anna\trvowelcomelive". An unknown prompt id gives the folder alone and still returns
// true; false means that the path came out empty.
bool SpeechSettings::GetWelcomePath(int32_t promptId, CWideString& path) {
    char welcome[kMaxWelcomeFileBytes + 1] = {};
    if (ConfigStore* store = GetConfigStore()) store->GetString(kSpeechSection, kWelcomeFileKey, welcome, sizeof welcome);
    if (welcome[0] != 0) {
        path = SpeechDir();
        CWideString setting;
        setting.AssignNarrow(welcome);
        path.Append(setting);
    } else {
        EnsureWelcomeFolder(path);
    }
    if (!path.IsEmpty() && !EndsWithSeparator(path)) path.Append(u"\\");
    if (const char16_t* stem = WelcomeStem(promptId)) path.Append(stem);
    return !path.IsEmpty();
}

// Looks for a welcome file first and for a prompt pack second. Ogg is tried before Wav, so a
// folder with both counts as Ogg. On false the format is left as the caller set it.
bool SpeechSettings::CheckRecordedVoiceFolder(const CWideString& folder, int32_t& format) {
    CFileSystem* fs = GetFileSystem();
    if (fs == nullptr) return false;
    for (const char16_t* welcome : {kWelcomeOgg, kWelcomeWav}) {
        CWideString path = folder;
        if (!EndsWithSeparator(path)) path.Append(u"\\");
        path.Append(welcome);
        if (fs->IsFile(path.GetBuffer())) {
            format = path.Find(u".ogg") >= 0 ? kVoiceOgg : kVoiceWav;
            return true;
        }
    }
    // Any file whose name ends in "dat" counts as a prompt pack. The list ends with a null
    // pointer, so a null first entry means that nothing matched; it is freed before either way
    // out.
    char** files = fs->ListFiles(folder.GetNarrowText(), "*dat");
    const bool found = files != nullptr && files[0] != nullptr;
    CFileSystem::FreeFileList(files);
    if (!found) return false;
    {
        CLockGuard guard(m_lock);
        m_promptPackFound = true;
    }
    // A folder with only a pack is treated as an Ogg voice, which makes SelectVoice choose the Ogg
    // player and open the pack.
    format = kVoiceOgg;
    return true;
}

// Fills a private list without the lock, since it reads files and asks the engine, then locks
// again to publish it. The flag is tested both times, because two threads can get past the first
// test together.
void SpeechSettings::ScanVoices() {
    {
        CLockGuard guard(m_listLock);
        if (m_voicesScanned) return;
    }
    VoiceList scanned{kLanguagesGrowBy};
    CFileSystem* fs = GetFileSystem();
    ConfigStore* store = GetConfigStore();
    if (fs != nullptr && store != nullptr) {
        CWideString path = store->GetRuntimeDir();
        if (!path.IsEmpty() && !EndsWithSeparator(path)) path.Append(u"\\");
        path.Append(kVoiceListFile);
        uint8_t* bytes = nullptr;
        size_t size = 0;
        if (fs->IsFile(path.GetBuffer()) && fs->ReadWholeFile(path.GetBuffer(), &bytes, &size, kMaxVoiceListBytes) == CFileSystem::kFileRead)
            ParseVoiceList(reinterpret_cast<const char*>(bytes), size, scanned);
        ProgramFree(bytes);
    }
    TtsPlayer* engine = Engine();
    const bool usable = engine != nullptr && engine->IsUsable() != 0;
    const CWideString speechDir = SpeechDir();
    for (uint32_t i = 0; i < scanned.Count(); ++i) {
        VoiceLanguage* language = scanned.GetAt(i);
        if (language == nullptr) continue;
        CWideString folder = speechDir;
        folder.Append(LanguageLocale(language->id, kLocaleChars));
        folder.Append(u"\\");
        const bool folderExists = IsDirectory(folder);
        // No step in the loop head: RemoveAt moves the next voice to index j. Removing index 1 of
        // three puts the third at 1, and stepping on would skip it.
        for (uint32_t j = 0; j < language->voices.Count();) {
            VoiceEntry* voice = language->voices.GetAt(j);
            if (voice != nullptr && voice->format == kVoiceTts) {
                // An engine voice is of no use without a usable engine, so it leaves the list; a
                // recorded voice that is not on disk stays, only without being marked available.
                if (!usable) {
                    language->voices.RemoveAt(j);
                    continue;
                }
                if (engine->HasLingware(language->id) != 0) voice->state = VoiceEntry::kStateAvailable;
            } else if (voice != nullptr && folderExists) {
                CWideString voiceFolder = folder;
                voiceFolder.Append(voice->name);
                // What lies on disk wins over the list: a voice listed as Wav whose folder holds
                // trvowelcome.ogg becomes an Ogg voice.
                int32_t format = voice->format;
                if (IsDirectory(voiceFolder) && CheckRecordedVoiceFolder(voiceFolder, format)) {
                    voice->state = VoiceEntry::kStateAvailable;
                    voice->format = format;
                }
            }
            ++j;
        }
    }
    CLockGuard guard(m_listLock);
    // Another thread may have scanned meanwhile: the first scan stands.
    if (m_voicesScanned) return;
    for (uint32_t i = 0; i < scanned.Count(); ++i)
        if (VoiceLanguage* language = scanned.GetAt(i)) m_languages.AppendCopy(language);
    // Set even when no voice list could be read, so the files are not tried again until
    // ClearVoiceList resets the flag.
    m_voicesScanned = true;
}

// Puts the language before the first one whose id is not smaller: 7 goes to index 2 among 2, 5, 9.
// It does not look for the id already being there; the caller does that first. Returns -1 when
// memory or the insert fails.
int32_t SpeechSettings::InsertLanguage(int32_t languageId) {
    VoiceLanguage language;
    language.id = languageId;
    char16_t family[kLocaleChars] = {};
    GetLanguageFamilyName(languageId, family, kLocaleChars);
    language.name.Assign(family);
    int32_t position;
    {
        CLockGuard guard(m_listLock);
        uint32_t at = 0;
        while (at < m_languages.Count() && m_languages.GetAt(at) != nullptr && m_languages.GetAt(at)->id < languageId)
            ++at;
        VoiceLanguage* copy = HeapNew<VoiceLanguage>(language);
        if (copy == nullptr) return -1;
        if (m_languages.Insert(copy, at) == CPtrArray::kFailed) {
            // A failed insert has not taken the copy over, so it is freed here.
            HeapDelete(copy);
            return -1;
        }
        position = int32_t(at);
    }
    // Sent after the list lock is released, so a listener may read the list from its handler.
    if (CEventBus* bus = DQorUtil::Instance().GetEventBus()) bus->Send(kEventLanguageAdded, nullptr);
    return position;
}

void SpeechSettings::MatchTtsVoices() {
    TtsPlayer* engine = Engine();
    if (engine == nullptr) {
        // The engine may not be up yet, so it is loaded once and asked for again. If there is
        // still none, the flag stays unset and the next call tries anew.
        Speech::Instance().LoadTtsEngine();
        engine = Engine();
        if (engine == nullptr) return;
    }
    {
        CLockGuard guard(m_listLock);
        if (m_ttsVoicesMatched) return;
    }
    if (engine->IsUsable() == 0) {
        const int32_t count = engine->GetLanguageCount();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = engine->GetLanguageIdAt(i);
            // The engine is asked before the list is locked.
            OwnedPtrArray<VoiceEntry> voices{VoiceLanguage::kVoicesGrowBy};
            const int32_t names = engine->GetVoiceNames(i);
            for (int32_t j = 0; j < names; ++j) {
                VoiceEntry voice;
                voice.name = engine->GetVoiceNameAt(j);
                voice.displayName = engine->GetVoiceDisplayName(voice.name, i);
                voice.format = kVoiceTts;
                voice.state = engine->GetVoiceState(i);
                voice.url = engine->GetVoiceUrl(i);
                voices.AppendCopy(&voice);
            }
            int32_t position = FindLanguageIndex(id);
            if (position < 0) position = InsertLanguage(id);
            if (position < 0) continue;
            CLockGuard guard(m_listLock);
            VoiceLanguage* language = m_languages.GetAt(uint32_t(position));
            for (uint32_t j = 0; language != nullptr && j < voices.Count(); ++j) {
                VoiceEntry* copy = HeapNew<VoiceEntry>(*voices.GetAt(j));
                // Each goes in at the front, so engine voices stand before the listed ones and in
                // reverse: A then B, added to a list holding C, gives B, A, C.
                if (copy != nullptr && language->voices.Insert(copy, 0) == CPtrArray::kFailed) HeapDelete(copy);
            }
        }
    }
    CLockGuard guard(m_listLock);
    m_ttsVoicesMatched = true;
}

// List and flags change under one lock. If a flag stayed set, the next scan or match would return
// at once and the list would stay empty.
void SpeechSettings::ClearVoiceList() {
    CLockGuard guard(m_listLock);
    m_languages.Clear();
    m_ttsVoicesMatched = false;
    m_voicesScanned = false;
}

void SpeechSettings::Reload() {
    ClearVoiceList();
    Load();
}

int32_t SpeechSettings::OnEvent(uint32_t id, CEventPayload*) {
    // Another language makes the voice's folder (and the engine's lingware) another: the stored voice
    // is selected again for it, or a voice that speaks it.
    if (id == kEventLanguageReloaded) {
        Speech::Instance().ReloadVoice();
        return 0;
    }
    if (id != kEventDataChanged) return 0;
    // The list has to be emptied before loading, or the old one would be kept; the player takes up
    // its voice only after the settings are new.
    ClearVoiceList();
    Load();
    Speech::Instance().ReloadVoice();
    return 0;
}

// The index counts languages, not voices. On 0 nothing is written to out, which also covers a list
// that shrank after LanguageCount was asked.
int SpeechSettings::GetVoiceEntry(uint32_t index, VoiceLanguage& out) const {
    CLockGuard guard(m_listLock);
    const VoiceLanguage* language = index < m_languages.Count() ? m_languages.GetAt(index) : nullptr;
    if (language == nullptr) return 0;
    out = *language;
    return 1;
}

uint32_t SpeechSettings::LanguageCount() const {
    CLockGuard guard(m_listLock);
    return m_languages.Count();
}

int32_t SpeechSettings::FindLanguageIndex(int32_t languageId) const {
    CLockGuard guard(m_listLock);
    for (uint32_t i = 0; i < m_languages.Count(); ++i)
        if (m_languages.GetAt(i) != nullptr && m_languages.GetAt(i)->id == languageId) return int32_t(i);
    return -1;
}

// Returns a deep copy, made under the lock; an unknown id gives a language without voices, so
// callers can loop over it untested.
VoiceLanguage SpeechSettings::FindVoiceLanguage(int32_t languageId) const {
    CLockGuard guard(m_listLock);
    for (uint32_t i = 0; i < m_languages.Count(); ++i)
        if (m_languages.GetAt(i) != nullptr && m_languages.GetAt(i)->id == languageId) return *m_languages.GetAt(i);
    return VoiceLanguage();
}

// Filters a copy; the list itself keeps its missing voices. Indices can therefore differ from
// those MarkVoiceUnavailable and FindVoiceForLanguage take: if the first voice is missing, index 0
// here is index 1 there. Voices marked unavailable are kept.
VoiceLanguage SpeechSettings::GetAvailableVoices(int32_t languageId) const {
    VoiceLanguage language = FindVoiceLanguage(languageId);
    for (uint32_t j = 0; j < language.voices.Count();) {
        const VoiceEntry* voice = language.voices.GetAt(j);
        if (voice == nullptr || voice->state == VoiceEntry::kStateMissing)
            language.voices.RemoveAt(j);
        else
            ++j;
    }
    return language;
}

VoiceEntry SpeechSettings::FindVoiceForLanguage(int32_t languageId, int32_t voiceIndex) const {
    CLockGuard guard(m_listLock);
    for (uint32_t i = 0; i < m_languages.Count(); ++i) {
        const VoiceLanguage* language = m_languages.GetAt(i);
        if (language == nullptr || language->id != languageId) continue;
        // An index out of range ends the search and gives a default entry, the same answer as for
        // an unknown language.
        if (voiceIndex < 0 || uint32_t(voiceIndex) >= language->voices.Count()) break;
        if (const VoiceEntry* voice = language->voices.GetAt(uint32_t(voiceIndex))) return *voice;
        break;
    }
    return VoiceEntry();
}

void SpeechSettings::GetSelectedVoiceDisplayName(CWideString& out) const {
    // Fetched before the list is locked, because VoiceName takes m_lock. Without a match, out
    // keeps its old text.
    const CWideString selected = VoiceName();
    CLockGuard guard(m_listLock);
    for (uint32_t i = 0; i < m_languages.Count(); ++i) {
        const VoiceLanguage* language = m_languages.GetAt(i);
        for (uint32_t j = 0; language != nullptr && j < language->voices.Count(); ++j) {
            const VoiceEntry* voice = language->voices.GetAt(j);
            if (voice != nullptr && voice->name.Equals(selected)) {
                out = voice->displayName;
                return;
            }
        }
    }
}

// Returns 1 when the voice was found and marked, 0 otherwise. The mark lives only in the list, so
// it is gone after ClearVoiceList; until then SelectVoiceByDisplayName passes over the voice.
int SpeechSettings::MarkVoiceUnavailable(int32_t languageId, int32_t voiceIndex) {
    CLockGuard guard(m_listLock);
    for (uint32_t i = 0; i < m_languages.Count(); ++i) {
        VoiceLanguage* language = m_languages.GetAt(i);
        if (language == nullptr || language->id != languageId) continue;
        if (voiceIndex < 0 || uint32_t(voiceIndex) >= language->voices.Count()) return 0;
        VoiceEntry* voice = language->voices.GetAt(uint32_t(voiceIndex));
        if (voice == nullptr) return 0;
        voice->state = VoiceEntry::kStateUnavailable;
        return 1;
    }
    return 0;
}

void SpeechSettings::SelectVoiceByIndex(const VoiceLanguage& language, int32_t voiceIndex) {
    // Only the id of the caller's copy is used; the voice itself comes from the current list.
    const VoiceEntry voice = FindVoiceForLanguage(language.id, voiceIndex);
    SelectVoice(voice.name, kVoiceByName);
}

bool SpeechSettings::SelectVoiceByDisplayName(const VoiceLanguage& language, const CWideString& displayName) {
    // A private copy, so the voice's name stays valid while SelectVoice runs, even if the list is
    // cleared then.
    const VoiceLanguage listed = FindVoiceLanguage(language.id);
    for (uint32_t j = 0; j < listed.voices.Count(); ++j) {
        const VoiceEntry* voice = listed.voices.GetAt(j);
        if (voice == nullptr || voice->state != VoiceEntry::kStateAvailable) continue;
        // Display names are compared without regard to case and by length; 0 means equal. The
        // selection then goes by the voice's own name, since that is what its folder is called.
        if (CompareWideFoldedCounted(voice->displayName.GetBuffer(), int32_t(voice->displayName.GetLength()),
                                     displayName.GetBuffer(), int32_t(displayName.GetLength())) != 0)
            continue;
        SelectVoice(voice->name, kVoiceByName);
        return true;
    }
    return false;
}

// This and the getters below return copies made under the lock, as SelectVoice or Load may change
// the fields from another thread.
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

int32_t SpeechSettings::VoiceType() const {
    CLockGuard guard(m_lock);
    return m_voiceType;
}

CWideString SpeechSettings::VoiceName() const {
    CLockGuard guard(m_lock);
    return m_voiceName;
}

// Lasts until the next Load, which reads the directory from the configuration again.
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
    // Held through the read, so that SelectVoice cannot free the pack in the middle of it.
    CLockGuard guard(m_lock);
    if (m_promptPack == nullptr || !m_promptPack->IsValid()) return false;
    const CWideString& base = m_promptPack->BasePath();
    // The folder is the base path up to its last separator: "S\en-US\Anna\Anna" gives
    // "S\en-US\Anna". The caller's directory loses its trailing separator before the two are
    // compared, so "S\en-US\Anna\" matches.
    const int32_t cut = base.ReverseFindOneOf(u"\\/");
    const CWideString packDirectory = cut >= 0 ? base.Mid(0, cut) : CWideString();
    if (!packDirectory.Equals(WithoutSeparator(directory))) return false;
    *out = m_promptPack->Read(name);
    return out->bytes != nullptr;
}
