/*
 * Turns the numeric codes of an utterance into names of recorded prompts and plays or preloads
 * them. BuildPromptNames decodes the turn, the distance kind and the next maneuver through tables;
 * Speak plays the resulting names one after another, and PreloadPrompts fetches the same names
 * into the sound cache. PlayPrompt plays a single alert looked up by its id. All sound goes
 * through the virtual PlayFile, which plays nothing in the base class, so a derived player need
 * only supply that to get the sequences. Settings are read without bringing the module up, and a
 * missing settings object means an empty folder.
 */
#include "speech/SpeechPlayer.h"

#include <atomic>

#include "dqorutil/SharedFlags.h"
#include "speech/SoundClip.h"
#include "speech/SpeechCache.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechSettings.h"

namespace {

// Bits of a turn or next-maneuver code.
constexpr int32_t kDirectionMask = 15;
// Lies inside the direction mask, so a code that passes the test for this bit leaves an index of
// 1..7, within the direction table.
constexpr int32_t kNoDirectionBit = 8;
constexpr int32_t kRoundaboutBit = 16;
constexpr int32_t kExitBit = 128;
// Next-maneuver codes 1..7 index the direction table directly. Larger ones are spoken only with
// the roundabout bit.
constexpr int32_t kMaxSimpleNext = 7;
// The last index of both exit tables; lengthen the two tables together with it.
constexpr int32_t kMaxRoundaboutExit = 10;

constexpr const char* kThen = "then";
constexpr const char* kTakeExit = "takeexit";

// By prompt kind 0..17.
constexpr const char* kDistanceNames[] = {
    nullptr,      nullptr,      "3tenthmiwarning", "500mwarning", "500ydwarning", "10thmiwarning",
    "200mwarning", "200y",      "justahead",       "justahead",   "1miwarning",   "1kmwarning",
    "2miwarning", "2kmwarning", nullptr,           nullptr,       "justahead",    "justahead",
};
// Taken from the table, so the range check in BuildPromptNames follows when entries are added.
constexpr int32_t kDistanceKinds = int32_t(sizeof kDistanceNames / sizeof kDistanceNames[0]);

// By direction index 0..7.
constexpr const char* kDirectionNames[] = {
    nullptr, "leftturn", "rightturn", "keepleft", "keepright", "sharpleft", "sharpright", "turnaround",
};
constexpr int32_t kDirections = int32_t(sizeof kDirectionNames / sizeof kDirectionNames[0]);

constexpr const char* kRoundaboutNames[] = {
    nullptr,       "roundabout1", "roundabout2", "roundabout3", "roundabout4",  "roundabout5",
    "roundabout6", "roundabout7", "roundabout8", "roundabout9", "roundabout10",
};
constexpr const char* kCircleNames[] = {
    nullptr,   "circle1", "circle2", "circle3", "circle4", "circle5",
    "circle6", "circle7", "circle8", "circle9", "circle10",
};

// By prompt id 0..25.
constexpr const char* kAlertNames[] = {
    nullptr,          "trvowelcome",   "trvowelcomelive", "trvowelcomepro", "trvowelcomelivepro",
    "trvowelcometruck", "trvowelcomelivetruck", "trvowelcomelivepro", "trvowelcomelivepro", "detour",
    "canceldetour",   "offroute",      "arrived",         "attention",      "safetycamera",
    "poi",            "trafficwarning", "trafficwarning", "congestion",     "congestion",
    nullptr,          nullptr,         "avoidroad",       "avoidcancel",    "messagenew",
    "messagesent",
};
// Ids 0, 20 and 21 are within range but have no name, so PlayPrompt treats them like unknown ids.
constexpr int32_t kAlertIds = int32_t(sizeof kAlertNames / sizeof kAlertNames[0]);

constexpr const char16_t* kOggExtension = u".ogg";

int32_t NoRegionTables() {
    return -1;
}

std::atomic<RegionKindSource> g_regionKind{&NoRegionTables};

// Accepts the kinds that have a distance name. Kinds 0, 1, 14 and 15 get no direction and so an
// empty sequence.
bool DirectionForKind(int32_t kind) {
    return (kind >= 2 && kind <= 13) || kind == 16 || kind == 17;
}

// The mask lets exits 0..15 through, so 0 and 11..15 are turned away here. The region is asked on
// each call, and a source installed later takes effect at the next prompt.
const char* RoundaboutName(int32_t exit) {
    if (exit < 1 || exit > kMaxRoundaboutExit) return nullptr;
    const RegionKindSource source = g_regionKind.load(std::memory_order_acquire);
    return source() == kRegionNorthAmerica ? kCircleNames[exit] : kRoundaboutNames[exit];
}

const char* DirectionName(int32_t index) {
    return index >= 0 && index < kDirections ? kDirectionNames[index] : nullptr;
}

// Skips null, so callers can add optional parts untested, and drops names beyond the fixed
// capacity.
void Add(PromptNames& list, const char* name) {
    if (name != nullptr && list.count < PromptNames::kMaxNames) list.names[list.count++] = name;
}

} // namespace

void SetRegionKindSource(RegionKindSource source) {
    g_regionKind.store(source != nullptr ? source : &NoRegionTables, std::memory_order_release);
}

const char* AlertPromptName(int32_t promptId) {
    return promptId >= 0 && promptId < kAlertIds ? kAlertNames[promptId] : nullptr;
}

// Turn 2, kind 3 and next 1 give "500mwarning", "rightturn", "then", "leftturn". Turn 19 is 16 +
// 3, a roundabout's third exit: "roundabout3", or "circle3" in North America.
PromptNames BuildPromptNames(const Utterance& utterance) {
    const int32_t turn = utterance.param1;
    const int32_t kind = utterance.param2;
    const int32_t next = utterance.param3;
    const char* distance = kind >= 0 && kind < kDistanceKinds ? kDistanceNames[kind] : nullptr;

    const char* nextName = nullptr;
    if (next > 0) {
        if (next & kRoundaboutBit)
            nextName = RoundaboutName(next & kDirectionMask);
        else if (next <= kMaxSimpleNext)
            nextName = DirectionName(next);
    }

    const char* direction = nullptr;
    if (DirectionForKind(kind)) {
        // The roundabout bit is tested before the exit bit and wins when both are set: 147 = 128 +
        // 16 + 3 names the third roundabout exit, while 128 alone gives "takeexit".
        if (turn & kRoundaboutBit)
            direction = RoundaboutName(turn & kDirectionMask);
        else if (turn & kExitBit)
            direction = kTakeExit;
        else if ((turn & kDirectionMask) != 0 && !(turn & kNoDirectionBit))
            direction = DirectionName(turn & kDirectionMask);
    }

    PromptNames list;
    // A distance or next maneuver without a direction is not spoken: the list stays empty and
    // Speak returns 1 without a sound.
    if (direction == nullptr) return list;
    Add(list, distance);
    Add(list, direction);
    // "then" is added only together with a name to follow it, so no sequence ends on it.
    if (nextName != nullptr) {
        Add(list, kThen);
        Add(list, nextName);
    }
    return list;
}

// Instance does not initialise the module, so this takes no module lock on the speech thread.
void SpeechPlayer::MarkSounding(bool on) {
    playing.store(on, std::memory_order_release);
    SetSpeechSounding(on);
    Speech::Instance().OnSounding(on ? 1 : 0);
}

// Wait mode keeps the prompts from overlapping, as each call returns when its sound has ended.
int SpeechPlayer::Speak(const Utterance& utterance) {
    MarkSounding(true);
    const PromptNames names = BuildPromptNames(utterance);
    SpeechSettings* settings = Speech::Instance().SettingsIfUp();
    const CWideString directory = settings != nullptr ? settings->VoiceDir() : CWideString();
    int result = 1;
    for (int32_t i = 0; i < names.count; ++i) {
        // Read again before each name: muting in mid-sequence lets the current prompt finish and
        // drops the rest. Both breaks lead to the MarkSounding call below, which clears the flags.
        if (Speech::Instance().muted.load(std::memory_order_acquire)) break;
        CWideString name;
        name.AssignNarrow(names.names[i]);
        result = PlayFile(directory.GetBuffer(), name.GetBuffer(), kPlayModeWait);
        if (result == 0) break;
    }
    MarkSounding(false);
    return result;
}

// Id 12 plays "arrived". An id without a name returns before the flags are touched, so no sounding
// is signalled for it. The mute flag is not consulted here.
int SpeechPlayer::PlayPrompt(const Utterance& utterance) {
    const char* alert = AlertPromptName(utterance.promptId);
    if (alert == nullptr) return 1;
    SpeechSettings* settings = Speech::Instance().SettingsIfUp();
    const CWideString directory = settings != nullptr ? settings->VoiceDir() : CWideString();
    CWideString name;
    name.AssignNarrow(alert);
    MarkSounding(true);
    const int result = PlayFile(directory.GetBuffer(), name.GetBuffer(), kPlayModeWait);
    MarkSounding(false);
    return result;
}

// The 0 makes Speak on a plain player stop after the first name.
int SpeechPlayer::PlayFile(const char16_t*, const char16_t*, int32_t) {
    return 0;
}

void SpeechPlayer::OnNewMessage(const Utterance&) {}

int SpeechPlayer::Stop() {
    return 0;
}

int SpeechPlayer::IsAvailable(int32_t) {
    return 0;
}

int SpeechPlayer::HandlesInstructions() {
    return 0;
}

void SpeechPlayer::SetLanguageVoice(int32_t, const char16_t*) {}

int SpeechPlayer::PreloadPrompts(const Utterance& utterance, bool muted) {
    // Set here for this run; another thread clears it to abandon the run. The loop looks before
    // each clip, so one already loading is completed, and the final answer is then 0.
    continueFlag.store(true, std::memory_order_release);
    if (muted || HandlesInstructions() != 0) return 1;
    SpeechBase& module = Speech::Instance();
    SpeechMgr* manager = module.SpeechMgrIfUp();
    SpeechSettings* settings = module.SettingsIfUp();
    if (manager == nullptr) return continueFlag.load(std::memory_order_acquire) ? 1 : 0;
    const CWideString directory = settings != nullptr ? settings->VoiceDir() : CWideString();
    const PromptNames names = BuildPromptNames(utterance);
    for (int32_t i = 0; i < names.count && continueFlag.load(std::memory_order_acquire); ++i) {
        // Folder and name are joined as they stand, with no separator added: for "then" the path
        // is the voice folder followed directly by "then.ogg".
        CWideString path = directory;
        CWideString name;
        name.AssignNarrow(names.names[i]);
        path.Append(name);
        path.Append(kOggExtension);
        // Get brings the clip into the cache and Release gives up this caller's hold at once, as
        // nothing is played here.
        manager->Cache().Release(manager->Cache().Get(path, settings));
    }
    return continueFlag.load(std::memory_order_acquire) ? 1 : 0;
}
