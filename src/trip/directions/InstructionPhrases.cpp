// The heading, ramp, roundabout and drive phrases of a maneuver (DirectionsReport.h).
#include <cstdio>

#include "dqorutil/EncodingConversion.h"
#include "grid/GridBlob.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/TextFlags.h"
#include "link/ConnectedLinks.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/PhraseText.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/TurnCodes.h"

namespace {

using namespace phrasetext;

// Turn codes (the low four bits Maneuver::turnCode keeps).
constexpr uint8_t kNoTurn = 0;
// Compared with the stored turn code and passed on to the language's turn phrases, so the values
// are fixed. The left codes are the right ones plus 4.
constexpr uint8_t kStraight = 1;
constexpr uint8_t kUTurn = 2;
constexpr uint8_t kKeepRight = 4;
constexpr uint8_t kRight = 5;
constexpr uint8_t kSharpRight = 6;
constexpr uint8_t kMergeRight = 7;
constexpr uint8_t kKeepLeft = 8;
constexpr uint8_t kLeft = 9;
constexpr uint8_t kSharpLeft = 10;
constexpr uint8_t kMergeLeft = 11;

// Road levels the phrases compare with.
constexpr uint8_t kMotorway = 1;
constexpr uint8_t kMajorRoad = 2;
// A smaller level is a bigger road. Going straight onto a named road below this level is worded as
// a turn text, from this level on as a name change.
constexpr uint8_t kNameChangeLevel = 3;

// Reason bits of a plain junction: the maneuver begins only because a road joins there.
constexpr uint32_t kJunctionOnly = ManeuverReason::kJunction;
// Jurisdiction code of the installed table whose exits are named by the exit word.
constexpr int32_t kExitWordJurisdiction = 78;
// Nodes of the base level only: the grid ids of the upper levels begin here.
constexpr uint32_t kFirstUpperLevelGrid = 0x40000000u;
// A node where at most this many links meet is no junction: the road only goes on.
constexpr uint32_t kMaxLinksOfContinuation = 2;
// Drive lines: steps below this (thousandths of the unit) read as "less than 0.1".
constexpr int32_t kLeastShownDistance = 71;
// Distances and times are stored as whole thousandths, so a distance of 1500 is 1.5 miles or
// kilometres and a time of 500 is half an hour.
constexpr double kThousandth = 0.001;
// Average link lengths (display units) that count as city blocks.
constexpr double kBlockMilesMin = 0.04;
constexpr double kBlockMilesMax = 0.18;
// The mile limits times 1.609344, so that both units accept the same real lengths; change the
// pairs together.
constexpr double kBlockKmMin = 0.06437376;
constexpr double kBlockKmMax = 0.28968192;
// Times of at least an hour are rounded to 5 minutes.
constexpr double kFiveMinuteSteps = 0.2;
// The inverse of kFiveMinuteSteps; the rounding multiplies by one and then the other, so they must
// change together.
constexpr int32_t kMinutesPerStep = 5;
constexpr int32_t kMinutesPerHour = 60;
// A step of less than 2 minutes in under an hour is told in blocks instead.
constexpr int32_t kBlockMinutes = 2;
constexpr int32_t kFigureBytes = 64;
constexpr int32_t kBorderBytes = 128;
// Room for a formatted piece of a drive line: two words and the figures between them.
constexpr int32_t kPieceBytes = 2 * kFigureBytes + 32;
constexpr int32_t kSignTextChars = Maneuver::kSignTextUnits - 1;

// The turns that have a phrase of their own in the language; keeps, merges and straight on are
// told with the maneuver's stored turn text instead.
bool IsUTurnOrTurn(uint8_t code) {
    return code == kUTurn || code == kRight || code == kSharpRight || code == kLeft || code == kSharpLeft;
}

bool IsKeepOrMerge(uint8_t code) {
    return code == kKeepRight || code == kMergeRight || code == kKeepLeft || code == kMergeLeft;
}

bool IsRoundabout(const Maneuver& m) {
    return Maneuver::IsRoundaboutForm(m.linkForm);
}

bool IsEmpty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

// Lower-cases a text in place.
void LowerText(char16_t* text) {
    CWideString s;
    s.Assign(text);
    s.MakeLower();
    directionstext::CopyText(text, int32_t(s.GetLength()) + 1, s.GetBuffer());
}

// The wide buffer has as many units as the largest narrow buffer passed in here, the 160 bytes of
// the drive line's figures.
void AppendNarrow(Phrase& phrase, const char* text) {
    char16_t wide[kPieceBytes];
    NarrowToWide(text, -1, wide, kPieceBytes);
    phrase << wide;
}

// Whether the node the previous maneuver leaves by is where only its road goes on.
bool EndsAtContinuation(const Maneuver& previous) {
    // Without links, on an upper level, or when the grid or its link table can't be opened, the
    // answer is false, and the heading is then told as an ordinary turn.
    if (previous.links.Count() == 0) return false;
    const ManeuverLink last = previous.links[previous.links.Count() - 1];
    if (last.gridId >= kFirstUpperLevelGrid) return false;
    GridRef grid;
    if (Trip_OpenGrid(last.gridId, grid) != kGridDone) return false;
    LinkBaseView base;
    if (grid.BindTable(base) != kGridDone) return false;
    const LinkBaseRecord record = base.Get(last.link);
    // A link driven forward is left at its to node, one driven backward at its from node.
    const uint16_t node = last.forward ? record.toNode : record.fromNode;
    ConnectedLinkArray connected;
    return Link_GetConnectedLinks(grid, last.link, node, connected, false) <= kMaxLinksOfContinuation;
}

// The exit name of a maneuver in the exit-word jurisdiction, its road name elsewhere.
const char16_t* TargetName(const Maneuver& m) {
    return m.country == kExitWordJurisdiction ? m.signText1 : m.name;
}

bool ContainsIgnoringCase(const char16_t* text, const char16_t* word) {
    // An empty word counts as contained in any text, so the search below runs only with a real
    // word.
    if (IsEmpty(word)) return true;
    CWideString s;
    s.Assign(text);
    return s.Find(word, 0, true) >= 0;
}

// The turn words of a ramp's or roundabout's continuation: the turn phrase of a real turn, else the
// turn text lower-cased.
void AppendTurnWords(Phrase& phrase, Language* language, uint8_t turn, const char16_t* turnText) {
    char16_t words[DirectionsReport::kPhraseUnits];
    if (IsUTurnOrTurn(turn) && language != nullptr) {
        language->GetTurnPhrase(turn, words, DirectionsReport::kPhraseUnits, kLower);
    } else {
        directionstext::CopyText(words, DirectionsReport::kPhraseUnits, turnText);
        if (words[0] != 0) ApplyTextFlags(words, DirectionsReport::kPhraseUnits, kLower);
    }
    phrase << words;
}

} // namespace

// Records a road together with its phoneme; null for either is stored as an empty string. The
// heading, ramp and roundabout phrases call it with the same text they write into the line.
void DirectionsReport::AddLineRoad(const char* phoneme, const char16_t* road) {
    CWideString key;
    key.AssignNarrow(phoneme != nullptr ? phoneme : "");
    CWideString text;
    text.Assign(road != nullptr ? road : u"");
    m_lineRoads.Add(key, text);
}

// Picks the wording by the first case that fits, so the order of the tests matters. Each line
// opens with a letter code and a tab. A case that sets done has finished its line; the others
// leave the road name to the common tail. Roundabouts and first ramps are handed to their own
// builders and return at once, so they skip the toll note at the end.
void DirectionsReport::BuildHeadingPhrase(ManeuverList& list, int32_t index, char16_t* out) {
    Phrase line(out, kPhraseChars);
    Maneuver* m = list.Get(index);
    if (m == nullptr) return;
    const Maneuver* previous = index > 0 ? list.Get(index - 1) : nullptr;
    Language* language = LanguageObject();
    // A ramp that follows a ramp doesn't start a ramp phrase again: BuildRampPhrase for the first
    // one already looks ahead over the ramps behind it.
    const bool bothRamps = previous != nullptr && previous->roadClass == Maneuver::kRampClass &&
                           m->roadClass == Maneuver::kRampClass;
    const bool named = m->name[0] != 0;
    char16_t road[kRoadTextChars + 1];
    list.GetRoadText(index, road, kRoadTextChars);
    char16_t words[kPhraseUnits];
    bool done = false;

    // Tested before roundabouts and ramps, so the end of a shared route is told even when the
    // maneuver is one of those.
    if (named && m->endedRoute != 0 && (m->reasons & ManeuverReason::kRouteEnded)) {
        line << u"B\t";
        if (language != nullptr) language->GetSplitsOffPhrase(road, m->endedRouteName, words, kPhraseUnits);
        line << words;
        done = true;
    } else if (IsRoundabout(*m)) {
        BuildRoundaboutPhrase(list, index, out);
        return;
    } else if (m->roadClass == Maneuver::kRampClass && !bothRamps) {
        BuildRampPhrase(list, index, out, kPhraseChars, false);
        return;
    } else if (IsSpecialConnector(m->linkForm)) {
        // Leaves done unset, so the tail adds the road when the connector has a name.
        line << u"A\t" << Word(language, "Take", kUpperTrailing);
    } else if (m->turnCode == kNoTurn) {
        line << u"A\t";
        // The compass phrase already contains the road, hence done; otherwise the tail would write
        // the name twice.
        if (language != nullptr) language->GetGoCompassPhrase(m->direction, road, words, kPhraseUnits);
        line << words;
        if (road[0] != 0) AddLineRoad(m->phoneme, road);
        done = true;
    } else if (!named) {
        // No name means no tail, so each of these texts has to stand as a full sentence. The ferry
        // is tested before the start of the trip: a trip that begins on an unnamed ferry says to
        // take it.
        line << u"A\t";
        if (m->roadClass == Maneuver::kFerryClass) {
            line << Word(language, "Take the ferry", kUpper, kLongKeyChars);
        } else if (index == 0) {
            line << Word(language, "Begin your trip", kUpper, kLongKeyChars);
        } else if (m->turnCode == kStraight) {
            line << Word(language, "Continue straight", kUpper, kLongKeyChars);
        } else if (IsUTurnOrTurn(m->turnCode) && language != nullptr) {
            language->GetTurnPhrase(m->turnCode, words, kPhraseUnits, kUpperTrailing);
            line << words;
        } else {
            line << m->turnText;
        }
    } else if ((previous != nullptr && IsSpecialConnector(previous->linkForm)) ||
               m->reasons == kJunctionOnly) {
        // After a special connector the road goes on; at a plain junction it is only joined.
        const bool afterConnector = previous != nullptr && IsSpecialConnector(previous->linkForm);
        // The connector wins when both conditions hold. The junction case needs its reason bit to
        // be the only one; any further reason sends the maneuver to the turn wordings below.
        line << (afterConnector ? u"C\t" : u"R\t");
        if (language != nullptr) language->GetStayOnPhrase(m->turnCode, road, words, kPhraseUnits);
        line << words;
        AddLineRoad(m->phoneme, road);
        done = true;
    } else {
        // The node test opens a grid, so it stands last and runs only for a real change of
        // direction with a maneuver before it.
        const bool continuation =
            m->turnCode != kStraight && previous != nullptr && EndsAtContinuation(*previous);
        const char16_t* prefix = continuation ? u"C\t" : u"A\t";
        if (m->turnCode == kStraight) {
            // Going straight from ramp to ramp is no instruction: nothing is written and the line
            // stays empty.
            if (bothRamps) {
                done = true;
            } else if (m->roadClass < kNameChangeLevel) {
                line << u"A\t" << m->turnText << Word(language, "on(street)", kLowerSpaced);
            } else {
                // The road goes on under another name.
                m->phraseFlag = 1;
                line << u"C\t"
                     << Word(language, "Proceed ahead as name changes to", kUpperTrailing, kLongKeyChars);
            }
        } else if (m->turnCode == kUTurn) {
            line << u"A\t";
            // Ends without a trailing space and sets done, since a U-turn names no road.
            if (language != nullptr) language->GetTurnPhrase(kUTurn, words, kPhraseUnits, kUpper);
            line << words;
            done = true;
        } else if (IsKeepOrMerge(m->turnCode)) {
            line << prefix << m->turnText;
            // Between two ramps the keep or merge text is enough; elsewhere the word for \"on\"
            // leads to the road the tail adds.
            if (bothRamps)
                done = true;
            else
                line << Word(language, "on(street)", kLowerSpaced);
        } else if (IsUTurnOrTurn(m->turnCode)) {
            line << prefix;
            if (language != nullptr)
                language->GetTurnPhrase(m->turnCode, words, kPhraseUnits, kUpperTrailing);
            line << words << Word(language, "on(street)", kLowerTrailing);
        } else {
            // Reached by the codes without a constant above, 3 and 12 to 15.
            line << u"A\t" << Word(language, "Get on", kUpperTrailing);
        }
    }
    // The shared ending of all cases that stopped just before the road name.
    if (named && !done) {
        line << road;
        AddLineRoad(m->phoneme, road);
    }
    // Only the step from no toll to toll is marked: of two toll maneuvers in a row the second gets
    // no note.
    if (m->toll == 1 && (previous == nullptr || previous->toll == 0))
        line << u" " << Word(language, "(Start toll)", kAsStored);
}

// Describes a ramp, or a pair of ramps as one line. If the next maneuver is ramp-like too, the
// call is repeated for it with continuation set, which writes the whole line into the same out and
// can't recurse again. In that second call m is the second ramp and from the first, whose exit or
// name opens the sentence.
void DirectionsReport::BuildRampPhrase(ManeuverList& list, int32_t index, char16_t* out, int32_t limit,
                                       bool continuation) {
    if (limit > kPhraseChars) limit = kPhraseChars;
    Phrase line(out, limit);
    const Maneuver* m = list.Get(index);
    if (m == nullptr) return;
    Language* language = LanguageObject();
    const int32_t languageId = LanguageId(language);
    const bool german = languageId == kGerman;
    const Word rampWord(language, "Ramp", kUpper);
    const Word roundaboutWord(language, "Roundabout", kUpper);
    // Stands as the whole line when the ramp is the last maneuver and there is nothing to lead to;
    // otherwise it is cleared further down.
    line << u"A\t" << Word(language, "Take the ramp", kUpper, kLongKeyChars);
    const int32_t last = int32_t(list.Count()) - 1;
    if (index >= last) return;
    const Maneuver* next = list.Get(index + 1);
    if (!continuation && IsRampLike(*next)) {
        BuildRampPhrase(list, index + 1, out, limit, true);
        return;
    }
    const Maneuver* previous = index > 0 ? list.Get(index - 1) : nullptr;
    const bool roundabout = IsRoundabout(*m);

    // The side of a keep onto a ramp, where it is not the side traffic keeps to anyway.
    char16_t side[kShortKeyChars + 1] = {};
    // Needs a motorway before the ramp; elsewhere, and in German, side stays empty.
    if (!german && previous != nullptr && previous->roadClass == kMotorway) {
        const bool left = DrivesOnLeft(m->country);
        if (m->turnCode == kKeepRight && left)
            directionstext::CopyText(side, Word(language, "right", kLower).Text());
        if (m->turnCode == kKeepLeft && !left)
            directionstext::CopyText(side, Word(language, "left", kLower).Text());
    }

    // The exit or road the ramp leads off by.
    const Maneuver* from = continuation && previous != nullptr ? previous : m;
    char16_t exitText[kRoadTextChars + 1] = {};
    char16_t keptExitName[kSignTextChars + 1] = {};
    if (from->country == kExitWordJurisdiction) {
        char16_t exitWord[kShortKeyChars + 1];
        const uint32_t flags =
            continuation ? (german ? kUpper : kLower) : (german ? kUpperTrailing : kLowerTrailing);
        if (language != nullptr)
            language->Translate("RoadExit", exitWord, kShortKeyChars + 1, flags);
        else
            NarrowToWide("RoadExit", -1, exitWord, kShortKeyChars + 1);
        if (!ContainsIgnoringCase(from->signText1, exitWord)) {
            Phrase exit(exitText, kRoadTextChars);
            if (german) {
                // German puts only the exit word here and keeps the sign text for the end of the
                // line. With sign text 12, French gives the exit word and then 12, the other
                // languages 12 and then the exit word.
                directionstext::CopyText(keptExitName, from->signText1);
                exit << exitWord;
            } else if (languageId == kFrench) {
                exit << exitWord << u" " << from->signText1;
            } else {
                exit << from->signText1 << u" " << exitWord;
            }
        }
    } else {
        directionstext::CopyText(exitText, from->name);
    }
    // The lines below need something to name, so an empty text becomes the general word for a
    // roundabout or a ramp.
    if (exitText[0] == 0)
        directionstext::CopyText(exitText, (IsRoundabout(*from) ? roundaboutWord : rampWord).Text());
    // Must be taken before LowerText changes the text it compares.
    const bool isRampWord = SameText(exitText, rampWord.Text());
    // General words end up in the middle of a sentence and are lower-cased, while real names keep
    // their case; German keeps the capital of its ramp word.
    if ((isRampWord && !german) || SameText(exitText, roundaboutWord.Text())) LowerText(exitText);

    char16_t words[kPhraseUnits];
    // Drops the default sentence, since from here on the line is written anew, including its
    // letter code or a composed text.
    line.Clear(limit);
    if (!continuation) {
        if (roundabout) {
            line << u"A\t" << Word(language, "At", kUpperTrailing) << exitText;
        } else if (previous != nullptr && previous->roadClass != kMotorway && !IsRampLike(*previous)) {
            // From an ordinary road a keep onto a ramp is told as a full turn: code 4 becomes 5
            // and code 8 becomes 9. Other codes stay as they are.
            const uint8_t turn = m->turnCode == kKeepRight  ? kRight
                                 : m->turnCode == kKeepLeft ? kLeft
                                                            : m->turnCode;
            char16_t turnPhrase[kPhraseUnits] = {};
            if (language != nullptr) language->GetTurnPhrase(turn, turnPhrase, kPhraseUnits, kUpperTrailing);
            if (german) {
                line << u"A\t" << turnPhrase;
            } else {
                if (language != nullptr)
                    language->ComposeStreetLine(turnPhrase, exitText, words, kPhraseUnits);
                line << words;
            }
        } else {
            if (language != nullptr)
                language->ComposeExitLine(Word(language, "Take", kUpperTrailing).Text(), side, exitText,
                                          words, kPhraseUnits);
            line << words;
        }
    } else {
        if (language != nullptr)
            language->ComposeExitLine(Word(language, "Take", kUpperTrailing).Text(), side, exitText, words,
                                      kPhraseUnits);
        line << words;
        // exitText came from the first ramp, so the roundabout itself, the second maneuver of the
        // pair, still has to be named.
        if (roundabout) {
            char16_t ring[Maneuver::kNameUnits];
            directionstext::CopyText(ring, m->name);
            if (!german && SameText(ring, roundaboutWord.Text())) LowerText(ring);
            line << Word(language, "and at", kLowerSpaced) << ring;
        }
    }

    // The road the ramps lead to: over ramps that carry no name of their own, to the first maneuver
    // that is no such ramp.
    int32_t r = index;
    // Runs only for the second of two ramps, so index is at least 1 and the look back at k - 1
    // below stays inside the list.
    if (continuation && from->country != kExitWordJurisdiction) {
        for (int32_t k = index; k <= last; ++k) {
            const Maneuver* here = list.Get(k);
            if (!IsRampLike(*here)) break;
            // Set before the name is tested, so r ends on the named ramp or, if none has a name of
            // its own, on the last ramp of the run.
            r = k;
            if (IsEmpty(here->name) || SameText(here->name, rampWord.Text()) ||
                SameText(here->name, list.Get(k - 1)->name))
                continue;
            // The first ramp with a name of its own is where the walk ends, and it is named.
            char16_t rampRoad[kRoadTextChars + 1];
            list.GetRoadText(k, rampRoad, kRoadTextChars);
            line << Word(language, "to (road)", kLowerSpaced) << rampRoad;
            AddLineRoad(here->phoneme, rampRoad);
            break;
        }
    }
    const Maneuver* start = list.Get(r);
    int32_t t = r;
    // Steps over ramps that are unnamed, carry the general word or share the name of the starting
    // ramp. With unnamed ramps at 5 and 6 and a road at 7, t goes from 5 to 7 and stops there
    // because 7 is no ramp. t can't pass last, so the target exists.
    while (t < last) {
        const Maneuver* here = list.Get(t);
        if (!IsRampLike(*here)) break;
        const char16_t* name = TargetName(*here);
        if (!(IsEmpty(name) || SameText(name, rampWord.Text()) || SameText(name, TargetName(*start)))) break;
        ++t;
    }
    const Maneuver* target = list.Get(t);
    // At a roundabout, a target called only by the general roundabout word counts as unnamed, so
    // the line doesn't lead from the ring to the ring.
    const bool targetNamed =
        !IsEmpty(target->name) && !(roundabout && SameText(target->name, roundaboutWord.Text()));
    const bool targetRampLike = IsRampLike(*target);
    const int32_t exitNumber = int8_t(m->roundaboutExit);
    uint8_t turn = target->turnCode;
    const char16_t* turnText = target->turnText;
    // Without an exit number the direction has to come from the roundabout's own turn, not from
    // the turn onto the target.
    if (roundabout && exitNumber < 1) {
        turn = m->turnCode;
        turnText = m->turnText;
    }
    // Onto a motorway or major road, or when going straight or keeping to a side, the ramp simply
    // leads there: no turn words follow, only the word before the road. A right turn onto a
    // smaller road gets \"and then\" and its turn phrase instead.
    const bool connectorOnly =
        !roundabout && (target->roadClass == kMotorway || target->roadClass == kMajorRoad ||
                        turn == kStraight || turn == kKeepRight || turn == kKeepLeft);
    if (connectorOnly) {
        if (targetNamed && !targetRampLike)
            line << Word(language, german ? "on(street)" : "to (road)", kLowerSpaced);
    } else if (targetNamed || exitNumber > 0) {
        if (!roundabout) {
            line << Word(language, "and", kLowerSpaced) << Word(language, "then", kLowerTrailing);
        } else if (exitNumber > 0) {
            // The phrase is told whether a road name follows, so that its wording can lead into
            // it.
            if (language != nullptr)
                language->GetRoundaboutExitPhrase(exitNumber, words, kPhraseUnits, targetNamed, true);
            line << words;
        } else {
            line << u" ";
        }
        if (exitNumber < 1) AppendTurnWords(line, language, turn, turnText);
        if (targetNamed && !targetRampLike) line << Word(language, "on(street)", kLowerSpaced);
    }
    if (targetNamed) {
        char16_t targetRoad[kRoadTextChars + 1];
        list.GetRoadText(t, targetRoad, kRoadTextChars);
        // A target that is still a ramp is only an aside, in brackets and without a word for
        // \"on\" or \"to\" before it.
        if (targetRampLike)
            line << u" (" << targetRoad << u")";
        else
            line << targetRoad;
        AddLineRoad(target->phoneme, targetRoad);
    }
    // Filled only for the exit-word jurisdiction in German, where the exit's own name closes the
    // sentence.
    if (german && keptExitName[0] != 0)
        line << u" " << Word(language, "direction (exit)", kAsStored) << u" " << keptExitName;
}

// Puts together the entry, the exit or turn, and the road behind the ring. It needs a following
// maneuver: for the last one it returns before writing any words.
void DirectionsReport::BuildRoundaboutPhrase(ManeuverList& list, int32_t index, char16_t* out) {
    Phrase line(out, kPhraseChars);
    const Maneuver* m = list.Get(index);
    const int32_t last = int32_t(list.Count()) - 1;
    if (m == nullptr || index >= last) return;
    Language* language = LanguageObject();
    const int32_t languageId = LanguageId(language);
    const Word roundaboutWord(language, "Roundabout", kUpper);

    char16_t entry[kPhraseUnits] = {};
    bool unnamed = false;
    if (IsEmpty(m->name)) {
        directionstext::CopyText(entry, Word(language, "Take", kUpperTrailing).Text());
    } else if (SameText(m->name, roundaboutWord.Text())) {
        char16_t ring[Maneuver::kNameUnits];
        directionstext::CopyText(ring, m->name);
        LowerText(ring);
        // The ring carries only the general word; this changes the exit phrase and, in German, the
        // order of the parts.
        unnamed = true;
        if (language != nullptr) language->GetAtRoundaboutPhrase(entry, kPhraseUnits, ring, false);
    } else {
        if (language != nullptr) language->GetAtRoundaboutPhrase(entry, kPhraseUnits, m->name, true);
        AddLineRoad(m->phoneme, m->name);
    }
    const int32_t exitNumber = int8_t(m->roundaboutExit);
    // Starts as a single space, which keeps the entry and the turn words apart when there is no
    // exit number to fill it.
    char16_t exit[kPhraseUnits] = {u' ', 0};
    if (exitNumber > 0 && language != nullptr)
        language->GetRoundaboutExitPhrase(exitNumber, exit, kPhraseUnits, !unnamed, true);
    line << u"A\t";
    // German names the exit first and the unnamed ring after it.
    if (languageId == kGerman && unnamed)
        line << exit << entry;
    else
        line << entry << exit;
    // Exactly one of the exit phrase and the turn words applies, depending on the exit number.
    if (exitNumber < 1) AppendTurnWords(line, language, m->turnCode, m->turnText);

    const Maneuver* next = list.Get(index + 1);
    const Maneuver* afterNext = list.Get(index + 2);
    char16_t road[kRoadTextChars + 1];
    // Tried in order: a named road behind a single ramp is the real destination and wins over the
    // ramp's own name; then a named ramp, in brackets; then a named road directly behind the ring.
    // Otherwise no road is added. afterNext is null near the end of the list and is tested before
    // it is read.
    if (IsRampLike(*next) && afterNext != nullptr && !IsRampLike(*afterNext) && !IsEmpty(afterNext->name)) {
        list.GetRoadText(index + 2, road, kRoadTextChars);
        line << Word(language, "on(street)", kLowerSpaced) << road;
        AddLineRoad(afterNext->phoneme, road);
    } else if (IsRampLike(*next) && !IsEmpty(next->name)) {
        list.GetRoadText(index + 1, road, kRoadTextChars);
        line << u" (" << road << u")";
        AddLineRoad(next->phoneme, road);
    } else if (!IsRampLike(*next) && !IsEmpty(next->name)) {
        list.GetRoadText(index + 1, road, kRoadTextChars);
        line << Word(language, languageId == kSpanish ? "to (road)" : "on(street)", kLowerSpaced) << road;
        AddLineRoad(next->phoneme, road);
    }
}

// Writes the drive line as tab-separated fields: the letter E, the sentence with distance, time,
// border and toll notes, then the trip's distance and time so far. The figures are formatted as
// narrow text and widened by AppendNarrow, which is why the translated words are narrowed first.
void DirectionsReport::BuildDrivePhrase(ManeuverList& list, int32_t index, char16_t* out, int32_t units) {
    Phrase line(out, kPhraseChars);
    const Maneuver* m = list.Get(index);
    if (m == nullptr) return;
    Language* language = LanguageObject();
    const Word unit(language, units == kKilometres ? "km" : "miles", kAsStored);
    char unit8[kFigureBytes];
    WideToNarrow(unit.Text(), -1, unit8, kFigureBytes);
    char figures[kPieceBytes];
    line << u"E\t" << Word(language, "Drive", kUpperTrailing);
    // 70 thousandths still read as \"less than 0.1\", while 71 are printed as a figure, 0.1 with
    // one decimal.
    if (m->distance < kLeastShownDistance) {
        char lessThan[kFigureBytes];
        WideToNarrow(Word(language, "less than", kLowerTrailing).Text(), -1, lessThan, kFigureBytes);
        std::snprintf(figures, sizeof figures, "%s0.1 %s", lessThan, unit8);
    } else {
        std::snprintf(figures, sizeof figures, "%.*f %s", int(decimals), m->distance * kThousandth, unit8);
    }
    AppendNarrow(line, figures);
    // On a ramp the line says what is driven on, with the general word if the ramp has no name.
    if (m->roadClass == Maneuver::kRampClass) {
        line << Word(language, "on(street)", kLowerSpaced);
        if (IsEmpty(m->name))
            line << Word(language, "Ramp", kLower);
        else
            line << m->name;
    }

    int32_t hours = 0;
    int32_t minutes = 0;
    HoursToHoursMinutes(m->time * kThousandth, &hours, &minutes);
    // Short steps give no time; they get a block count if the links look like city blocks, else
    // nothing.
    if (hours < 1 && minutes < kBlockMinutes) {
        const uint32_t links = m->links.Count();
        // Also guards the division below against a maneuver without links.
        if (links > 0) {
            const double average = m->distance * kThousandth / double(links);
            const bool km = units == kKilometres;
            const double low = km ? kBlockKmMin : kBlockMilesMin;
            const double high = km ? kBlockKmMax : kBlockMilesMax;
            // 300 thousandths of a mile over 3 links average 0.1, inside 0.04 to 0.18, and read as
            // 3 blocks. Longer or shorter links aren't counted as blocks.
            if (average >= low && average <= high) {
                std::snprintf(figures, sizeof figures, " (~ %u block%s)", unsigned(links),
                              links > 1 ? "s" : "");
                AppendNarrow(line, figures);
            }
        }
    } else {
        line << u" (~";
        if (hours > 0) {
            // Rounds to the nearest step: 52 minutes give 10.9, cut to 10, so 50; 58 give 12.1,
            // cut to 12, so 60, which the next lines carry into the hour. 1 hour 58 is thus told
            // as 2 hours.
            minutes = int32_t(minutes * kFiveMinuteSteps + 0.5) * kMinutesPerStep;
            if (minutes >= kMinutesPerHour) {
                ++hours;
                minutes = 0;
            }
        }
        if (hours > 0) {
            char hr[kFigureBytes];
            WideToNarrow(Word(language, "hr", kAsStored).Text(), -1, hr, kFigureBytes);
            std::snprintf(figures, sizeof figures, "%d %s", int(hours), hr);
            AppendNarrow(line, figures);
            // With hours the minutes are now 0 or at least 5. At 0 nothing follows and the bracket
            // closes here; otherwise the minutes close it.
            line << (minutes < kBlockMinutes ? u")" : u" ");
        }
        if (minutes >= kBlockMinutes || (hours > 0 && minutes > 0)) {
            char min[kFigureBytes];
            WideToNarrow(Word(language, "min", kAsStored).Text(), -1, min, kFigureBytes);
            std::snprintf(figures, sizeof figures, "%d %s)", int(minutes), min);
            AppendNarrow(line, figures);
        }
    }
    char border[kBorderBytes];
    if (list.GetBorderText(index, border, kBorderBytes)) AppendNarrow(line, border);
    // The toll note belongs to the maneuver ahead, since its toll begins or ends where this drive
    // is over. The last maneuver has none ahead.
    const Maneuver* next = list.Get(index + 1);
    if (next != nullptr && (next->reasons & ManeuverReason::kToll))
        line << u" " << Word(language, next->toll ? "(Start toll)" : "(End toll)", kAsStored);

    int32_t tripHours = 0;
    int32_t tripMinutes = 0;
    HoursToHoursMinutes(m->tripTime * kThousandth, &tripHours, &tripMinutes);
    // A trip time of 1250 is 1.25 hours and prints as 1:15; minutes are padded to two digits, and
    // unlike the step's time this one isn't rounded to 5 minutes.
    std::snprintf(figures, sizeof figures, "\t%.*f\t%d:%02d", int(decimals), m->tripDistance * kThousandth,
                  int(tripHours), int(tripMinutes));
    AppendNarrow(line, figures);
}
