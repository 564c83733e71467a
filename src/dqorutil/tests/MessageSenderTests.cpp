// The SMS and MMS senders against the stand-in libraries built beside the program, and without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/MmsSender.h"
#include "dqorutil/SmsSender.h"
#include "platform/loader/LibraryLoader.h"
#include "platform/messaging/MmsTransport.h"
#include "testsupport/TempDir.h"

namespace {

constexpr char kOutboxVariable[] = "TROVELA_OUTBOX";

std::string g_libraryFolder;
const char* LibraryFolder() {
    return g_libraryFolder.c_str();
}

class RecordingBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char* title, uint32_t) override {
        texts.emplace_back(text);
        titles.emplace_back(title);
        return kAnswerOk;
    }
    void PostQuit(int) override {}

    std::vector<std::u16string> texts;
    std::vector<std::string> titles;
};

void Add(OwnedPtrArray<CWideString>& array, const char16_t* text) {
    CWideString* s = HeapNew<CWideString>();
    s->Assign(text);
    array.Append(s);
}

class MessageSender : public testing::Test {
protected:
    void SetUp() override {
        UseLibrariesFrom(TROVELA_PROGRAM_LIBRARY_DIR);
        platform::SetLibraryFolderSource(&LibraryFolder);
        setenv(kOutboxVariable, m_outbox.Path().c_str(), 1);
        SetMessageBoxHandler(&m_box);
    }
    void TearDown() override {
        SetMessageBoxHandler(nullptr);
        unsetenv(kOutboxVariable);
        platform::SetLibraryFolderSource(nullptr);
        platform::SetLibraryLoader(nullptr);
    }
    void UseLibrariesFrom(const std::string& folder) { g_libraryFolder = folder; }

    // The outbox's files of one kind, in the order they were written.
    std::vector<std::string> Messages(const std::string& kind) const {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(m_outbox.Path()))
            if (entry.path().filename().string().rfind(kind + "-", 0) == 0) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
            auto number = [](const std::filesystem::path& p) {
                std::string stem = p.stem().string();
                return std::stoi(stem.substr(stem.rfind('-') + 1));
            };
            return number(a) < number(b);
        });
        std::vector<std::string> messages;
        for (const auto& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            messages.push_back(content.str());
        }
        return messages;
    }

    testsupport::TempDir m_outbox;
    testsupport::TempDir m_emptyFolder;
    RecordingBox m_box;
    LibraryRegistry m_registry;
};

TEST_F(MessageSender, SmsGoesToEveryRecipientWithItsAddressType) {
    SmsSender sender(&m_registry);
    ASSERT_TRUE(sender.IsAvailable());
    MessageRequest request;
    Add(request.recipients, u"+49 30 1234567");
    Add(request.recipients, u"5551234");
    Add(request.recipients, u"+bob@example.com");
    request.text.Assign(u"Meet at the caf\u00e9");
    EXPECT_EQ(sender.Send(request), 1);
    EXPECT_EQ(sender.lastMessageId, 3);

    const std::string body = "Message class: 1\nText: Meet at the caf\xc3\xa9\n";
    EXPECT_EQ(Messages("sms"), (std::vector<std::string>{
                                   "To: +49 30 1234567\nAddress type: international\n" + body,
                                   "To: 5551234\nAddress type: unknown\n" + body,
                                   "To: +bob@example.com\nAddress type: unknown\n" + body,
                               }));
    EXPECT_TRUE(m_box.texts.empty());
}

TEST_F(MessageSender, OneFailingSmsRecipientFailsTheSendButNotTheOthers) {
    SmsSender sender(&m_registry);
    MessageRequest request;
    Add(request.recipients, u"");
    Add(request.recipients, u"+15550100");
    EXPECT_EQ(sender.Send(request), 0);
    ASSERT_EQ(Messages("sms").size(), 1u);
    EXPECT_EQ(Messages("sms")[0], "To: +15550100\nAddress type: international\nMessage class: 1\nText: \n");

    MessageRequest nobody;
    EXPECT_EQ(sender.Send(nobody), 0);
}

TEST_F(MessageSender, WithoutTheSmsLibraryNothingIsSentOrShown) {
    UseLibrariesFrom(m_emptyFolder.Path());
    SmsSender sender(&m_registry);
    EXPECT_FALSE(sender.IsAvailable());
    MessageRequest request;
    Add(request.recipients, u"+15550100");
    request.text.Assign(u"hello");
    EXPECT_EQ(sender.Send(request), 0);
    EXPECT_EQ(sender.lastMessageId, -1);
    EXPECT_TRUE(Messages("sms").empty());
    EXPECT_TRUE(m_box.texts.empty());
}

TEST_F(MessageSender, MmsJoinsTheRecipientsAndSendsOnlyTheFirstAttachment) {
    MmsSender sender;
    MessageRequest request;
    Add(request.recipients, u"");
    Add(request.recipients, u"+15550100");
    Add(request.recipients, u"bob@example.com");
    Add(request.attachments, u"/photos/first.jpg");
    Add(request.attachments, u"/photos/second.jpg");
    sender.Send(request);

    EXPECT_EQ(Messages("mms"), std::vector<std::string>{"To: +15550100;bob@example.com;\nSubject: \n"
                                                        "Attachment: /photos/first.jpg\n"});
    EXPECT_EQ(m_box.texts, std::vector<std::u16string>{u"Message Sent Successfully!"});
    EXPECT_EQ(m_box.titles, std::vector<std::string>{"MMS"});
}

TEST_F(MessageSender, AnMmsWithoutRecipientsDoesNothing) {
    MmsSender sender;
    MessageRequest request;
    Add(request.recipients, u"");
    Add(request.attachments, u"/photos/first.jpg");
    sender.Send(request);
    EXPECT_TRUE(Messages("mms").empty());
    EXPECT_TRUE(m_box.texts.empty());
}

TEST_F(MessageSender, WithoutTheMmsLibraryTheUserSeesAnUnknownError) {
    UseLibrariesFrom(m_emptyFolder.Path());
    MmsSender sender;
    MessageRequest request;
    Add(request.recipients, u"+15550100");
    sender.Send(request);
    EXPECT_EQ(m_box.texts, std::vector<std::u16string>{u"Unknown error! Send Failed!"});
}

// A transport that answers a chosen result, to see the text the user gets for it.
int32_t g_transportAnswer = 0;
int32_t AnswerWithChosenResult(const platform::mms::MmsTransportRequest*) {
    return g_transportAnswer;
}

class ChosenResultLoader final : public platform::LibraryLoader {
public:
    platform::LibraryHandle Load(const char16_t* key) override {
        ++loads;
        return std::u16string(key) == platform::mms::kLibraryKey ? this : nullptr;
    }
    void* FindEntry(platform::LibraryHandle, const char* entry) override {
        return std::string(entry) == platform::mms::kSendEntry
                   ? reinterpret_cast<void*>(&AnswerWithChosenResult)
                   : nullptr;
    }
    bool Unload(platform::LibraryHandle) override {
        ++unloads;
        return true;
    }
    int loads = 0;
    int unloads = 0;
};

TEST_F(MessageSender, EachMmsResultGetsItsText) {
    struct Case {
        int32_t result;
        const char16_t* text;
    };
    const Case cases[] = {
        {0, u"Message Sent Successfully!"},
        {7, u"Message Sent Successfully!"},
        {-1004, u"File oversize! Send Failed!"},
        {-1006, u"Launch TMail failed! Send Failed!"},
        {-1021, u"Invalid recipient! Send Failed!"},
        {-1010, u"Unknown error! Send Failed!"},
        {platform::mms::kFailed, u"Unknown error! Send Failed!"},
    };
    ChosenResultLoader loader;
    platform::SetLibraryLoader(&loader);
    MmsSender sender;
    MessageRequest request;
    Add(request.recipients, u"+15550100");
    for (const Case& c : cases) {
        g_transportAnswer = c.result;
        sender.Send(request);
        EXPECT_EQ(m_box.texts.back(), c.text) << c.result;
    }
    // The transport is loaded and let go around every send.
    EXPECT_EQ(loader.loads, int(std::size(cases)));
    EXPECT_EQ(loader.unloads, loader.loads);
}

TEST(MessageSenderModule, TheUtilityModuleMakesTheSmsSender) {
    EXPECT_NE(GetSmsSender(), nullptr);
}

} // namespace
