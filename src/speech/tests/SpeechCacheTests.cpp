/*
 * Drives the clip cache with thirty small files in a temporary device folder and checks which
 * clips stay loaded, which keep only an entry and which are dropped. A look-up is a Get followed
 * by a Release; the Get pins the clip, and a pinned clip survives even Evict(0, 0). The cache also
 * trims itself during look-ups, so the number and order of look-ups in a test decide what is
 * expected.
 */
#include "speech/SpeechCache.h"

#include <gtest/gtest.h>

#include <string>

#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "speech/SoundClip.h"
#include "testsupport/TempDir.h"

namespace {

class SpeechCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path());
        DQorUtil::Instance().AddRef();
        for (int i = 0; i < 30; ++i)
            m_dir.Write("clips/" + std::to_string(i) + ".wav", "clip " + std::to_string(i));
    }
    void TearDown() override {
        DQorUtil::Instance().Release();
        platform::fs::SetDeviceRoot("");
    }

    static CWideString Path(int i) {
        CWideString path;
        path.Assign(u"\\clips\\");
        path.Append(CWideString::FromInt(i));
        path.Append(u".wav");
        return path;
    }
    // One look-up, handed straight back.
    SoundClip* Look(int i) {
        // The pointer can be read after the Release because the entry stays in the cache; it is
        // good until a later look-up or Evict drops that entry.
        SoundClip* clip = m_cache.Get(Path(i), nullptr);
        m_cache.Release(clip);
        return clip;
    }

    SpeechCache m_cache;
    testsupport::TempDir m_dir;
};

TEST_F(SpeechCacheTest, LimitsApplyAtTheTwentyFirstLookUp) {
    // Twelve clips, the last two used least.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 10; ++i)
            Look(i);
    EXPECT_EQ(m_cache.LoadedCount(), 10);
    Look(10);
    EXPECT_EQ(m_cache.LoadedCount(), 11) << "the 21st look-up found nothing to trim yet";
    Look(11);
    for (int i = 0; i < 19; ++i)
        Look(i % 10);
    EXPECT_EQ(m_cache.LoadedCount(), 12) << "twenty look-ups since the last check";
    // Look-ups 1 to 20 only count and the 21st checks; 22 to 41 count again, so this 42nd one
    // trims. Before it, clips 0 to 8 were looked up four times, clip 9 three times, and clips 10
    // and 11 once.
    Look(0);
    EXPECT_EQ(m_cache.LoadedCount(), 10);
    EXPECT_FALSE(m_cache.Find(Path(10))->IsLoaded());
    EXPECT_FALSE(m_cache.Find(Path(11))->IsLoaded());
    EXPECT_EQ(m_cache.Count(), 12u) << "unloaded entries stay";

    // Looked up again, an entry loads again and keeps its count.
    const int32_t uses = m_cache.Find(Path(10))->useCount;
    SoundClip* again = Look(10);
    EXPECT_TRUE(again->IsLoaded());
    EXPECT_EQ(again->useCount, uses + 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again->Data()), again->DataSize()), "clip 10");
}

TEST_F(SpeechCacheTest, BeyondTwentyEntriesTheLowestRankedGo) {
    for (int i = 0; i < 25; ++i)
        for (int use = 0; use <= i % 5; ++use)
            m_cache.Release(m_cache.Get(Path(i), nullptr));
    // The loop makes 75 look-ups and passes the cache's own checks on the way, so this call brings
    // the counts to the limits at a known point.
    m_cache.Evict(SpeechCache::kMaxLoaded, SpeechCache::kMaxEntries);
    EXPECT_EQ(m_cache.Count(), 20u);
    EXPECT_EQ(m_cache.LoadedCount(), 10);
    // Used once: 0, 5, 10, 15, 20; the oldest of them go first.
    for (int gone : {0, 5, 10, 15, 20})
        EXPECT_EQ(m_cache.Find(Path(gone)), nullptr) << gone;
    // Used five times: 4, 9, 14, 19, 24, and four times: 3, 8, ...: the ten loaded.
    for (int kept : {4, 9, 14, 19, 24, 3, 8, 13, 18, 23})
        EXPECT_TRUE(m_cache.Find(Path(kept))->IsLoaded()) << kept;
}

TEST_F(SpeechCacheTest, RecencyOrderingKeepsTheLastUsed) {
    m_cache.ordering = SpeechCache::kOrderByRecency;
    for (int i = 0; i < 3; ++i)
        for (int use = 0; use < 5; ++use)
            Look(i);
    for (int i = 3; i < 6; ++i)
        Look(i);
    // Eighteen look-ups are too few for the cache to trim itself, so this call alone decides:
    // entries 5, 4, 3 and 2 stay, and the newest three stay loaded. Ranked by use, clips 0 to 2
    // would have won with five uses each.
    m_cache.Evict(3, 4);
    for (int kept : {3, 4, 5})
        EXPECT_TRUE(m_cache.Find(Path(kept))->IsLoaded()) << kept;
    EXPECT_FALSE(m_cache.Find(Path(2))->IsLoaded());
    EXPECT_EQ(m_cache.Find(Path(0)), nullptr);
}

TEST_F(SpeechCacheTest, APinnedClipKeepsItsBytesAndItsEntry) {
    SoundClip* playing = m_cache.Get(Path(0), nullptr);
    for (int i = 1; i < 30; ++i)
        Look(i);
    m_cache.Evict(0, 0);
    ASSERT_EQ(m_cache.Find(Path(0)), playing);
    EXPECT_TRUE(playing->IsLoaded());
    EXPECT_EQ(m_cache.Count(), 1u);
    m_cache.Release(playing);
    m_cache.Evict(0, 0);
    EXPECT_EQ(m_cache.Count(), 0u);
}

TEST_F(SpeechCacheTest, AMissingFileGivesAnUnloadedEntry) {
    CWideString missing;
    missing.Assign(u"\\clips\\missing.wav");
    SoundClip* clip = m_cache.Get(missing, nullptr);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->IsLoaded());
    // The path counts two bytes a character, and without a file there are no sound bytes to add.
    EXPECT_EQ(clip->Size(), 2u * missing.GetLength() + SoundClip::kSizeOverhead);
    m_cache.Release(clip);
    EXPECT_EQ(m_cache.LoadedCount(), 0);
}

} // namespace
