// The language object: the current language and its text table. Every text the user sees or hears is
// looked up here by its English translation key (UTF-8); the text table maps keys, without regard to
// case, to the texts of the current language, loaded from that language's text file (LanguageFile.h).
// A key that is not in the table answers itself, so an untranslated text still reads.
//
// Storage: a chained table of 3079 buckets whose entries come from a block pool and point into two
// chunked character storages (keys in UTF-8, texts in UTF-16); all of it is released as a whole when
// the language changes.
//
// Locks: look-ups run on any thread (user interface, speech, guidance) while another thread may switch
// the language, which clears and rebuilds the table in place. The table is therefore guarded by a
// reader/writer lock: look-ups hold it shared, the rebuild exclusively. Switches are serialised by a
// switch lock that is held for the whole switch, events included, so that the stored choice and the
// events follow the switches in order. Lock order: switch lock, table lock, then the settings store's
// and the file system's locks. The missing-key set has a lock of its own, never held with another
// of these, and nothing is logged while it is held. Events 139 and 51 are sent with only the switch
// lock held: their listeners may translate and may switch again on their own thread, but must not wait
// for another thread's switch.
//
// Failures: a text file that cannot be found, has no byte-order mark or cannot be read leaves the table
// empty (the switch answers 0); entries that cannot be allocated are left out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CReadWriteLock.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/PtrHashTable.h"
#include "dqorutil/StrHashMap.h"
#include "language/CharChunks.h"
#include "language/LanguageFile.h"
#include "language/LanguageTable.h"

class CFileStream;
class CNarrowString;
class CTextConverter;
class TmcEventTexts;

// Events of the bus this object sends.
constexpr uint32_t kEventLanguageSaved = 51;
constexpr uint32_t kEventLanguageReloaded = 139;

// The bucket of a key: its first 255 bytes lower-cased (through the converter when there is one), then
// h = ((((n << 8) ^ b[n-1]) << 8) ^ b[0]) << 8, and ^ b[n-5] when n > 5, over the bytes b as signed
// 8-bit values, n the lower-cased length; the full 32-bit value.
uint32_t HashTextKey(const CTextConverter* converter, const char* key);

class Language {
public:
    static constexpr uint32_t kTextBuckets = 3079;
    static constexpr uint32_t kMissingKeyBuckets = 97;
    static constexpr uint32_t kEntriesPerPage = 4096;
    static constexpr int32_t kMaxHashedKeyBytes = 255;
    // Buffers of the string and 8-bit forms, terminator included.
    static constexpr int32_t kStringChars = 1024;
    static constexpr const char* kSettingsSection = "Language";
    static constexpr const char* kFamiliesSection = "LanguageFamilies";
    static constexpr const char* kTextFileName = "language";

    // Nothing is read here: the ids are -1 and the table is empty. converter may be null (keys then
    // compare without regard to ASCII case only) and must outlive the object.
    explicit Language(const CTextConverter* converter);
    // The program's language: it asks the utility module for its converter at each use, because the
    // utility module may be shut down and started again while this object lives (the module that owns
    // it is started on first use and holds no reference), and a converter kept from the first start
    // would be freed under it.
    struct UtilityConverter {};
    explicit Language(UtilityConverter);
    ~Language();
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    // Reads the family numbers and the start language from the settings (or the system language),
    // switches to it and decides whether missing keys are logged. Run once, by the module's Init.
    void StartUp();

    // Looks the key up (null is the empty key) and writes its text, or when it is missing its English
    // text (EnglishTexts.h) or else the key itself, into out (count characters, always terminated), then
    // applies the text flags. 1 when the key was found, else 0.
    int Translate(const char* key, char16_t* out, int32_t count, uint32_t flags);
    // With flags 1 into 1023 characters, then as UTF-8 into out8 (count bytes); the found flag.
    int TranslateToNarrow(const char* key, char* out8, int32_t count);
    // Without flags, at most 1023 characters.
    CWideString TranslateToString(const char* key);

    // A sentence with numbers and marked names translated whole (MarkedText.h); an empty text gives an
    // empty result. Holds no lock while event 10 is sent.
    CWideString TranslateMarkedText(const CWideString& text);

    // Turn-instruction phrases in the word order of the current language (TurnPhrases.h). Each writes
    // a terminated text into out (count characters, cut to fit, and never longer than the phrase's own
    // limit there).
    int GetTurnKindWord(int32_t kind, char16_t* out, int32_t count, uint32_t flags);
    int GetTurnPhrase(int32_t kind, char16_t* out, int32_t count, uint32_t flags);
    void GetStayOnPhrase(int32_t kind, const char16_t* road, char16_t* out, int32_t count);
    void GetSplitsOffPhrase(const char16_t* road, const char16_t* otherRoad, char16_t* out, int32_t count);
    void GetAheadPhrase(const char16_t* distance, char16_t* out, int32_t count);
    void GetCompassWord(int32_t direction, char16_t* out, int32_t count, uint32_t flags);
    void GetGoCompassPhrase(int32_t direction, const char16_t* street, char16_t* out, int32_t count);
    void GetAtRoundaboutPhrase(char16_t* out, int32_t count, const char16_t* name, bool named);
    void GetRoundaboutExitPhrase(int32_t exitNumber, char16_t* out, int32_t count, bool continuation,
                                 bool withTake);
    void ComposeExitLine(const char16_t* text, const char16_t* directionWord, const char16_t* exitText,
                         char16_t* out, int32_t count);
    void ComposeStreetLine(const char16_t* turnText, const char16_t* street, char16_t* out, int32_t count);

    // Makes the id current and loads its texts when it differs from the current one or force is set,
    // then stores the choice and tells the program (events 139 after the reload, 51 after storing).
    // 1 on success; 0 for an id outside the table (nothing changes but the previous id) and when the
    // texts could not be loaded (the id stays current with an empty table, nothing is stored).
    int SetLanguage(int32_t id, bool force);

    // The first file of the name that opens for reading, for the current language, in this order:
    // <SpeechDir>\language\<name>_<locale>.dat, ..._<prefix>.dat (the key prefix in lower case without
    // its "="), <name>.dat, then <RuntimeDir>\<name>_short.dat. Null when none opens.
    CFileStream* OpenLanguageFile(const char* name);
    // Replaces the table with the texts of a whole file image for the current language. 1 when the
    // image had the byte-order mark. Under the table lock, like a switch.
    int LoadTextImage(const uint8_t* bytes, size_t size);

    // The traffic event texts (TmcEventTexts.h), loaded from "lang_tmcevt" on first use and dropped by
    // every language switch. The display text of an event code into out (count characters), cleaned
    // of its alternatives and optional parts, then the flags applied: 1 when the table has a text for
    // the code; 0 with "Event code <n>" for an entry without text, and with the translated "Traffic
    // event code %d" for a code without entry (or no table, or a code outside 0..2047).
    int GetTmcEventText(int32_t code, char16_t* out, int32_t count, uint32_t flags);
    // 1 when the table is there afterwards (a file was found and not empty).
    int LoadTmcEventTexts();
    void ClearTmcEventTexts();
    static constexpr const char* kTmcEventFileName = "lang_tmcevt";
    static constexpr int32_t kTmcEventTextChars = 255;

    int32_t CurrentLanguageId() const { return m_current.load(std::memory_order_acquire); }
    int32_t PreviousLanguageId() const { return m_previous.load(std::memory_order_acquire); }
    // The family number of a language as read at start-up; 0 for an id outside the table.
    int32_t FamilyNumber(int32_t id) const;
    bool LogsMissingKeys() const { return m_logMissingKeys.load(std::memory_order_acquire); }
    uint32_t EntryCount();

private:
    struct TextEntry final : PtrHashTable::Element {
        const char* key;
        const char16_t* text;
        uint32_t textUnits; // without the terminator
        uint32_t hash;
        bool asciiKey; // every byte of the key below 128
        uint32_t HashKey() const override { return hash; }
    };

    // Entries go back to the pool when the table is cleared.
    class TextTable final : public PtrHashTable {
    public:
        TextTable(uint32_t buckets, CBlockPool& pool) : PtrHashTable(buckets), m_pool(pool) {}
        ~TextTable() override;

    protected:
        void ReleaseElement(Element* element) override;

    private:
        CBlockPool& m_pool;
    };

    class Sink;

    int32_t StartLanguage();
    void ReadFamilies();
    // Expects the table lock held exclusively.
    void ClearTables();
    bool LoadTextTable();
    int32_t LoadImageLocked(const uint8_t* bytes, size_t size);
    void StoreEntry(const char* key, int32_t keyBytes, const char16_t* text, int32_t textUnits);
    const TextEntry* Find(const char* key) const;
    // length: strlen(key); ascii: every byte of key below 128; hash: its hash.
    const TextEntry* FindInBucket(uint32_t bucket, const char* key, size_t length, bool ascii,
                                  uint32_t hash) const;
    bool KeysEqual(const char* a, const char* b) const;
    void RecordMissingKey(const char* key);
    // What Translate writes for a key that is not in the table (its English text, or the key itself).
    void WriteUntranslated(const char* key, char16_t* out, int32_t count);
    // SubstituteArgs of what Translate(key, scratch, count, 0) writes, into out (count characters); a
    // translation that fits is filled in from the table under the hold, without the copy into scratch
    // (count characters too). The characters written.
    int32_t FillTranslation(const char* key, const char16_t* args, char16_t* scratch, char16_t* out,
                            int32_t count);
    CFileStream* OpenFirst(const CWideString* candidates, int count);

    const CTextConverter* Converter() const;

    const CTextConverter* const m_converter;
    const bool m_utilityConverter = false;
    CBlockPool m_entryPool;
    TextTable m_table;
    CharChunks<char> m_keyChars;
    CharChunks<char16_t> m_textChars;
    CReadWriteLock m_tableLock;
    CritSectionLock m_switchLock;

    // Made on the first missing key that is logged; guarded by m_missingLock.
    StrHashMap* m_missingKeys = nullptr;
    CritSectionLock m_missingLock;

    // The event texts, guarded by their own lock: switch lock, table lock, then this one; the key table
    // is never read while it is held.
    TmcEventTexts* m_tmcTexts = nullptr;
    CritSectionLock m_tmcLock;
    bool LoadTmcEventTextsLocked();

    int32_t m_families[kLanguageCount] = {};
    std::atomic<int32_t> m_current{kNoLanguageId};
    std::atomic<int32_t> m_previous{kNoLanguageId};
    std::atomic<bool> m_logMissingKeys{false};
};

// True while the current language is Arabic: the program-wide right-to-left switch.
bool LanguageIsArabic();
