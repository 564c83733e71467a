// Calls through the phone library's stand-in (built beside the program): the number as it reaches the
// outbox, cut to 255 characters; an empty number dials nothing; the library's presence is decided once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app_windows/destinations/PhoneCall.h"
#include "dqorutil/LibraryRegistry.h"
#include "platform/loader/LibraryLoader.h"

namespace {

namespace fs = std::filesystem;

// Backs the pointer that Folder() returns, so it must outlive its use. Each test sets it before
// creating its service.
std::string g_folder;

const char* Folder() {
    return g_folder.c_str();
}

CWideString Wide(const std::string& text) {
    CWideString out;
    out.AssignNarrow(text.c_str());
    return out;
}

// A missing file reads as empty text, so tests that expect no call check for the file itself.
std::string ReadCalls(const fs::path& outbox) {
    std::ifstream in(outbox / "calls.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test works in a folder named after the process and the test, so parallel runs do not meet.
// Leftovers are removed first, because calls are appended to the outbox file.
class PhoneCallTest : public ::testing::Test {
protected:
    PhoneCallTest() {
        m_dir = fs::temp_directory_path() / ("phonecall-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "outbox");
        ::setenv("TROVELA_OUTBOX", (m_dir / "outbox").c_str(), 1);
        platform::SetLibraryFolderSource(&Folder);
    }
    ~PhoneCallTest() override {
        platform::SetLibraryFolderSource(nullptr);
        ::unsetenv("TROVELA_OUTBOX");
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_F(PhoneCallTest, TheNumberReachesTheOutboxCutTo255CharactersAndAnEmptyOneDialsNothing) {
    g_folder = TROVELA_PROGRAM_FOLDER;
    ASSERT_TRUE(fs::exists(fs::path(g_folder) / "libphone.so")) << "the stand-in is built beside the program";
    LibraryRegistry registry;
    PhoneService phone(&registry);
    EXPECT_TRUE(phone.Available());
    EXPECT_EQ(phone.Call(CWideString()), 0);
    // An empty number does not even create the file.
    EXPECT_FALSE(fs::exists(m_dir / "outbox" / "calls.txt"));

    // The plus sign counts towards the limit: of 301 characters 255 remain, the plus and 254
    // digits.
    const std::string digits(300, '7');
    EXPECT_EQ(phone.Call(Wide("+" + digits)), 1);
    EXPECT_EQ(phone.Call(Wide("+377 93 15 36 00")), 1);
    EXPECT_EQ(ReadCalls(m_dir / "outbox"), "call +" + digits.substr(0, 254) + "\ncall +377 93 15 36 00\n");
}

TEST_F(PhoneCallTest, WithoutTheLibraryNothingIsDialledAndTheFirstAnswerIsKept) {
    // The test's own folder holds no library at this point.
    g_folder = m_dir.string();
    LibraryRegistry registry;
    PhoneService phone(&registry);
    EXPECT_FALSE(phone.Available());
    EXPECT_EQ(phone.Call(Wide("+377 93 15 36 00")), 0);
    // The library appears later in the run: the service keeps its answer, a new one sees it.
    std::ofstream(m_dir / "libphone.so") << "not a library";
    EXPECT_FALSE(phone.Available());
    // The file is plain text, so presence is judged without loading it. The registry is the same
    // one, which shows that the earlier answer was kept by the service.
    EXPECT_TRUE(PhoneService(&registry).Available());
    EXPECT_FALSE(fs::exists(m_dir / "outbox" / "calls.txt"));
}

} // namespace
