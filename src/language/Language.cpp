#include "language/Language.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/LogRecord.h"
#include "language/ArgumentSubstitution.h"
#include "language/EnglishTexts.h"
#include "language/SystemLanguage.h"
#include "language/TextFlags.h"
#include "language/TmcEventTexts.h"

namespace {

// The program heap's carrier pages of this size hold the entry pool's pages: 2048 entries of the
// 64-bit layout (the handheld's 16-byte entries made 4096 to a page of the same size).
constexpr uint32_t kEntryPageBytes = 65536;
// A file is read whole; anything larger than this cannot be a text file of ours.
constexpr int64_t kMaxTextFileBytes = 0x7FFFFFFF;
// Room for a family name as 8-bit text (the longest has 26 characters).
constexpr int32_t kFamilyKeyBytes = 96;

constexpr const char* kUseSystemKey = "UseSystem";
constexpr const char* kUserSelectedKey = "UserSelected";
constexpr const char* kLanguageKey = "Language";
constexpr const char* kLogMissingKeysKey = "LogMissingKeys";
constexpr int32_t kUseSystemDefault = 1;
constexpr int32_t kUserSelectedDefault = 0;
constexpr int32_t kLanguageDefault = 0;
constexpr int32_t kLogMissingKeysDefault = 0;

constexpr const char* kSpeechDirectory = "SpeechDir";
constexpr const char* kRuntimeDirectory = "RuntimeDir";
constexpr const char16_t* kLanguageFolder = u"language\\";
constexpr const char16_t* kFileExtension = u".dat";
constexpr const char16_t* kShortSuffix = u"_short.dat";
constexpr int kCandidateFiles = 4;

std::atomic<bool> g_languageIsArabic{false};

class SharedHold {
public:
    explicit SharedHold(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockShared(); }
    ~SharedHold() { m_lock.Unlock(); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    CReadWriteLock& m_lock;
};

class ExclusiveHold {
public:
    explicit ExclusiveHold(CReadWriteLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
    ~ExclusiveHold() { m_lock.Unlock(); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    CReadWriteLock& m_lock;
};

// Settings are read with the built-in defaults behind them; without a store, with the same defaults.
int32_t ReadSetting(ConfigStore* store, const char* section, const char* key, int32_t fallback) {
    return store ? store->GetInt(section, key) : fallback;
}

uint32_t SignExtended(char byte) {
    return uint32_t(int32_t(int8_t(byte)));
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool AsciiEqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = AsciiLower(*a);
        char y = AsciiLower(*b);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Keys are short: every byte is looked at, which the compiler does many at a time.
bool IsAscii(const char* text, size_t n) {
    uint8_t any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= uint8_t(text[i]);
    return any < 0x80;
}

constexpr int kKeysEqual = 1;
constexpr int kKeysDiffer = 0;
constexpr int kKeysUndecided = -1;

// Decides what the bytes alone can: keys equal byte for byte are equal, and keys that first differ in
// two ASCII characters other than by case differ (the prefix before is the same, so both stand at the
// start of a character there, and below 128 case maps as ASCII). Anything else needs the converter.
int CompareKeyBytes(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a == *b) {
            if (*a == 0) return kKeysEqual;
            continue;
        }
        if ((uint8_t(*a) | uint8_t(*b)) >= 0x80) return kKeysUndecided;
        if (AsciiLower(*a) != AsciiLower(*b)) return kKeysDiffer;
    }
}

void SendEvent(uint32_t id) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, nullptr);
}

CWideString Joined(std::initializer_list<const char16_t*> parts) {
    CWideString text;
    for (const char16_t* part : parts)
        text.Append(part);
    return text;
}

// The key prefix as it appears in file names: lower case, without its "=".
CWideString PrefixFileForm(const char16_t* prefix) {
    CWideString form;
    form.Assign(prefix);
    int32_t mark = form.ReverseFind(u"=");
    if (mark >= 0 && mark == int32_t(form.GetLength()) - 1) form.SetLength(mark);
    form.MakeLower();
    return form;
}

} // namespace

namespace {

// The hash of a key whose first copied bytes (at most kMaxHashedKeyBytes) are known to be ASCII or not.
uint32_t HashKeyPrefix(const CTextConverter* converter, const char* key, size_t copied, bool ascii) {
    // Lowered as ASCII, a key keeps its length and the hash reads three of its bytes: no copy is needed.
    if (converter == nullptr || ascii) {
        const uint32_t n = uint32_t(copied);
        if (n == 0) return 0;
        uint32_t h = ((((n << 8) ^ SignExtended(AsciiLower(key[n - 1]))) << 8) ^ SignExtended(AsciiLower(key[0])))
                     << 8;
        if (n > 5) h ^= SignExtended(AsciiLower(key[n - 5]));
        return h;
    }
    char lowered[Language::kMaxHashedKeyBytes + 1];
    std::memcpy(lowered, key, copied);
    lowered[copied] = 0;
    // Below 128 the converter maps case as ASCII does (above): only other keys go through its tables.
    converter->MapCase(false, lowered, int32_t(sizeof lowered), -1);
    const uint32_t n = uint32_t(strnlen(lowered, sizeof lowered));
    if (n == 0) return 0;
    uint32_t h = ((((n << 8) ^ SignExtended(lowered[n - 1])) << 8) ^ SignExtended(lowered[0])) << 8;
    if (n > 5) h ^= SignExtended(lowered[n - 5]);
    return h;
}

} // namespace

uint32_t HashTextKey(const CTextConverter* converter, const char* key) {
    if (key == nullptr) return 0;
    const size_t copied = strnlen(key, Language::kMaxHashedKeyBytes);
    return HashKeyPrefix(converter, key, copied, IsAscii(key, copied));
}

bool LanguageIsArabic() {
    return g_languageIsArabic.load(std::memory_order_acquire);
}

// ---- the table ----

Language::TextTable::~TextTable() {
    // The base destructor would release the entries as heap objects.
    Clear();
}

void Language::TextTable::ReleaseElement(Element* element) {
    auto* entry = static_cast<TextEntry*>(element);
    entry->~TextEntry();
    m_pool.Free(entry);
}

class Language::Sink final : public LanguageTextSink {
public:
    explicit Sink(Language& language) : m_language(language) {}
    void OnEntry(const char* key, int32_t keyBytes, const char16_t* text, int32_t textUnits) override {
        m_language.StoreEntry(key, keyBytes, text, textUnits);
    }

private:
    Language& m_language;
};

Language::Language(const CTextConverter* converter)
    : m_converter(converter), m_entryPool(uint32_t(sizeof(TextEntry)), CSyncLock::kNone, kEntryPageBytes),
      m_table(kTextBuckets, m_entryPool) {}

Language::Language(UtilityConverter)
    : m_converter(nullptr), m_utilityConverter(true),
      m_entryPool(uint32_t(sizeof(TextEntry)), CSyncLock::kNone, kEntryPageBytes),
      m_table(kTextBuckets, m_entryPool) {}

const CTextConverter* Language::Converter() const {
    return m_utilityConverter ? GetTextConverter() : m_converter;
}

Language::~Language() {
    ClearTmcEventTexts();
    ClearTables();
    HeapDelete(m_missingKeys);
}

void Language::StartUp() {
    ReadFamilies();
    SetLanguage(StartLanguage(), false);
    const bool wanted =
        ReadSetting(GetConfigStore(), kSettingsSection, kLogMissingKeysKey, kLogMissingKeysDefault) != 0;
    m_logMissingKeys.store(wanted && FamilyNumber(CurrentLanguageId()) != kEnglishFamily,
                           std::memory_order_release);
}

void Language::ReadFamilies() {
    ConfigStore* store = GetConfigStore();
    for (int32_t id = 0; id < kLanguageCount; ++id) {
        const LanguageRow* row = FindLanguageRow(id);
        m_families[id] = 0;
        if (row == nullptr || row->familyName == nullptr || row->familyName[0] == 0) continue;
        char key[kFamilyKeyBytes];
        WideToNarrow(row->familyName, -1, key, kFamilyKeyBytes);
        m_families[id] = ReadSetting(store, kFamiliesSection, key, row->defaultFamily);
    }
}

int32_t Language::StartLanguage() {
    ConfigStore* store = GetConfigStore();
    const int32_t useSystem = ReadSetting(store, kSettingsSection, kUseSystemKey, kUseSystemDefault);
    const int32_t userSelected = ReadSetting(store, kSettingsSection, kUserSelectedKey, kUserSelectedDefault);
    int32_t start;
    if (useSystem == 1 && userSelected == 0) {
        start = GetSystemLanguageId();
    } else {
        start = ReadSetting(store, kSettingsSection, kLanguageKey, kLanguageDefault);
        if (start < 0 || start > kLastStorableLanguage) start = kLanguageUkEnglish;
    }
    const char16_t* family = GetLanguageColumn(kColumnFamilyName, start, false);
    const int32_t confirmed = family ? FindLanguageByFamilyName(family) : kNoLanguageId;
    return confirmed == kNoLanguageId ? kLanguageUsEnglish : confirmed;
}

int32_t Language::FamilyNumber(int32_t id) const {
    return id >= 0 && id < kLanguageCount ? m_families[id] : 0;
}

uint32_t Language::EntryCount() {
    SharedHold hold(m_tableLock);
    return m_table.Count();
}

// ---- switching ----

int Language::SetLanguage(int32_t id, bool force) {
    CLockGuard switching(m_switchLock);
    const int32_t current = m_current.load(std::memory_order_acquire);
    m_previous.store(current, std::memory_order_release);
    // Ids are indexes into the table and the family numbers: anything outside is refused.
    if (id < 0 || id >= kLanguageCount) return 0;
    if (id != current || force) {
        bool loaded;
        {
            ExclusiveHold hold(m_tableLock);
            m_current.store(id, std::memory_order_release);
            g_languageIsArabic.store(id == kLanguageArabic, std::memory_order_release);
            ClearTables();
            ClearTmcEventTexts();
            loaded = LoadTextTable();
        }
        SendEvent(kEventLanguageReloaded);
        if (!loaded) return 0;
    }
    int32_t none = kNoLanguageId;
    m_previous.compare_exchange_strong(none, id, std::memory_order_acq_rel);
    Config_SetUserInt(kSettingsSection, kLanguageKey, id <= kLastStorableLanguage ? id : kLanguageUsEnglish);
    SendEvent(kEventLanguageSaved);
    return 1;
}

void Language::ClearTables() {
    m_table.Clear();
    m_keyChars.Release();
    m_textChars.Release();
}

CFileStream* Language::OpenFirst(const CWideString* candidates, int count) {
    CFileSystem* files = GetFileSystem();
    if (files == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (candidates[i].IsEmpty()) continue;
        CFileStream* stream = files->OpenFileW(candidates[i].GetBuffer(), kOpenRead, kKindBinary, 0, nullptr);
        if (stream != nullptr) return stream;
    }
    return nullptr;
}

CFileStream* Language::OpenLanguageFile(const char* name) {
    const LanguageRow* row = FindLanguageRow(CurrentLanguageId());
    ConfigStore* store = GetConfigStore();
    if (row == nullptr || name == nullptr || store == nullptr) return nullptr;
    CWideString base;
    base.AssignNarrow(name);
    CWideString speechFolder;
    CWideString runtimeFolder;
    store->GetDirectoryString(kSpeechDirectory, speechFolder, true);
    store->GetDirectoryString(kRuntimeDirectory, runtimeFolder, true);
    speechFolder.Append(kLanguageFolder);
    const char16_t* folder = speechFolder.GetBuffer();
    const CWideString prefix = PrefixFileForm(row->prefix);
    const CWideString candidates[kCandidateFiles] = {
        Joined({folder, base.GetBuffer(), u"_", row->locale, kFileExtension}),
        Joined({folder, base.GetBuffer(), u"_", prefix.GetBuffer(), kFileExtension}),
        Joined({folder, base.GetBuffer(), kFileExtension}),
        runtimeFolder.IsEmpty() ? CWideString()
                                : Joined({runtimeFolder.GetBuffer(), base.GetBuffer(), kShortSuffix}),
    };
    return OpenFirst(candidates, kCandidateFiles);
}

bool Language::LoadTextTable() {
    CFileStream* stream = OpenLanguageFile(kTextFileName);
    if (stream == nullptr) {
        LogPrintf(CLogMgr::kCategoryLanguage, kLogWarning, __FILE__, __LINE__,
                  "Language::LoadTextTable() -- no text file for language %d.", CurrentLanguageId());
        return false;
    }
    const CWideString path = stream->PathString();
    const int64_t size = stream->GetSize();
    uint8_t* bytes = nullptr;
    uint32_t got = 0;
    if (size > 0 && size <= kMaxTextFileBytes) {
        bytes = static_cast<uint8_t*>(AllocBlock(size_t(size), nullptr, true, false));
        if (bytes != nullptr) got = stream->Read(bytes, uint32_t(size), 1);
    }
    HeapDelete(stream);
    if (size > 0 && bytes == nullptr) {
        LogPrintf(CLogMgr::kCategoryLanguage, kLogError, __FILE__, __LINE__,
                  "Language::LoadTextTable() -- %s could not be read.", path.GetNarrowText());
        return false;
    }
    const int32_t result = LoadImageLocked(bytes, got);
    ProgramFree(bytes);
    if (result == kLanguageTextNoMark)
        LogPrintf(CLogMgr::kCategoryLanguage, kLogError, __FILE__, __LINE__,
                  "Language::LoadTextTable() -- %s has no UTF-16 byte-order mark: no texts loaded.",
                  path.GetNarrowText());
    return result == kLanguageTextRead;
}

int Language::LoadTextImage(const uint8_t* bytes, size_t size) {
    ExclusiveHold hold(m_tableLock);
    ClearTables();
    return LoadImageLocked(bytes, size) == kLanguageTextRead ? 1 : 0;
}

int32_t Language::LoadImageLocked(const uint8_t* bytes, size_t size) {
    const char16_t* prefix = GetLanguageColumn(kColumnPrefix, CurrentLanguageId(), false);
    // The reader holds a line and a key buffer of some kilobytes: it lives on the heap.
    LanguageFileReader* reader = HeapNew<LanguageFileReader>(Converter(), prefix ? prefix : u"");
    if (reader == nullptr) return kLanguageTextNoMark;
    Sink sink(*this);
    const int32_t result = reader->Read(bytes, size, sink);
    HeapDelete(reader);
    return result;
}

void Language::StoreEntry(const char* key, int32_t keyBytes, const char16_t* text, int32_t textUnits) {
    while (keyBytes > 0 && key[keyBytes - 1] == ' ')
        --keyBytes;
    while (textUnits > 0 && text[textUnits - 1] == u' ')
        --textUnits;
    // An entry without a key could never be found.
    if (keyBytes == 0) return;
    char* keyCopy = m_keyChars.Allocate(uint32_t(keyBytes) + 1);
    char16_t* textCopy = m_textChars.Allocate(uint32_t(textUnits) + 1);
    void* block = m_entryPool.Alloc();
    if (keyCopy == nullptr || textCopy == nullptr || block == nullptr) {
        // The characters stay in their chunks until the next switch; only the entry is lost.
        if (block != nullptr) m_entryPool.Free(block);
        return;
    }
    std::memcpy(keyCopy, key, size_t(keyBytes));
    std::memcpy(textCopy, text, size_t(textUnits) * sizeof(char16_t));
    auto* entry = new (block) TextEntry();
    entry->key = keyCopy;
    entry->text = textCopy;
    entry->textUnits = uint32_t(textUnits);
    entry->hash = HashTextKey(Converter(), keyCopy);
    entry->asciiKey = IsAscii(keyCopy, size_t(keyBytes));
    m_table.Insert(entry);
}

// ---- look-up ----

bool Language::KeysEqual(const char* a, const char* b) const {
    const int bytes = CompareKeyBytes(a, b);
    if (bytes != kKeysUndecided) return bytes == kKeysEqual;
    const CTextConverter* converter = Converter();
    if (converter != nullptr)
        return converter->CompareUtf8(a, b, CTextConverter::kIgnoreCase, CTextConverter::kAllChars) == 0;
    return AsciiEqualNoCase(a, b);
}

const Language::TextEntry* Language::Find(const char* key) const {
    if (key == nullptr) return nullptr;
    const size_t length = std::strlen(key);
    const size_t copied = length < size_t(kMaxHashedKeyBytes) ? length : size_t(kMaxHashedKeyBytes);
    const bool ascii = IsAscii(key, length);
    const uint32_t hash = HashKeyPrefix(Converter(), key, copied, ascii || IsAscii(key, copied));
    return FindInBucket(m_table.BucketOf(hash), key, length, ascii, hash);
}

const Language::TextEntry* Language::FindInBucket(uint32_t bucket, const char* key, size_t length, bool ascii,
                                                  uint32_t hash) const {
    // The hash holds the length of a key shorter than the hashed part: an entry of the same hash has
    // the same length then, and its bytes can be compared whole.
    const bool lengthInHash = length < size_t(kMaxHashedKeyBytes);
    for (const PtrHashTable::Node* node = m_table.BucketHead(bucket); node != nullptr; node = node->next) {
        const auto* entry = static_cast<const TextEntry*>(node->element);
        if (ascii && entry->asciiKey) {
            // Two ASCII keys equal but for case hash alike: another hash rules the entry out at once.
            if (entry->hash != hash) continue;
            if (lengthInHash && std::memcmp(entry->key, key, length) == 0) return entry;
        }
        if (KeysEqual(entry->key, key)) return entry;
    }
    return nullptr;
}

void Language::RecordMissingKey(const char* key) {
    if (!m_logMissingKeys.load(std::memory_order_acquire)) return;
    CWideString wide;
    wide.AssignNarrow(key);
    bool added = false;
    {
        CLockGuard guard(m_missingLock);
        if (m_missingKeys == nullptr) {
            m_missingKeys = HeapNew<StrHashMap>(kMissingKeyBuckets);
            if (m_missingKeys != nullptr) m_missingKeys->AllocBuckets();
        }
        added = m_missingKeys != nullptr && m_missingKeys->Insert(wide, 0) != nullptr;
    }
    if (added) LogPrintf(CLogMgr::kCategoryLanguage, kLogInfo, __FILE__, __LINE__, "Missing Key [%s]", key);
}

int Language::Translate(const char* key, char16_t* out, int32_t count, uint32_t flags) {
    const bool writable = out != nullptr && count > 0;
    bool found = false;
    if (key != nullptr) {
        SharedHold hold(m_tableLock);
        const TextEntry* entry = Find(key);
        found = entry != nullptr;
        if (found && writable) {
            int32_t n = 0;
            for (; n < count - 1 && entry->text[n] != 0; ++n)
                out[n] = entry->text[n];
            out[n] = 0;
        }
    }
    if (!found) WriteUntranslated(key, out, count);
    if (flags != 0 && writable) ApplyTextFlags(out, count, flags);
    return found ? 1 : 0;
}

void Language::WriteUntranslated(const char* key, char16_t* out, int32_t count) {
    const bool writable = out != nullptr && count > 0;
    if (key != nullptr) {
        RecordMissingKey(key);
        // A key that is not its own text ("on(street)") reads as its English text.
        if (const char16_t* english = language::EnglishTextOf(key); english != nullptr && writable) {
            int32_t n = 0;
            for (; n < count - 1 && english[n] != 0; ++n)
                out[n] = english[n];
            out[n] = 0;
        } else if (writable) {
            NarrowToWide(key, -1, out, count);
        }
    } else if (writable) {
        out[0] = 0;
    }
}

int32_t Language::FillTranslation(const char* key, const char16_t* args, char16_t* scratch, char16_t* out,
                                  int32_t count) {
    bool found = false;
    if (key != nullptr && count > 0) {
        SharedHold hold(m_tableLock);
        const TextEntry* entry = Find(key);
        found = entry != nullptr;
        // Whole, the text is what the copy would have been: fill it in from where it stands.
        if (found && entry->textUnits < uint32_t(count)) return SubstituteArgs(out, count, entry->text, args);
        if (found) {
            int32_t n = 0;
            for (; n < count - 1 && entry->text[n] != 0; ++n)
                scratch[n] = entry->text[n];
            scratch[n] = 0;
        }
    }
    if (!found) WriteUntranslated(key, scratch, count);
    return SubstituteArgs(out, count, scratch, args);
}

int Language::TranslateToNarrow(const char* key, char* out8, int32_t count) {
    char16_t text[kStringChars];
    const int found = Translate(key, text, kStringChars, kTextCapitalise);
    if (out8 != nullptr && count > 0) WideToNarrow(text, -1, out8, count);
    return found;
}

CWideString Language::TranslateToString(const char* key) {
    char16_t text[kStringChars];
    Translate(key, text, kStringChars, 0);
    CWideString result;
    result.Assign(text);
    return result;
}

// ---- traffic event texts ----

namespace {

// The largest event-text file read; the full ALERT-C list in every language is far below.
constexpr int64_t kMaxTmcEventFileBytes = 8 * 1024 * 1024;
constexpr const char* kTmcEventTableMessage = "Event code over max size of table or duplicate event code";
constexpr const char* kTmcEventFallbackKey = "Traffic event code %d";
constexpr int32_t kLanguageAustralianEnglish = 6;

} // namespace

void Language::ClearTmcEventTexts() {
    CLockGuard guard(m_tmcLock);
    HeapDelete(m_tmcTexts);
    m_tmcTexts = nullptr;
}

int Language::LoadTmcEventTexts() {
    CLockGuard guard(m_tmcLock);
    return LoadTmcEventTextsLocked() ? 1 : 0;
}

bool Language::LoadTmcEventTextsLocked() {
    if (m_tmcTexts != nullptr) return true;
    CFileStream* stream = OpenLanguageFile(kTmcEventFileName);
    if (stream == nullptr) return false;
    const int64_t size = stream->GetSize();
    std::vector<uint8_t> bytes;
    if (size > 0 && size <= kMaxTmcEventFileBytes) {
        bytes.resize(size_t(size));
        bytes.resize(stream->Read(bytes.data(), uint32_t(size), 1));
    }
    HeapDelete(stream);
    const int32_t id = CurrentLanguageId();
    // US and Australian English read the British lines as their own.
    const char16_t* prefix = (id == kLanguageUsEnglish || id == kLanguageAustralianEnglish)
                                 ? TmcEventTexts::kFallbackPrefix
                                 : GetLanguageColumn(kColumnPrefix, id, false);
    TmcEventTexts* texts = HeapNew<TmcEventTexts>();
    if (texts == nullptr) return false;
    if (!texts->Load(bytes.data(), bytes.size(), prefix ? prefix : u"", Converter())) {
        HeapDelete(texts);
        return false;
    }
    if (texts->Rejected() > 0) {
        // One message for the file, not one per entry: a damaged medium must not bury the user in them.
        LogPrintf(CLogMgr::kCategoryLanguage, kLogWarning, __FILE__, __LINE__,
                  "Language::LoadTmcEventTexts() -- %d entries refused: %s.", texts->Rejected(),
                  kTmcEventTableMessage);
        CWideString message;
        message.AssignNarrow(kTmcEventTableMessage);
        DQorUtil::Instance().ShowMessageBox(message.GetBuffer(), false, "", 0, true);
    }
    m_tmcTexts = texts;
    return true;
}

int Language::GetTmcEventText(int32_t code, char16_t* out, int32_t count, uint32_t flags) {
    if (out == nullptr || count <= 0) return 0;
    out[0] = 0;
    enum { kNoEntry, kNoText, kFound } found = kNoEntry;
    {
        CLockGuard guard(m_tmcLock);
        if (LoadTmcEventTextsLocked()) {
            const char16_t* text = m_tmcTexts->Text(code);
            if (text != nullptr && text[0] != 0) {
                TmcEventTexts::Clean(text, out, count);
                found = kFound;
            } else if (text != nullptr) {
                found = kNoText;
            }
        }
    }
    if (found == kFound) {
        if (flags != 0) ApplyTextFlags(out, count, flags);
        return 1;
    }
    char text[kStringChars];
    if (found == kNoText) {
        std::snprintf(text, sizeof text, "Event code %d", code);
        NarrowToWide(text, -1, out, count);
        return 0;
    }
    // The key table is read with the event lock released (its lock comes first in the order).
    char16_t pattern[kTmcEventTextChars + 1];
    Translate(kTmcEventFallbackKey, pattern, kTmcEventTextChars + 1, flags);
    char narrow[kStringChars];
    WideToNarrow(pattern, -1, narrow, sizeof narrow);
    // The translation comes from a file: only its first %d is given a value, any other mark stays text.
    std::string formatted;
    const char* mark = std::strstr(narrow, "%d");
    if (mark != nullptr) {
        formatted.assign(narrow, size_t(mark - narrow));
        formatted += std::to_string(code);
        for (const char* p = mark + 2; *p != 0; ++p)
            formatted.push_back(*p);
    } else {
        formatted = narrow;
    }
    NarrowToWide(formatted.c_str(), -1, out, count);
    return 0;
}
