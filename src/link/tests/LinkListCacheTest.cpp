#include "link/LinkListCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LinkTestSupport.h"

namespace {

using linktest::Affix;

constexpr uint32_t kWords = 40;

std::string Word(uint32_t i) {
    return "W" + std::to_string(i);
}

TEST(LinkListCacheTest, ShortAndMissingListsCountWholeRecordsOnly) {
    linktest::MemoryFiles files;
    files.Put("street.pfx", Affix("a", "Alpha", 0) + Affix("b", "Beta", 4) + std::string(20, 'x'));
    LinkListCache lists(&files.Registry());
    AffixRecord r;
    EXPECT_EQ(lists.GetPrefixRecord(1, &r), 1);
    EXPECT_STREQ(r.fullForm, "Beta");
    EXPECT_EQ(r.flags, 4);
    EXPECT_EQ(lists.GetPrefixRecord(2, &r), 0) << "a record cut short by the end of the file";
    EXPECT_EQ(r.valid, 0);
    EXPECT_EQ(lists.GetSuffixRecord(0, &r), 0) << "no suffix file";
    EXPECT_EQ(lists.TypeCount(), 0u);
}

TEST(LinkListCacheTest, FullWidthFieldsStayTerminated) {
    linktest::MemoryFiles files;
    files.Put("street.typ", Affix("12345678", "123456789012345678901234", 1));
    LinkListCache lists(&files.Registry());
    AffixRecord r;
    ASSERT_EQ(lists.GetTypeRecord(0, &r), 1);
    EXPECT_STREQ(r.shortForm, "12345678");
    EXPECT_STREQ(r.fullForm, "123456789012345678901234");
}

// Threads reading different rows of one list at once each get their own row: the copy is made under
// the lock that guards the list's one-record buffer.
TEST(LinkListCacheConcurrentTest, EveryReaderGetsTheRowItAskedFor) {
    linktest::MemoryFiles files;
    std::string types;
    for (uint32_t i = 0; i < kWords; ++i)
        types += Affix("s", Word(i).c_str(), 2);
    files.Put("street.typ", types);
    LinkListCache lists(&files.Registry());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t k = 0; k < 500; ++k) {
                const uint32_t row = (t * 7 + k) % kWords;
                AffixRecord r;
                if (!lists.GetTypeRecord(row, &r) || Word(row) != r.fullForm) ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
