/*
 * Builds spoken-style driving instructions by joining translated fragments with road names in an
 * order chosen by the current language. The builders read the language id once, then append to a
 * Phrase, which does the bounds checks and keeps the caller's buffer terminated. Fragments get
 * their own flags in AppendKey; flags for the whole phrase are applied last, through Finish. Names
 * and distances from the caller are inserted as they come, apart from what Finish changes.
 */
#include "language/TurnPhrases.h"

#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/TextFlags.h"

namespace {

constexpr int32_t kLanguageSpanish = 4;
constexpr int32_t kLanguageItalian = 5;
constexpr int32_t kLanguageAustralian = 6;
constexpr int32_t kLanguageDutch = 7;
constexpr int32_t kLanguageSwedish = 8;
constexpr int32_t kLanguageLatinAmericanSpanish = 30;

// The verb of a short key such as "bears" is cut to this.
constexpr int32_t kVerbChars = 63;

// Combinations of the text flags used by the phrases.
constexpr uint32_t kLowerTrailing = kTextLowerFirst | kTextTrailingSpace;
// Capitalise has to be named here: a non-zero set without it lower-cases the first letter, as
// kTextTrailingSpace alone does.
constexpr uint32_t kCapitalTrailing = kTextCapitalise | kTextTrailingSpace;
constexpr uint32_t kLowerLeading = kTextLowerFirst | kTextLeadingSpace;

// Indexed by turn kind, so the order must follow the kTurn constants: 5 is "Right", 9 is "Left".
// Entry 0 also serves the kinds outside the range.
constexpr const char* kTurnKeys[] = {
    "Unknown",     "Straight",    "Turn around", "Unknown", "Keep right", "Right",
    "Sharp right", "Merge right", "Keep left",   "Left",    "Sharp left", "Merge left",
};
constexpr const char* kCompassWords[] = {"North", "East", "South", "West"};
constexpr const char* kGoCompassKeys[] = {"Go north", "Go east", "Go south", "Go west"};
constexpr const char* kExitOrdinals[] = {"first", "second",  "third",  "fourth", "fifth",
                                         "sixth", "seventh", "eighth", "ninth",  "tenth"};
constexpr const char* kFarExit = "far";

constexpr const char* kStreetKey = "on(street)";

bool IsEnglish(int32_t id) {
    return id == kLanguageUsEnglish || id == kLanguageUkEnglish || id == kLanguageAustralian;
}

// Languages that put the verb before the direction word.
bool PutsVerbFirst(int32_t id) {
    return IsEnglish(id) || id == kLanguageFrench || id == kLanguageSpanish || id == kLanguageItalian ||
           id == kLanguageLatinAmericanSpanish;
}

// Directions count from 1 and the tables from 0, so 2 (east) reads keys[1]. Any other value gives
// null, which the callers test before they translate.
const char* CompassKey(const char* const (&keys)[4], int32_t direction) {
    return direction >= kCompassNorth && direction <= kCompassWest ? keys[direction - 1] : nullptr;
}

bool IsEmpty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

// A phrase written into the caller's buffer: never more than its limit or the buffer holds, always
// terminated. A null buffer or one without room takes nothing.
class Phrase {
public:
    // Room is the smaller of the limit and the buffer less its terminator: count 64 with limit 255
    // gives 63, count 300 gives 255. m_out must stay declared before m_room, whose initialiser
    // reads it.
    Phrase(Language& language, char16_t* out, int32_t count, int32_t limit)
        : m_language(language), m_out(out != nullptr && count > 0 ? out : nullptr),
          m_room(m_out == nullptr ? 0 : (count - 1 < limit ? count - 1 : limit)) {
        if (m_out != nullptr) m_out[0] = 0;
    }

    // What does not fit is cut without notice, and a null text adds nothing, so callers may pass
    // on an absent road or name.
    void Append(const char16_t* text) {
        if (m_out == nullptr || text == nullptr) return;
        for (; *text != 0 && m_length < m_room; ++text)
            m_out[m_length++] = *text;
        m_out[m_length] = 0;
    }

    // The key translated with flags, itself at most keyChars characters.
    void AppendKey(const char* key, uint32_t flags, int32_t keyChars = kTurnWordChars) {
        char16_t text[kRoadPhraseChars + 1];
        // Keeps the size given to Translate within the local array: 31 characters give 32, and 255
        // or more give 256. Translating into a separate buffer confines the flags to this
        // fragment; in the caller's buffer they would change the start of the phrase.
        const int32_t size = keyChars < kRoadPhraseChars ? keyChars + 1 : kRoadPhraseChars + 1;
        m_language.Translate(key, text, size, flags);
        Append(text);
    }

    void AppendTurnWord(int32_t kind) { AppendKey(TurnKindKey(kind), kTextLowerFirst); }

    // Must be the last step. ApplyTextFlags may change the text's length, but m_length is not
    // updated, so a later Append would write at the old end. Passing m_room + 1 as the size holds
    // the added marks to the phrase's limit too.
    void Finish(uint32_t flags) {
        if (m_out != nullptr) ApplyTextFlags(m_out, m_room + 1, flags);
    }

private:
    Language& m_language;
    char16_t* m_out;
    int32_t m_room;
    int32_t m_length = 0;
};

// German says what to do and then "und weiter auf" the road.
const char* GermanStayOnKey(int32_t kind) {
    switch (kind) {
    case kTurnKeepRight:
        return "Keep right";
    case kTurnRight:
        return "turn right";
    case kTurnKeepLeft:
        return "Keep left";
    case kTurnLeft:
        return "turn left";
    default:
        return nullptr;
    }
}

} // namespace

const char* TurnKindKey(int32_t kind) {
    return kind >= kTurnStraight && kind <= kTurnMergeLeft ? kTurnKeys[kind] : kTurnKeys[0];
}

// The result is 1 whether or not the key was found.
int Language::GetTurnKindWord(int32_t kind, char16_t* out, int32_t count, uint32_t flags) {
    Translate(TurnKindKey(kind), out, count, flags);
    return 1;
}

// Chooses the form by kind, then the word order by language. If the translations equalled the
// keys, a sharp right would give "make a sharp right" in English and "sharp right" elsewhere,
// while a plain right would give "turn right" where the verb comes first and "right turn"
// otherwise.
int Language::GetTurnPhrase(int32_t kind, char16_t* out, int32_t count, uint32_t flags) {
    const int32_t language = CurrentLanguageId();
    char16_t word[kTurnWordChars + 1];
    Translate(TurnKindKey(kind), word, kTurnWordChars + 1, kTextLowerFirst);
    // The count serves as limit as well, so only the caller's buffer bounds this phrase.
    Phrase phrase(*this, out, count, count);
    switch (kind) {
    case kTurnStraight:
    case kTurnAround:
    case kTurnKeepRight:
    case kTurnMergeRight:
    case kTurnKeepLeft:
    case kTurnMergeLeft:
        phrase.Append(word);
        break;
    case kTurnSharpRight:
    case kTurnSharpLeft:
        if (IsEnglish(language)) {
            phrase.AppendKey("make a", kTextLowerFirst);
            phrase.Append(u" ");
        }
        phrase.Append(word);
        break;
    // Besides plain right and left, this takes the unknown kind and values outside the table,
    // whose word is that of "Unknown".
    default:
        if (PutsVerbFirst(language)) {
            phrase.AppendKey("Turn", kTextLowerFirst);
            phrase.Append(u" ");
            phrase.Append(word);
        } else {
            phrase.Append(word);
            phrase.Append(u" ");
            phrase.AppendKey("Turn", kTextLowerFirst);
        }
        break;
    }
    if (flags != 0) phrase.Finish(flags);
    return 1;
}

int TranslateTurnPhrase(int32_t kind, char16_t* out, int32_t count, uint32_t flags) {
    if (Language* language = GetLanguage()) return language->GetTurnPhrase(kind, out, count, flags);
    if (out != nullptr && count > 0) out[0] = 0;
    return 0;
}

// With translations equal to the keys and the road "A1", keep right gives "Stay on A1 as it bears
// right", and sharp left gives "Stay on A1 as it makes a sharp left". Dutch and Swedish match no
// branch and get an empty text.
void Language::GetStayOnPhrase(int32_t kind, const char16_t* road, char16_t* out, int32_t count) {
    const int32_t language = CurrentLanguageId();
    // Emptied first: the languages without this phrase must not leave a caller's earlier text behind.
    Phrase phrase(*this, out, count, kRoadPhraseChars);
    if (language == kLanguageGerman) {
        if (const char* key = GermanStayOnKey(kind)) phrase.AppendKey(key, kTextLowerFirst);
        phrase.Append(u" und weiter auf ");
        phrase.Append(road);
    } else if (language == kLanguageSpanish) {
        // Spanish names the road before its verb: with texts equal to the keys, a right turn on
        // "A1" gives "Straight A1 turns right". The keep kinds choose "bears" and share the side
        // words of the plain turns.
        const bool bears = kind == kTurnKeepRight || kind == kTurnKeepLeft;
        const char* side = kind == kTurnKeepRight || kind == kTurnRight ? "Right"
                           : kind == kTurnKeepLeft || kind == kTurnLeft ? "Left"
                                                                        : nullptr;
        phrase.AppendKey("Straight", kTextCapitalise);
        phrase.Append(u" ");
        phrase.Append(road);
        phrase.Append(u" ");
        phrase.AppendKey(bears ? "bears" : "turns", kTextLowerFirst, kVerbChars);
        phrase.Append(u" ");
        if (side != nullptr) phrase.AppendKey(side, kTextLowerFirst);
    } else if (language != kLanguageDutch && language != kLanguageSwedish) {
        phrase.AppendKey("Stay on", kTextCapitalise);
        phrase.Append(u" ");
        phrase.Append(road);
        // For going straight the phrase is complete after the road's name.
        if (kind != kTurnStraight) {
            const char* verb = "turns";
            // The word may differ from the kind: keep left (8) is looked up as left (9), since the
            // verb "bears" already carries the difference. Other kinds keep their own word.
            int32_t wordKind = kind;
            if (kind == kTurnSharpRight || kind == kTurnSharpLeft) {
                verb = "makes a";
            } else if (kind == kTurnKeepRight || kind == kTurnKeepLeft) {
                // A road that bears is said to bear towards the plain turn's side.
                verb = "bears";
                wordKind = kind == kTurnKeepLeft ? kTurnLeft : kTurnRight;
            }
            phrase.Append(u" ");
            phrase.AppendKey("as it", kTextLowerFirst);
            phrase.Append(u" ");
            phrase.AppendKey(verb, kTextLowerFirst);
            phrase.Append(u" ");
            phrase.AppendTurnWord(wordKind);
        }
    }
    phrase.Finish(kTextCapitalise);
}

// With texts equal to the keys, "A1" and "A2" give "Stay on A1 as A2 splits off". German names
// only the road to stay on, so otherRoad is unused there; Dutch and Swedish get an empty text.
void Language::GetSplitsOffPhrase(const char16_t* road, const char16_t* otherRoad, char16_t* out,
                                  int32_t count) {
    const int32_t language = CurrentLanguageId();
    Phrase phrase(*this, out, count, kRoadPhraseChars);
    if (language == kLanguageGerman) {
        phrase.AppendKey("Stay", kTextCapitalise);
        phrase.Append(u" auf ");
        phrase.Append(road);
    } else if (language != kLanguageDutch && language != kLanguageSwedish) {
        phrase.AppendKey("Stay on", kTextCapitalise);
        phrase.Append(u" ");
        phrase.Append(road);
        phrase.Append(u" ");
        phrase.AppendKey("as", kTextLowerFirst);
        phrase.Append(u" ");
        phrase.Append(otherRoad);
        phrase.Append(u" ");
        phrase.AppendKey("splits off", kTextLowerFirst);
    }
    phrase.Finish(kTextCapitalise);
}

// US and Australian English put the distance first, "300 m ahead"; the other languages, UK English
// among them, put it last, "In 300 m". Fragments are translated in lower case, and Finish raises
// whichever character comes first.
void Language::GetAheadPhrase(const char16_t* distance, char16_t* out, int32_t count) {
    const int32_t language = CurrentLanguageId();
    Phrase phrase(*this, out, count, kAheadPhraseChars);
    if (language == kLanguageUsEnglish || language == kLanguageAustralian) {
        phrase.Append(distance);
        int32_t n = 0;
        while (distance != nullptr && distance[n] != 0)
            ++n;
        // A distance that brings its own trailing space, such as "300 m ", must not get a second
        // one.
        if (n == 0 || distance[n - 1] != u' ') phrase.Append(u" ");
        phrase.AppendKey("Ahead", kTextLowerFirst);
    } else {
        phrase.AppendKey("In", kTextLowerFirst);
        phrase.Append(u" ");
        phrase.Append(distance);
    }
    phrase.Finish(kTextCapitalise);
}

// A direction outside 1..4 leaves out empty. The flags are applied to the word alone, within the
// same 31 characters.
void Language::GetCompassWord(int32_t direction, char16_t* out, int32_t count, uint32_t flags) {
    const char* key = CompassKey(kCompassWords, direction);
    Phrase phrase(*this, out, count, kCompassWordChars);
    if (key != nullptr) phrase.AppendKey(key, flags, kCompassWordChars);
}

void Language::GetGoCompassPhrase(int32_t direction, const char16_t* street, char16_t* out, int32_t count) {
    const char* key = CompassKey(kGoCompassKeys, direction);
    const bool withStreet = !IsEmpty(street);
    Phrase phrase(*this, out, count, kRoadPhraseChars);
    // The trailing space is asked for only when a street follows, so a phrase without one does not
    // end in a space. With an unknown direction the street part is still written, and it then
    // starts in lower case.
    if (key != nullptr)
        phrase.AppendKey(key, withStreet ? kCapitalTrailing : kTextCapitalise, kRoadPhraseChars);
    if (withStreet) {
        phrase.AppendKey(kStreetKey, kTextTrailingSpace, kStreetKeyChars);
        phrase.Append(street);
    }
}

// English uses the same key for named and unnamed roundabouts; the other languages have a separate
// one for a named roundabout. The case flags touch the translated key only, so the name keeps its
// spelling. The closing comma depends on named, not on whether name holds text.
void Language::GetAtRoundaboutPhrase(char16_t* out, int32_t count, const char16_t* name, bool named) {
    const int32_t language = CurrentLanguageId();
    const bool namedKey = named && !IsEnglish(language);
    const bool german = language == kLanguageGerman;
    Phrase phrase(*this, out, count, kRoundaboutPhraseChars);
    phrase.AppendKey(namedKey ? "At(named roundabout)" : "At(roundabout)",
                     german ? kLowerTrailing : kCapitalTrailing, kRoundaboutPhraseChars);
    phrase.Append(name);
    if (!named && !german) phrase.Append(u",");
}

void Language::GetRoundaboutExitPhrase(int32_t exitNumber, char16_t* out, int32_t count, bool continuation,
                                       bool withTake) {
    const bool german = CurrentLanguageId() == kLanguageGerman;
    // Exit 3 reads entry 2, "third"; 0, negative numbers and anything above 10 become "far".
    const char* ordinal = exitNumber >= 1 && exitNumber <= 10 ? kExitOrdinals[exitNumber - 1] : kFarExit;
    Phrase phrase(*this, out, count, kRoundaboutPhraseChars);
    if (withTake) phrase.AppendKey("Take", kTextTrailingSpace, kRoundaboutPhraseChars);
    phrase.AppendKey(ordinal, kLowerTrailing);
    phrase.AppendKey("RoundAboutExit", german ? kTextCapitalise : kTextLowerFirst, kRoundaboutPhraseChars);
    // The continuation form starts in lower case after a leading space, ready to follow other
    // text. German without continuation starts with a capital and ends in a space instead. Finish
    // runs on the joined phrase, so the change of case falls on "Take" when that is present, else
    // on the ordinal.
    phrase.Finish(german && !continuation ? kCapitalTrailing : kLowerLeading);
}

// No space is put after text, so it has to bring its own. With "Take ", "right" and "exit 5" the
// line reads "Take right exit 5" after the marker, and in Spanish "Take exit 5 right".
void Language::ComposeExitLine(const char16_t* text, const char16_t* directionWord, const char16_t* exitText,
                               char16_t* out, int32_t count) {
    const int32_t language = CurrentLanguageId();
    Phrase phrase(*this, out, count, count);
    phrase.Append(kDirectionsLineMarker);
    phrase.Append(text);
    if (IsEmpty(directionWord)) {
        // The elided article joins the exit text directly, so no space follows it.
        if (language == kLanguageItalian) phrase.Append(u"l'");
        phrase.Append(exitText);
    } else if (language == kLanguageSpanish) {
        phrase.Append(exitText);
        phrase.Append(u" ");
        phrase.Append(directionWord);
    } else {
        phrase.Append(directionWord);
        phrase.Append(u" ");
        phrase.Append(exitText);
    }
}

void Language::ComposeStreetLine(const char16_t* turnText, const char16_t* street, char16_t* out,
                                 int32_t count) {
    Phrase phrase(*this, out, count, count);
    // The Phrase has already emptied out, so without a turn text the result is an empty string and
    // not a lone marker.
    if (IsEmpty(turnText)) return;
    phrase.Append(kDirectionsLineMarker);
    phrase.Append(turnText);
    phrase.AppendKey(kStreetKey, kTextTrailingSpace, kStreetKeyChars);
    phrase.Append(street);
}
