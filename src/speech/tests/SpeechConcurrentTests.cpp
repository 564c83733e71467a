// The queue is posted to from every thread of the program while its own thread takes from it, and the
// module shuts down while a player may still be sounding.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "SpeechFixture.h"
#include "platform/kernel/WaitObjects.h"
#include "testsupport/PassCount.h"

namespace {

using speechtest::Call;
using speechtest::Calls;
using speechtest::SpeechTest;

constexpr int kPosters = 8;
constexpr int kSaysEach = 60;

TEST_F(SpeechTest, ConcurrentSaysFromEightThreadsAreEachHandledOnce) {
    SpeechMgr* manager = Start();
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t) {
        posters.emplace_back([manager, t] {
            for (int i = 0; i < kSaysEach; ++i) {
                Utterance u;
                // Class 16 with distinct texts: no two are duplicates.
                u.text = CWideString::FromInt(t * kSaysEach + i);
                manager->Say(u);
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    // Served after every class-16 text.
    Utterance marker = Said(17, u"last");
    manager->Say(marker);
    ASSERT_TRUE(Calls().WaitForCalls(kPosters * kSaysEach + 1));
    const std::vector<Call> calls = Calls().Calls();
    ASSERT_EQ(calls.size(), size_t(kPosters * kSaysEach + 1));
    EXPECT_EQ(calls.back().text, u"last");
    std::set<std::u16string> texts;
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        texts.insert(calls[i].text);
    EXPECT_EQ(texts.size(), size_t(kPosters * kSaysEach));
}

// A player that ignores the first request to stop: the manager keeps asking and waiting, logs the long
// wait, and destroys nothing before its thread has ended.
class StubbornPlayer final : public SpeechPlayer {
public:
    StubbornPlayer() : SpeechPlayer(kPlayerOgg) {}
    int Speak(const Utterance&) override {
        entered.Set();
        platform::WaitForSingleObject(&m_released, platform::kInfinite);
        return 1;
    }
    int Stop() override {
        if (++stops >= 2) m_released.Set();
        return 1;
    }
    platform::KernelEvent entered{true, false};
    std::atomic<int> stops{0};

private:
    platform::KernelEvent m_released{true, false};
};

StubbornPlayer* g_stubborn = nullptr;
SpeechPlayer* MakeStubborn() {
    g_stubborn = HeapNew<StubbornPlayer>();
    return g_stubborn;
}

TEST_F(SpeechTest, ConcurrentShutDownWaitsForAPlayerThatIsSlowToStop) {
    Speech::SetPlayerFactory(kPlayerOgg, &MakeStubborn);
    SpeechMgr* manager = Start();
    Utterance u = Said(2, u"long instruction");
    manager->Say(u);
    ASSERT_EQ(platform::WaitForSingleObject(&g_stubborn->entered, 30000), platform::kWaitObject0);
    // Posts keep arriving while the module goes down; they are freed with the queue.
    std::atomic<bool> stopping{false};
    testsupport::PassCount posted;
    std::thread poster([&] {
        for (int i = 0; !stopping.load() || i < 50; ++i) {
            Utterance late = Said(16, u"late");
            late.text = CWideString::FromInt(i);
            manager->Say(late);
            posted.Add();
        }
    });
    // The module goes down only once the posts arrive; they go on until it is down.
    EXPECT_TRUE(posted.WaitFor(1));
    manager->StopThread();
    stopping = true;
    poster.join();
    EXPECT_GE(g_stubborn->stops.load(), 2);
    bool logged = false;
    for (const testsupport::LogLine& line : SpeechLog())
        logged = logged || line.message.find("has not ended after 1000 ms") != std::string::npos;
    EXPECT_TRUE(logged);
}

} // namespace
