/*
 * Runs the speech manager with its real thread and recording players, and checks which player gets
 * each utterance, in what order and with what class. Where order matters, HoldThread keeps the
 * thread inside a first utterance while the test posts, and ReleaseAndWait lets it go; the held
 * utterance is call 0, so results start at index 1. Other tests post a class-17 marker, which is
 * served last, and wait for it to know that the work before it is done. Settings have to be
 * written before Start, which reads them.
 */
#include "speech/SpeechMgr.h"

#include <gtest/gtest.h>

#include <atomic>

#include "SpeechFixture.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "speech/SpeechSettings.h"
#include "testsupport/FakeClock.h"

namespace {

using speechtest::Call;
using speechtest::Calls;
using speechtest::SpeechTest;

// Counts the speech-starting events sent while it lives. The counter is atomic so that events may
// arrive on one thread and be read on another.
class SpeechEvents final : public CEventListener {
public:
    SpeechEvents() : CEventListener(kEventSpeechStarting, 0) { Subscribe(); }
    ~SpeechEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        ++count;
        return 0;
    }
    std::atomic<int> count{0};
};

TEST_F(SpeechTest, TheThreadServesTheMostUrgentClassFirst) {
    SpeechMgr* manager = Start();
    HoldThread(manager);
    // Each u is a copy because Say can write a class back into its argument, and the elements of
    // the list are const.
    for (Utterance u : {Said(16, u"a"), Said(2, u"b"), Said(16, u"c"), Said(1, u"d")})
        manager->Say(u);
    // Five calls are the held utterance and the four posted here: class 1, class 2, then the two
    // of class 16 in the order they were posted.
    const std::vector<Call> calls = ReleaseAndWait(5);
    ASSERT_EQ(calls.size(), 5u);
    std::u16string order;
    for (size_t i = 1; i < calls.size(); ++i)
        order += calls[i].text;
    EXPECT_EQ(order, u"dbac");
    for (const Call& call : calls)
        EXPECT_EQ(call.player, kPlayerOgg) << "the active player speaks";
}

TEST_F(SpeechTest, PromptIdsSetTheClassOfTheCallersUtteranceOrKeepIt) {
    SpeechMgr* manager = Start();
    HoldThread(manager);
    // Prompt 9 has a class of its own, which overrides the 17 set here and puts the detour ahead
    // of class 12. Prompt 26 has none, so the caller's 12 stands.
    Utterance detour = Said(17, u"");
    detour.promptId = 9;
    manager->Say(detour);
    EXPECT_EQ(detour.msgClass, kClassDetour) << "the caller sees the class";
    Utterance unknown = Said(12, u"");
    unknown.promptId = 26;
    manager->Say(unknown);
    EXPECT_EQ(unknown.msgClass, 12);
    // The result is the place in the queue: the detour is at 0 and prompt 26 at 1, so this one
    // lands at 2.
    EXPECT_EQ(manager->SayPrompt(13), 2) << "class 16, behind both";
    EXPECT_EQ(manager->SayPrompt(20), 2) << "a duplicate of the other class-16 prompt (same param1)";

    const std::vector<Call> calls = ReleaseAndWait(4);
    ASSERT_EQ(calls.size(), 4u);
    struct Expected {
        int32_t msgClass;
        int32_t promptId;
    };
    // Prompt 20 took the place of prompt 13, so three prompts remain of the four posted.
    const Expected expected[] = {{kClassDetour, 9}, {12, 26}, {kClassDefault, 20}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i + 1].what, "PlayPrompt");
        EXPECT_EQ(calls[i + 1].msgClass, expected[i].msgClass);
        EXPECT_EQ(calls[i + 1].promptId, expected[i].promptId);
    }
}

TEST_F(SpeechTest, AMutedModuleQueuesNothingAndSendsNoEvent) {
    WriteSettings("[Speech]\n\"Mute\"=1\n");
    SpeechMgr* manager = Start();
    // Being local, the listener unsubscribes before TearDown stops the module.
    SpeechEvents events;
    Utterance u = Said(2, u"Turn left");
    manager->Say(u);
    EXPECT_EQ(manager->SayPrompt(12), SpeechQueue::kDropped);
    Speech::Instance().PlayAudioFile(u"beep", kPlayModeWait, true);
    EXPECT_EQ(manager->Queue().Count(), 0u);
    EXPECT_EQ(events.count.load(), 0);

    // The flag is read at each call, so clearing it takes effect without a restart.
    Speech::Instance().muted = false;
    manager->Say(u);
    EXPECT_EQ(events.count.load(), 1) << "sent before each utterance";
}

TEST_F(SpeechTest, VibrateInstructionsSendsTextsToTheVibrationPlayerAndPromptsToTheActiveOne) {
    WriteSettings("[Speech]\n\"VibrateInstructions\"=1\n");
    SpeechMgr* manager = Start();
    Utterance text = Said(2, u"Turn left");
    manager->Say(text);
    // Waiting here fixes the recorded order; with both in the queue, their classes would decide
    // which is served first.
    ASSERT_TRUE(Calls().WaitForCalls(1));
    manager->SayPrompt(12);
    ASSERT_TRUE(Calls().WaitForCalls(2));
    const std::vector<Call> calls = Calls().Calls();
    EXPECT_EQ(calls[0].player, kPlayerVibration);
    EXPECT_EQ(calls[0].what, "Speak");
    EXPECT_EQ(calls[1].player, kPlayerOgg);
    EXPECT_EQ(calls[1].what, "PlayPrompt");
}

// The thread waits in slices of 20000 ms of the tick clock; a slice that ends without a message does
// nothing but wait again.
TEST_F(SpeechTest, AnIdleWaitThatEndsDoesNothing) {
    // The clock has to be in place before Start, so that the thread's first wait is already
    // measured by it.
    testsupport::FakeClock clock;
    SpeechMgr* manager = Start();
    const uint64_t start = platform::GetTickCount();
    // Advancing before the thread sleeps would let it start its wait at the later time and miss
    // this deadline. The second wait must end at start + 40000, which shows that the thread went
    // round once.
    ASSERT_TRUE(clock.WaitForSleeperUntil(start + SpeechMgr::kIdleWaitMs));
    clock.Advance(SpeechMgr::kIdleWaitMs);
    ASSERT_TRUE(clock.WaitForSleeperUntil(start + 2 * SpeechMgr::kIdleWaitMs)) << "waiting again";
    EXPECT_TRUE(Calls().Calls().empty());
    Utterance u = Said(2, u"after the wait");
    manager->Say(u);
    ASSERT_TRUE(Calls().WaitForCalls(1));
    EXPECT_EQ(Calls().Calls()[0].text, u"after the wait");
    // The thread stops while the test clock still exists.
    Stop();
}

TEST_F(SpeechTest, ANewPreloadListCutsTheRunningOneShort) {
    SpeechMgr* manager = Start();
    HoldThread(manager);
    const Utterance first[] = {Said(2, u"1"), Said(2, u"2"), Said(2, u"3")};
    manager->SetPreloadList(first, 3);
    SpeechPlayer* active = Speech::Instance().GetActivePlayer();
    // Set by hand, as if the player were in the middle of a preload item, so that the second list
    // has something to clear.
    active->continueFlag = true;
    const Utterance second[] = {Said(2, u"4"), Said(2, u"5")};
    manager->SetPreloadList(second, 2);
    EXPECT_FALSE(active->continueFlag.load()) << "the item in hand stops after its clip";
    EXPECT_EQ(manager->PreloadCount(), 2u) << "the first list is gone";
    EXPECT_EQ(manager->Queue().Count(), 1u) << "one preload step queued";

    // A class-17 text is served after every preload step, the ones the thread posts included.
    Utterance marker = Said(17, u"after the preload");
    manager->Say(marker);
    // Two calls are the held text and the marker: preloading goes through no method that the
    // recording player records.
    const std::vector<Call> calls = ReleaseAndWait(2);
    EXPECT_EQ(calls.back().text, u"after the preload");
    EXPECT_EQ(manager->PreloadCount(), 0u);
}

// A welcome prompt goes to the active player as a fresh utterance carrying only its id; with a
// text-to-speech voice the welcome is a sound file of the voice instead (none here), never a prompt.
TEST_F(SpeechTest, WelcomePromptsTakeTheWelcomePath) {
    SpeechMgr* manager = Start();
    EXPECT_EQ(manager->SayPrompt(3), 0);
    ASSERT_TRUE(Calls().WaitForCalls(1));
    Call welcome = Calls().Calls()[0];
    EXPECT_EQ(welcome.what, "PlayPrompt");
    EXPECT_EQ(welcome.promptId, 3);
    EXPECT_EQ(welcome.msgClass, kClassDefault);
    Stop();

    // Cleared only after Stop, when the first run's thread can add no more calls.
    Calls().Clear();
    WriteSettings("[Speech]\n\"VoiceType\"=2\n");
    manager = Start();
    manager->SayPrompt(3);
    Utterance marker = Said(17, u"after the welcome");
    manager->Say(marker);
    ASSERT_TRUE(Calls().WaitForCalls(2));
    // No Ogg voice is installed: the welcome folder is the speech folder itself.
    EXPECT_EQ(Calls().Calls()[0].player, kPlayerOgg);
    EXPECT_EQ(Calls().Calls()[0].what, "PlayFile");
    EXPECT_EQ(Calls().Calls()[0].text, u"/trovela/speech/trvowelcomepro");
    EXPECT_EQ(Calls().Calls()[1].text, u"after the welcome");
}

TEST_F(SpeechTest, QueuedSoundFilesPlayThroughTheirPlayerWithTheSoundingFlag) {
    SpeechMgr* manager = Start();
    SpeechSettings* settings = GetSpeechSettings();
    ASSERT_NE(settings, nullptr);
    // The recorder joins directory and name without a separator, so equal paths in both rounds
    // show that the missing backslash was added before the player was called.
    const char16_t* folders[] = {u"\\trovela\\audio", u"\\trovela\\audio\\"};
    for (size_t i = 0; i < 2; ++i) {
        CWideString folder;
        folder.Assign(folders[i]);
        settings->SetAudioDir(folder);
        Speech::Instance().PlayAudioFile(u"beep", kPlayModeWait, true);
        Utterance marker = Said(17, u"done");
        manager->Say(marker);
        ASSERT_TRUE(Calls().WaitForCalls(2 * (i + 1)));
        // Each round adds a file and a marker, so the files are calls 0 and 2.
        const Call file = Calls().Calls()[2 * i];
        EXPECT_EQ(file.player, kPlayerWav);
        EXPECT_EQ(file.what, "PlayFile");
        EXPECT_EQ(file.text, u"\\trovela\\audio\\beep") << "one path, with or without the backslash";
        // For PlayFile the recorder keeps the play mode in the class field.
        EXPECT_EQ(file.msgClass, kPlayModeWait);
        EXPECT_TRUE(file.sounding);
    }
    // The marker has reached its player, so the file before it is over and its flag must be down.
    EXPECT_FALSE(IsSpeechSounding());
}

} // namespace
