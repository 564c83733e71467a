#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/CWideString.h"

namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 400;
constexpr int kCopiesPerThread = 64; // six threads together pass the 255 holders one header can have

} // namespace

TEST(SharedStringConcurrent, CopyOnWriteAcrossThreads) {
    CWideString source;
    ASSERT_EQ(source.Assign(u"shared text \u00e9"), 1);
    std::atomic<int> faults{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            std::vector<CWideString> copies;
            for (int round = 0; round < kRounds; ++round) {
                copies.assign(kCopiesPerThread, source);
                // Copies 0 to 2 stay untouched; one of the others is edited.
                CWideString& mine = copies[size_t(3 + round % (kCopiesPerThread - 3))];
                // Reading the UTF-8 copy clears the stale-copy flag of the header every thread shares.
                if (std::string(copies[0].GetNarrowText()) != "shared text \xC3\xA9") ++faults;
                mine.Append(t % 2 ? u"+" : u"-");
                mine.SetAt(0, u'S');
                if (std::u16string(mine.GetBuffer()) !=
                    (t % 2 ? u"Shared text \u00e9+" : u"Shared text \u00e9-"))
                    ++faults;
                if (std::string(mine.GetNarrowText()).back() != (t % 2 ? '+' : '-')) ++faults;
                CWideString back;
                back = copies[1];
                if (!back.Equals(source)) ++faults;
                CNarrowString narrow(*copies[2].GetNarrow());
                if (narrow.GetWide() == nullptr || !narrow.GetWide()->Equals(source)) ++faults;
            }
        });
    }
    go = true;
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(std::u16string(source.GetBuffer()), u"shared text \u00e9");
    EXPECT_EQ(source.GetHeader()->refCount.load(), 1) << "every holder's reference came back";
}
