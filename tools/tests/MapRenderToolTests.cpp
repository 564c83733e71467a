// maprender run as a user runs it: what it refuses (exit status 1 and a message) and, over the Monaco
// import, the frame line and a PNG written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/TempDir.h"
#include "tools/tests/ImportedMonaco.h"
#include "tools/tests/ToolRun.h"

namespace {

std::string Render(const std::string& args) {
    return std::string(MAPRENDER_PATH) + " " + args;
}

TEST(MapRenderTool, RefusesWhatItCannotDrawWithAMessage) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.File("empty"));
    const std::string out = dir.File("out.png");
    struct Case {
        std::string args;
        std::string message;
    } cases[] = {
        {dir.File("nowhere") + " --center 43.7,7.4 --zoom 10 --out " + out, "no data set folder"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --out " + out, "no readable grids"},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --size 0x100 --out " + out, "size \"0x100\""},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --size 4097x100 --out " + out, "size \"4097x100\""},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 13 --out " + out, "zoom \"13\""},
        {dir.File("empty") + " --center 43.7,7.4 --zoom 10 --out " + dir.File("no/such/folder/x.png"), "cannot write"},
        {dir.File("empty") + " --zoom 10 --out " + out, "usage"},
    };
    for (const Case& c : cases) {
        const tooltest::Outcome run = tooltest::RunCommand(Render(c.args));
        EXPECT_EQ(run.status, 1) << c.args;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    }
}

class MapRenderMonacoTest : public tooltest::ImportedMonacoTest {};

TEST_F(MapRenderMonacoTest, RendersAFrameAndReportsIt) {
    const std::string out = s_dir->File("monaco.png");
    const tooltest::Outcome run =
        tooltest::RunCommand(Render(s_dir->File("monaco") + " --center 43.7384,7.4246 --zoom 11 --size 320x200 --out " + out));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frame 320x200: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" links in "), std::string::npos) << run.output;
    std::ifstream png(out, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

} // namespace
