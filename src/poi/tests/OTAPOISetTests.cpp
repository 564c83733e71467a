/*
 * Runs OTAPOISet against a server scripted inside the fixture. A search sends its request through
 * the recording messenger, whose hook builds a page of places and hands it to whichever handler is
 * registered for the list message, so the real parsing and merging code runs. Tests shape the
 * reply through fixture fields that must be set before the search, then check the request bytes,
 * the names found and the counts the set keeps. The last two tests cover category files with saved
 * overrides, and the same request path reached through the manager's search.
 */
#include "poi/OTAPOISet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "POITestSupport.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "msg/tests/OwnNotifierName.h"
#include "msg/tests/RecordingMessenger.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"
#include "qorapp/qorlivemain/live/LiveModule.h"

namespace {

using poitest::SearchSet;
using poitest::W;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kOnline = uint32_t(kPOIWholeSetArea);
constexpr uint32_t kShortWaitMs = 50;
constexpr uint16_t kPharmacy = 351;

// Counts the text requests of a key and answers them with the key itself.
class TextRequests final : public CEventListener {
public:
    TextRequests() : CEventListener(11, 0) { Subscribe(); }
    ~TextRequests() override { Unsubscribe(); }
    // Events of other payload types and other text keys pass uncounted, and the result is 0 either
    // way. The object has to be alive during the search, since it listens only between its
    // constructor and destructor.
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = dynamic_cast<TextKeyPayload*>(payload);
        if (request && request->key && std::u16string(request->key) == u"ota_noresponse") ++asked;
        return 0;
    }
    int asked = 0;
};

// GoogleTest builds a new fixture for each test, so the reply settings below return to their
// defaults and the recorded requests start empty.
class OTAPOISetTest : public poitest::PlacesFixture {
protected:
    static void SetUpTestSuite() {
        testsupport::UseOwnNotifierName();
        SdkCore::Instance().AddRef();
    }
    void SetUp() override {
        PlacesFixture::SetUp();
        SetText("Directories", "LRInfoDir", "\\info");
        SetText("Directories", "LRSaveDir", "\\save");
        std::filesystem::create_directories(m_dir.File("info"));
        std::filesystem::create_directories(m_dir.File("save"));
        LiveModule::Instance().AddRef();
        // Message boxes are not shown in tests: the text request is what is looked at.
        core.messenger.links = {{int32_t(0x80000001u), kConnectionServer, false}};
        core.messenger.onSend = [this](const uint8_t* m, uint32_t n) { Answer(m, n); };
    }
    // The reply wait is a static setting, so a value shortened by one test would carry over into
    // the next if it were not put back here. The Release pairs with the AddRef in SetUp.
    void TearDown() override {
        LiveModule::SetReplyWaitMs(0);
        LiveModule::Instance().Release();
        PlacesFixture::TearDown();
    }
    // The server: a page of `page` places from the request's first index of `total`, numbered by index.
    void Answer(const uint8_t* m, uint32_t n) {
        // The length check comes first so that the fixed offsets read below, up to byte 38, lie
        // inside the message. A request is recorded before the silent check, so an unanswered one
        // can still be inspected.
        if (n < 45 || MsgId(m) != MSG_ID_CreatePoiList) return;
        requests.emplace_back(m, m + n);
        if (silent) return;
        // The request states how many entries the set already holds, and that number is the first
        // index sent. With a total of 45 and pages of 20, held 0 gives 0 to 19, held 20 gives 20
        // to 39, and held 40 gives only 40 to 44.
        const uint16_t held = msgwire::GetU16(m + 37);
        std::vector<PoiListEntry> entries;
        for (uint32_t i = held; i < total && i < uint32_t(held) + page; ++i) {
            PoiListEntry e;
            // Sent in tenths: entry 19 carries 190 and is read back as 19.0.
            e.distance = 10 * i;
            e.x = 7424000 + int32_t(i);
            e.y = 43731000;
            e.type = kPharmacy;
            SetTextField(e.name, ("Pharmacie " + std::to_string(i)).c_str());
            entries.push_back(e);
        }
        uint32_t size = kPoiListHeadBytes;
        for (const PoiListEntry& e : entries)
            size += e.WireSize();
        Bytes reply(size, 0);
        MsgHeader(MSG_ID_PoiList).Write(reply.data());
        // The reply repeats the number found at byte 20 of the request, which ties the two
        // together. A stale reply carries one less, as if it belonged to the request before.
        msgwire::PutU32(reply.data() + 16, msgwire::GetU32(m + 20) - (stale ? 1 : 0));
        msgwire::PutU16(reply.data() + 20, uint16_t(total));
        msgwire::PutU16(reply.data() + 22, claimed ? claimed : uint16_t(entries.size()));
        uint8_t* pos = reply.data() + kPoiListHeadBytes;
        for (const PoiListEntry& e : entries)
            pos = e.Write(pos, reply.data() + reply.size());
        // The cut is limited to the bytes after the head, so the head stays whole however large
        // the cut is.
        reply.resize(reply.size() - std::min<size_t>(cut, reply.size() - kPoiListHeadBytes));
        MsgOptions::Dispatch(core.options.Find(MSG_ID_PoiList), reply.data(), uint32_t(reply.size()));
    }
    // Returns the search's own result and replaces `last` with the names from this search alone,
    // not those of earlier pages.
    int32_t Search(OTAPOISet& set, POISearchParams& params, std::vector<uint32_t> areas = {kOnline},
                   std::vector<uint16_t> codes = {kPharmacy}) {
        POIRecordList<POIRecord> found(8);
        const int32_t n = SearchSet(set, 44, params, areas, codes, found);
        last.clear();
        for (uint32_t i = 0; i < found.Count(); ++i)
            last.push_back(found.GetAt(i)->Name());
        return n;
    }
    uint16_t HeldAsked(size_t i) const { return msgwire::GetU16(requests[i].data() + 37); }

    InstalledCore core;
    POISetManager m_manager;
    std::vector<Bytes> requests;
    std::vector<std::string> last;
    uint32_t total = 45;
    uint32_t page = 20;
    bool silent = false;
    bool stale = false;
    uint16_t claimed = 0; // the entries the header states, when not those sent
    uint32_t cut = 0;     // bytes cut off the reply's end
};

POISearchParams Near(const char16_t* name = u"", double radius = 5.9) {
    POISearchParams p;
    p.query = W(name);
    p.centreX = 7424000;
    p.centreY = 43731000;
    p.radius = radius;
    return p;
}

TEST_F(OTAPOISetTest, ASearchWithoutTheOnlineAreaAsksNothing) {
    OTAPOISet set(W(u"OTA"), 3, &m_manager);
    POISearchParams p = Near();
    EXPECT_EQ(Search(set, p, {0x12345}), 0);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(set.GetInfo().type, kPOISetTypeOverTheAir);
}

// Four searches on one set: the first two page through 0 to 19 and 20 to 39, then a changed
// category list and a changed name each ask from 0 again. The final count of 20 shows that the
// earlier entries were dropped rather than added to.
TEST_F(OTAPOISetTest, TheSameQueryAsksThePageAfterWhatItHoldsAndAnotherStartsAgain) {
    OTAPOISet set(W(u"OTA"), 3, &m_manager);
    POISearchParams p = Near(u"", 0.5);
    ASSERT_EQ(Search(set, p), 20);
    EXPECT_EQ(last.front(), "Pharmacie 0");
    EXPECT_EQ(msgwire::GetI32(requests[0].data() + 32), 0) << "half a mile is sent as 0";
    POISearchParams again = Near(u"", 0.7); // the radius alone is no other query
    ASSERT_EQ(Search(set, again), 20);
    EXPECT_EQ(HeldAsked(1), 20);
    EXPECT_EQ(last.front(), "Pharmacie 20");
    EXPECT_EQ(set.GetPOICount(), 40);
    // The rest of the matches not listed: 45 - 20 - 20.
    EXPECT_EQ(again.radiusRejects, 5);

    POISearchParams other = Near(u"");
    ASSERT_EQ(Search(set, other, {kOnline}, {kPharmacy, 352}), 20);
    EXPECT_EQ(HeldAsked(2), 0);
    POISearchParams named = Near(u"Soleil");
    ASSERT_EQ(Search(set, named, {kOnline}, {kPharmacy, 352}), 20);
    EXPECT_EQ(HeldAsked(3), 0);
    EXPECT_EQ(set.GetPOICount(), 20);

    // Records are addressed by a zero-based index into what the set holds. With 20 held, 19 is the
    // last that can be filled and 20 yields 0.
    POIRecord read(19, 3);
    ASSERT_EQ(set.FillPOI(read, 1), 1);
    EXPECT_STREQ(read.Name(), "Pharmacie 19");
    EXPECT_DOUBLE_EQ(read.distance, 19.0);
    POIRecord past(20, 3);
    EXPECT_EQ(set.FillPOI(past, 1), 0);
}

TEST_F(OTAPOISetTest, NoReplyInTimeAsksTheNoResponseTextOnceAndAddsNothing) {
    // Both searches below run into this wait, so it is kept short.
    LiveModule::SetReplyWaitMs(kShortWaitMs);
    TextRequests texts;
    OTAPOISet set(W(u"OTA"), 3, &m_manager);
    silent = true;
    POISearchParams p = Near();
    EXPECT_EQ(Search(set, p), 0);
    EXPECT_EQ(texts.asked, 1);
    EXPECT_EQ(set.LastTotal(), 0);
    EXPECT_EQ(set.LastEntries(), 0);
    // A reply to an older request is not taken either.
    silent = false;
    // This time a full page of 20 does arrive, but under the wrong number, so the search still
    // ends as unanswered and asks for the text a second time.
    stale = true;
    EXPECT_EQ(Search(set, p), 0);
    EXPECT_EQ(texts.asked, 2);
    EXPECT_EQ(set.GetPOICount(), 0);
}

TEST_F(OTAPOISetTest, AReplyIsReadOnlyAsFarAsItsBytesHoldEntries) {
    OTAPOISet set(W(u"OTA"), 3, &m_manager);
    // Three entries are sent and the last loses its final byte, so two are complete. LastEntries
    // still reports the count stated in the head, not the number read.
    total = 65535;
    page = 3;
    claimed = 65535; // far more than sent
    cut = 1;         // the last entry's phone count cut short
    POISearchParams p = Near();
    EXPECT_EQ(Search(set, p), 2);
    EXPECT_EQ(set.LastEntries(), 65535);
    EXPECT_EQ(last, (std::vector<std::string>{"Pharmacie 0", "Pharmacie 1"}));
}

TEST_F(OTAPOISetTest, ARegionOfFourReadsTheNorthAmericanCategoriesAndOverridesSurviveASave) {
    POICategoryRecord eu, na, child;
    eu.id = 351;
    eu.parentId = kPOITreeRootId;
    std::strcpy(eu.key, "pharmacy");
    na.id = 352;
    na.parentId = kPOITreeRootId;
    std::strcpy(na.key, "hospital");
    child.id = 353;
    child.parentId = 352;
    std::strcpy(child.key, "clinic");
    std::ofstream(m_dir.File("info/davod_poi_EU.typ2"), std::ios::binary) << poitest::Bytes({eu});
    // The child is listed twice here, yet the save further down must write a single record for it.
    std::ofstream(m_dir.File("info/davod_poi_NA.typ2"), std::ios::binary) << poitest::Bytes({na, child, child});
    SetInt("User Settings", "OTADataRegion", 3);
    {
        OTAPOISet set(W(u"OTA"), 3, &m_manager);
        EXPECT_TRUE(set.HasCategory(351));
        EXPECT_FALSE(set.HasCategory(352));
    }
    // The setting is changed before the next set is constructed, and the earlier set is already
    // gone by then.
    SetInt("User Settings", "OTADataRegion", 4);
    {
        OTAPOISet set(W(u"OTA"), 3, &m_manager);
        EXPECT_TRUE(set.HasCategory(352));
        EXPECT_TRUE(set.HasCategory(353));
        EXPECT_FALSE(set.HasCategory(351));
        ASSERT_EQ(set.ChangeCategoryTypeBits(353, 0x1, true, false), 1);
        EXPECT_TRUE(set.Save(false));
    }
    // Exactly the active override: one record.
    EXPECT_EQ(std::filesystem::file_size(m_dir.File("save/poi_OTA.usr")), POIUsrRecord::kSize);
    // The region is still 4, so category 353 exists again and the override can only have come from
    // the saved file.
    OTAPOISet reopened(W(u"OTA"), 3, &m_manager);
    POICategoryRef* node = POICategory::FindNodeById(reopened.Categories(), 353);
    ASSERT_NE(node, nullptr);
    EXPECT_NE((*node)->GetOverrideMask() & POITypeBits::kOverrideActive, 0);
}

TEST_F(OTAPOISetTest, TheManagerMakesOneOnlineSetAndTheSearchOverAllSetsAsksIt) {
    const int32_t id = m_manager.CreateOTASet();
    ASSERT_GE(id, 0);
    // A second call hands back the existing set's id instead of making another.
    EXPECT_EQ(m_manager.CreateOTASet(), id);
    POISearchWrapper* search = m_manager.CreateSearch();
    ASSERT_NE(search, nullptr);
    search->SetSetTypeFilter(kPOISetTypeOverTheAir);
    search->AddSearchArea(kPOIWholeSetArea);
    search->SetCategory(kPharmacy);
    search->SetReferencePoint(7424000, 43731000);
    search->Start(true, nullptr, true);
    // One search fetches one page: 20 of the 45 matches, with a single request sent.
    EXPECT_EQ(search->GetCount(), 20u);
    ASSERT_EQ(requests.size(), 1u);
    delete search;
}

} // namespace
