#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dqorutil/ProgramDirectory.h"
#include "platform/shell/SpecialFolders.h"
#include "testsupport/TempDir.h"

namespace {

class ProgramFileName {
public:
    explicit ProgramFileName(const char* name) {
        platform::SetProgramFilesFolder("\\Program Files");
        SetProgramFileName(name);
    }
    ~ProgramFileName() {
        SetProgramFileName(nullptr);
        platform::SetProgramFilesFolder("");
    }
};

} // namespace

TEST(ProgramDirectory, IsTheRunningProgramsFolderOnTheHostAndOnTheDevice) {
    char host[4096];
    int32_t n = GetProgramHostDirectory(host, sizeof(host));
    ASSERT_GT(n, 1);
    EXPECT_EQ(host[n - 1], '/');
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    EXPECT_EQ(std::string(self).rfind(host, 0), 0u) << "a prefix of the program's own path";
    EXPECT_EQ(std::string(self).find('/', size_t(n)), std::string::npos);

    std::string folder(host, size_t(n - 1));
    std::string name = folder.substr(folder.rfind('/') + 1);
    char device[4096];
    n = GetProgramDirectory(nullptr, device, sizeof(device));
    std::string programFiles = platform::GetSpecialFolderPath(platform::kSpecialFolderProgramFiles);
    EXPECT_EQ(std::string(device), programFiles + "\\" + name + "\\");
    EXPECT_EQ(n, int32_t(std::strlen(device)));
}

TEST(ProgramDirectory, CutsAfterTheLastSeparatorOfEitherKind) {
    struct Case {
        const char* fileName;
        const char* host;
        const char* device;
    } cases[] = {
        {"/opt/trovela/bin/trovela", "/opt/trovela/bin/", "\\Program Files\\bin\\"},
        {"/opt/nav\\trovela", "/opt/nav\\", "\\Program Files\\nav\\"},
        {"trovela", "trovela", "\\Program Files\\trovela\\"}, // no separator: the whole name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        ProgramFileName name(c.fileName);
        char buffer[64];
        EXPECT_EQ(GetProgramHostDirectory(buffer, sizeof(buffer)), int32_t(std::strlen(c.host)));
        EXPECT_STREQ(buffer, c.host);
        EXPECT_EQ(GetProgramDirectory(nullptr, buffer, sizeof(buffer)), int32_t(std::strlen(c.device)));
        EXPECT_STREQ(buffer, c.device);
    }
}

TEST(ProgramDirectory, AFolderThatDoesNotFitGivesNothingRatherThanAnotherFolder) {
    ProgramFileName name("/opt/trovela/bin/trovela");
    char buffer[10];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(GetProgramDirectory(nullptr, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(GetProgramHostDirectory(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(ProgramDirectory, SlashFormAndTheSourcesForHeapAndModule) {
    ProgramFileName name("/opt/trovela/trovela");
    char buffer[kProgramDirectorySlashBytes];
    GetProgramDirectorySlash(buffer);
    EXPECT_STREQ(buffer, "\\Program Files\\trovela\\");
    char heap[64];
    EXPECT_EQ(ProgramDirectoryForHeap(heap, sizeof(heap)), 13u);
    EXPECT_STREQ(heap, "/opt/trovela/") << "the heap's report is written with the host's calls";
    EXPECT_STREQ(ProgramDirectoryWithoutSeparator(), "\\Program Files\\trovela");

    platform::SetProgramFilesFolder("/Apps/");
    GetProgramDirectorySlash(buffer);
    EXPECT_STREQ(buffer, "\\Apps\\trovela\\") << "below the program-files folder in use";
    platform::SetProgramFilesFolder("");
}

TEST(ProgramDirectory, TrimTrailingBlanksEnsuresOneSeparator) {
    struct Case {
        const char* text;
        int32_t size;
        const char* result;
    } cases[] = {
        {"maps  ", 16, "maps/"}, {"maps/", 16, "maps/"}, {"maps\\", 16, "maps\\"},
        {"maps  ", 5, "maps"}, // no room for the separator: blanks go, nothing is appended
        {"maps", 6, "maps/"},    {"maps", 5, "maps"},    {"", 16, "/"},
        {"maps ", -1, "maps/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.size);
        char buffer[16];
        std::strcpy(buffer, c.text);
        TrimTrailingBlanks(buffer, c.size);
        EXPECT_STREQ(buffer, c.result);
    }
    char16_t wide[16] = u"maps  ";
    TrimTrailingBlanksW(wide, 16);
    EXPECT_EQ(std::u16string(wide), u"maps/");
    char16_t tight[16] = u"maps";
    TrimTrailingBlanksW(tight, 5);
    EXPECT_EQ(std::u16string(tight), u"maps");
}

TEST(LaunchProgram, NullCommandLineAndMissingProgram) {
    EXPECT_EQ(LaunchProgram(nullptr, nullptr, "/bin/echo"), kLaunchNoCommandLine);
    EXPECT_EQ(LaunchProgram("x", nullptr, "/nonexistent/program"), kLaunchFailed);
    EXPECT_EQ(LaunchProgram("x", nullptr, ""), kLaunchFailed);
}

// The started program writes to the standard output it inherits: a pipe here, read to its end, which
// comes when the program has exited.
TEST(LaunchProgram, PassesTheCommandLineAsOneArgumentWithoutAShell) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    int savedOut = dup(STDOUT_FILENO);
    ASSERT_GE(savedOut, 0);
    ASSERT_GE(dup2(pipeEnds[1], STDOUT_FILENO), 0);
    close(pipeEnds[1]);

    const char* commandLine = "a  b;echo c $HOME `id` *";
    int result = LaunchProgram(commandLine, nullptr, "/bin/echo");

    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    std::string output;
    char chunk[256];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof(chunk))) > 0;)
        output.append(chunk, size_t(n));
    close(pipeEnds[0]);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(output, std::string(commandLine) + "\n");
}
