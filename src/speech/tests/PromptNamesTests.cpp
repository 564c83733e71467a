/*
 * Checks how an utterance's numbers become a list of sound names, in the order distance,
 * direction, "then" and next direction, and how an alert prompt id becomes a single name. An empty
 * list or null means that nothing is said.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/SpeechPlayer.h"

namespace {

int32_t NorthAmerica() {
    return kRegionNorthAmerica;
}

// The arguments follow the spoken order, not the fields: kind is param2, turn is param1.
std::vector<std::string> Names(int32_t kind, int32_t turn, int32_t next) {
    Utterance u;
    u.param1 = turn;
    u.param2 = kind;
    u.param3 = next;
    const PromptNames names = BuildPromptNames(u);
    return std::vector<std::string>(names.names, names.names + names.count);
}

using List = std::vector<std::string>;

TEST(PromptNames, DistanceDirectionThenNext) {
    struct Case {
        const char* what;
        int32_t kind, turn, next;
        List names;
    };
    // In a turn code 16 marks a roundabout and the rest is the exit: 16 + 3 gives "roundabout3",
    // while 16 + 11 is past the last exit and silences the whole prompt. A next code of 0 or -1
    // leaves out "then".
    const Case cases[] = {
        {"500 m, left, then right", 3, 1, 2, {"500mwarning", "leftturn", "then", "rightturn"}},
        {"a roundabout's third exit", 8, 16 + 3, -1, {"justahead", "roundabout3"}},
        {"an exit after the distance", 11, 128, 0, {"1kmwarning", "takeexit"}},
        {"then a roundabout", 12, 6, 16 + 10, {"2miwarning", "sharpright", "then", "roundabout10"}},
        {"a next code above 7 without the roundabout bit says nothing more", 6, 7, 9, {"200mwarning", "turnaround"}},
        {"a kind without a distance name", 15, 3, 0, {}},
        {"turn code 0", 3, 0, 2, {}},
        {"the no-direction bit", 3, 8 + 1, 2, {}},
        {"a roundabout exit past 10", 3, 16 + 11, 0, {}},
        {"an unknown direction index", 3, 9, 0, {}},
        // The directions are said only for kinds 2-13, 16 and 17.
        {"kind 14 says nothing", 14, 1, 0, {}},
        {"kind 17", 17, 4, 0, {"justahead", "keepright"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(c.kind, c.turn, c.next), c.names) << c.what;
}

TEST(PromptNames, NorthAmericanRoundaboutsAreCircles) {
    SetRegionKindSource(&NorthAmerica);
    EXPECT_EQ(Names(8, 16 + 3, 16 + 1), (List{"justahead", "circle3", "then", "circle1"}));
    // The region source outlives the test, so it is put back; the same turn must then say
    // "roundabout3" again.
    SetRegionKindSource(nullptr);
    EXPECT_EQ(Names(8, 16 + 3, 0), (List{"justahead", "roundabout3"}));
}

TEST(PromptNames, AlertsByPromptId) {
    EXPECT_STREQ(AlertPromptName(1), "trvowelcome");
    EXPECT_STREQ(AlertPromptName(7), "trvowelcomelivepro");
    EXPECT_STREQ(AlertPromptName(17), "trafficwarning");
    EXPECT_STREQ(AlertPromptName(25), "messagesent");
    // 20 and 21 lie inside the id range but have no name; the others lie outside it.
    for (int32_t none : {0, 20, 21, 26, -1})
        EXPECT_EQ(AlertPromptName(none), nullptr) << none;
}

} // namespace
