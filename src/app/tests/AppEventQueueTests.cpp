#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AppFixture.h"

namespace {

using uitest::W;

void RecordStatus(int32_t status, void* userData) {
    static_cast<std::vector<int32_t>*>(userData)->push_back(status);
}

class AppQueueTest : public apptest::AppTest {
protected:
    void SetUp() override {
        Root({});
        m_app.filterInput = false;
    }
};

TEST_F(AppQueueTest, ClassesOrderAndMergeRulesDecideWhatWaits) {
    struct Case {
        const char* what;
        int32_t keyboardKind;
        bool buttonHeld;
        std::vector<std::pair<int32_t, int32_t>> posts; // code, param
        std::vector<int32_t> codes;
        std::vector<int32_t> params;
    } cases[] = {
        {"a second 60 merges", 0, false, {{60, 0}, {60, 0}}, {60}, {0}},
        {"2 is never merged", 0, false, {{2, 0}, {2, 0}}, {2, 2}, {0, 0}},
        {"65 merges by progress id", 0, false, {{65, 3}, {65, 3}, {65, 4}}, {65, 65}, {3, 4}},
        {"input overtakes a notification, system both", 0, false, {{60, 0}, {46, 0}, {7, 0}}, {7, 46, 60}, {0, 0, 0}},
        {"a release without a held button merges", 0, false, {{47, 0}, {47, 0}}, {47}, {0}},
        {"a release while a button is held is kept", 0, true, {{47, 0}, {47, 0}}, {47, 47}, {0, 0}},
        {"typing one key twice without a keyboard merges", 0, false, {{31, 'a'}, {31, 'a'}}, {31}, {'a'}},
        {"another character without a keyboard is kept", 0, false, {{31, 'S'}, {31, 't'}, {55, 1}, {55, 2}},
         {31, 31, 55, 55}, {'S', 't', 1, 2}},
        {"typing on a keyboard of kind 1 keeps every character", 1, false, {{31, 'a'}, {31, 'a'}}, {31, 31},
         {'a', 'a'}},
        {"a duplicate behind a higher class is not seen", 0, false, {{46, 1}, {7, 0}, {60, 0}, {46, 2}},
         {7, 46, 60}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        m_app.Queue()->Clear();
        m_app.MergeState().keyboardKind = c.keyboardKind;
        m_app.MergeState().buttonHeld = c.buttonHeld;
        for (const auto& [code, param] : c.posts)
            Post(code, param);
        EXPECT_EQ(Codes(), c.codes) << c.what;
        std::vector<int32_t> params;
        while (AppEvent* record = m_app.Queue()->Count() ? m_app.Queue()->Dequeue(0) : nullptr) {
            params.push_back(record->param);
            m_app.ReleaseRecord(record);
        }
        EXPECT_EQ(params, c.params) << c.what;
    }
}

TEST_F(AppQueueTest, BlockedInputIsDroppedAndItAndARefusedDuplicateHearZero) {
    std::vector<int32_t> statuses;
    const AppEventCompletion completion{RecordStatus, &statuses};
    m_app.BlockInput(true);
    m_app.PostEvent(46, 0, {}, &completion, false);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(statuses, std::vector<int32_t>{kAppEventRefused}) << "its poster may be waiting for it";
    m_app.PostEvent(60, 0, {}, &completion, false) ;
    m_app.PostEvent(60, 0, {}, &completion, false);
    EXPECT_EQ(statuses, (std::vector<int32_t>{kAppEventRefused, kAppEventRefused}));
    for (int32_t code : {0, 131, -5})
        Post(code);
    EXPECT_EQ(Codes(), std::vector<int32_t>{60});
    m_app.BlockInput(false);
    Drain(); // the queued 60 would tell statuses, gone by then, when the queue stops
}

TEST_F(AppQueueTest, TwoDrivePathsBothReachTheHandlerAndEveryCopyIsFreed) {
    Post(AppCode::kStoragePathRemoved, m_app.KeepPath(W(u"\\Storage Card")));
    Post(AppCode::kStoragePathRemoved, m_app.KeepPath(W(u"\\SD")));
    EXPECT_EQ(Codes(), (std::vector<int32_t>{5, 5}));
    Drain();
    EXPECT_EQ(m_app.paths, (std::vector<std::string>{"\\Storage Card", "\\SD"}));
    EXPECT_EQ(m_app.KeptPaths(), 0u);
    // Waiting when the queue goes, and posted without a queue: freed all the same (ASan sees leaks).
    Post(AppCode::kStoragePathRemoved, m_app.KeepPath(W(u"\\Late")));
    m_app.StopQueue();
    Post(AppCode::kStoragePathRemoved, m_app.KeepPath(W(u"\\None")));
    m_app.PostRemovedDrivePath(u"\\Gone");
    EXPECT_EQ(m_app.KeptPaths(), 0u);
    m_app.StartQueue();
    // As the main window posts a notice's path.
    m_app.PostRemovedDrivePath(u"\\Card");
    EXPECT_EQ(Codes(), (std::vector<int32_t>{5}));
    Drain();
    EXPECT_EQ(m_app.paths.back(), "\\Card");
    EXPECT_EQ(m_app.KeptPaths(), 0u);
}

TEST_F(AppQueueTest, TheArrowsTurnWithTheDisplay) {
    struct Case {
        int32_t width, height, rotation;
        std::vector<int32_t> expected; // for 136, 137, 138, 139, 13
    } cases[] = {
        {320, 240, kNativeRotation0, {139, 136, 137, 138, 13}},
        {240, 320, kNativeRotation0, {136, 137, 138, 139, 13}},
        {240, 320, kNativeRotation90, {139, 136, 137, 138, 13}},
        {320, 240, kNativeRotation270, {136, 137, 138, 139, 13}},
    };
    for (const Case& c : cases) {
        m_app.display.width = c.width;
        m_app.display.height = c.height;
        m_app.display.nativeOrientation = c.rotation;
        std::vector<int32_t> keys;
        for (int32_t key : {136, 137, 138, 139, 13}) keys.push_back(m_app.RotateArrowKey(key));
        EXPECT_EQ(keys, c.expected) << c.width << "x" << c.height << " rotation " << c.rotation;
    }
    m_app.display = DisplayInfo{320, 240};
    Post(AppCode::kKeyDown, 137);
    AppEvent* record = m_app.Queue()->Dequeue(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->param, 136) << "a key-down reaches the UI turned";
    m_app.ReleaseRecord(record);
}

} // namespace
