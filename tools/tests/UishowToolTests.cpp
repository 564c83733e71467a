// uishow run as a developer runs it: the modes that draw nowhere must lay a declaration out exactly as
// the screen it writes does, or documents get authored in screen pixels and land at twice their place.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"
#include "testsupport/TempDir.h"

namespace {

// The widget lines of a printed tree, without their indentation (the modes nest the dialog differently).
std::vector<std::string> WidgetLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" kind ") == std::string::npos || line.find("GuiRoot") != std::string::npos) continue;
        if (line.find("ROOT QorLabel") != std::string::npos) continue;
        lines.push_back(line.substr(line.find_first_not_of(' ')));
    }
    return lines;
}

// A device folder with the project's content installed and the pictures of content/skin named copied
// into its skin.
void InstallDevice(testsupport::TempDir& device, std::initializer_list<const char*> pictures) {
    const std::string source = TROVELA_SOURCE_DIR;
    const tooltest::Outcome install =
        tooltest::RunCommand(std::string(CONTENT_PATH) + " install " + source + "/content " + device.Path());
    ASSERT_EQ(install.status, 0) << install.output;
    device.Write("trovela/skin/keep", "");
    for (const char* picture : pictures) {
        const tooltest::Outcome copy = tooltest::RunCommand("cp " + source + "/content/skin/" + picture + " " +
                                                            device.File(std::string("trovela/skin/") + picture));
        ASSERT_EQ(copy.status, 0) << copy.output;
    }
}

// A slide's frames go into the folder named, made when it is not there yet; a folder that cannot be
// made (below a file) ends the run with a message and writes nothing.
TEST(UishowTool, TheSlidesFramesFolderIsMadeOrTheRunFails) {
    testsupport::TempDir device;
    ASSERT_NO_FATAL_FAILURE(InstallDevice(device, {}));
    const std::string head = std::string(UISHOW_PATH) + " " + device.Path() + " error 480 272 --slide 4 --frames ";
    const std::string folder = device.File("frames/slide");
    const tooltest::Outcome made = tooltest::RunCommand(head + folder);
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(std::filesystem::exists(folder + "/frame_000.png")) << made.output;
    // The slide shows the dialog: it ends on the picture --png draws, and started elsewhere (the
    // dialog's layer once painted itself into itself and every frame was the empty screen).
    const std::string png = device.File("dialog.png");
    const tooltest::Outcome drawn = tooltest::RunCommand(std::string(UISHOW_PATH) + " " + device.Path() +
                                                         " error 480 272 --png " + png);
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        frames.push_back(entry.path().string());
    std::sort(frames.begin(), frames.end());
    ASSERT_GT(frames.size(), 2u);
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(frames.back()), bytes(png)) << frames.back();
    EXPECT_NE(bytes(frames.front()), bytes(png)) << frames.front();
    device.Write("plain", "x");
    const tooltest::Outcome blocked = tooltest::RunCommand(head + device.File("plain/slide"));
    EXPECT_NE(blocked.status, 0);
    EXPECT_NE(blocked.output.find("cannot be made"), std::string::npos) << blocked.output;
}

// The pixels of a PNG file as RGBA words; empty when it cannot be read.
std::vector<uint32_t> Pixels(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

bool AllOneColour(const std::vector<uint32_t>& pixels) {
    return !pixels.empty() &&
           std::count(pixels.begin(), pixels.end(), pixels.front()) == ptrdiff_t(pixels.size());
}

// A slide-out shows the dialog leaving and then the empty screen: the screen image under the layer
// once kept the dialog at the first step's place, so it stayed behind as a second copy.
TEST(UishowTool, ASlideOutLeavesTheEmptyScreenBehind) {
    testsupport::TempDir device;
    ASSERT_NO_FATAL_FAILURE(InstallDevice(device, {}));
    const std::string folder = device.File("out");
    const tooltest::Outcome run = tooltest::RunCommand(std::string(UISHOW_PATH) + " " + device.Path() +
                                                       " error 480 272 --slide 5 --frames " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        frames.push_back(entry.path().string());
    std::sort(frames.begin(), frames.end());
    ASSERT_GT(frames.size(), 2u);
    EXPECT_FALSE(AllOneColour(Pixels(frames.front()))) << "the dialog shows at first";
    EXPECT_TRUE(AllOneColour(Pixels(frames.back()))) << frames.back();
}

} // namespace

TEST(UishowTool, TreeAndScreenLayOutAlikeAtEverySize) {
    testsupport::TempDir device;
    const std::string source = TROVELA_SOURCE_DIR;
    ASSERT_NO_FATAL_FAILURE(InstallDevice(device, {}));
    const std::string sample = " --doc " + source + "/src/widgets/tests/data/entrysample.cfg --doc " + source +
                               "/src/widgets/tests/data/ui_ds.cfg";
    struct Case {
        const char* declaration;
        const char* size;
        const char* documents;
        const char* dialogLine; // the dialog as both must print it
    };
    const Case cases[] = {
        {"entrysample", "800 480", "sample", "entrysample QorDlg kind 3 rect=(0, 0, 800, 480)"},
        {"entrysample", "400 240", "sample", "entrysample QorDlg kind 3 rect=(0, 0, 400, 240)"},
        {"error", "800 480", "", "error QorDlg kind 3 rect=(0, 0, 800, 480)"},
        {"error", "480 272", "", "error QorDlg kind 3 rect=(0, 0, 400, 240)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.declaration) + " at " + c.size);
        const std::string head = std::string(UISHOW_PATH) + " " + device.Path() + " " + c.declaration + " " + c.size +
                                 (std::string(c.documents).empty() ? "" : sample);
        const tooltest::Outcome tree = tooltest::RunCommand(head + " --tree");
        const tooltest::Outcome screen = tooltest::RunCommand(head + " --png " + device.File("shot.png"));
        ASSERT_EQ(tree.status, 0) << tree.output;
        ASSERT_EQ(screen.status, 0) << screen.output;
        const std::vector<std::string> drawn = WidgetLines(screen.output);
        ASSERT_FALSE(drawn.empty()) << screen.output;
        EXPECT_EQ(drawn.front().rfind(c.dialogLine, 0), 0u) << drawn.front();
        const std::vector<std::string> laid = WidgetLines(tree.output);
        // The tree prints rows and a text edit's text where the screen's tree may differ; the widgets
        // the screen shows, with their rectangles, must all be in it.
        for (const std::string& line : drawn)
            EXPECT_NE(std::find(laid.begin(), laid.end(), line), laid.end()) << "not in --tree: " << line;
    }
}

TEST(UishowTool, TheGroupSampleShowsItsChoiceAndItsPicture) {
    testsupport::TempDir device;
    const std::string source = TROVELA_SOURCE_DIR;
    // The skin picture the sample's thumbnail names.
    ASSERT_NO_FATAL_FAILURE(InstallDevice(device, {"splash.png"}));
    const std::string data = source + "/src/widgets/tests/data/";
    const std::string head = std::string(UISHOW_PATH) + " " + device.Path() + " groupsample 800 480 --doc " + data +
                             "groupsample.cfg --doc " + data + "ui_ds.cfg --doc " + data + "styles_datasource.cfg";
    const tooltest::Outcome tree = tooltest::RunCommand(head + " --tree");
    ASSERT_EQ(tree.status, 0) << tree.output;
    const std::vector<std::string> lines = WidgetLines(tree.output);
    auto line = [&](const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0) return l;
        return std::string();
    };
    const std::string choice = line("Choice ");
    EXPECT_NE(choice.find("QorPagedGroup kind 7"), std::string::npos) << choice;
    EXPECT_NE(choice.find("selected=2 toggled=Choice_data_wid_2"), std::string::npos) << choice;
    EXPECT_NE(line("Extras ").find("selected=- toggled="), std::string::npos) << tree.output;
    // 180 x 140 doubled, less a border of 4 pixels (not scaled) each side: the 240 x 320 splash fits 272 high.
    EXPECT_NE(line("Picture ").find("picture=204x272@(78,4)"), std::string::npos) << "the skin's picture, as drawn";

    const tooltest::Outcome screen = tooltest::RunCommand(head + " --png " + device.File("shot.png"));
    ASSERT_EQ(screen.status, 0) << screen.output;
    const std::vector<std::string> drawn = WidgetLines(screen.output);
    bool found = false;
    for (const std::string& l : drawn)
        found = found || (l.rfind("Picture QorThumbnail kind 20", 0) == 0 && l.find("picture=204x272@(78,4)") != std::string::npos);
    EXPECT_TRUE(found) << screen.output;
}

TEST(UishowTool, TheGridSampleTurnsItsPages) {
    testsupport::TempDir device;
    const std::string source = TROVELA_SOURCE_DIR;
    ASSERT_NO_FATAL_FAILURE(InstallDevice(device, {}));
    const std::string head = std::string(UISHOW_PATH) + " " + device.Path() + " gridsample 800 480 --doc " + source +
                             "/src/widgets/tests/data/gridsample.cfg";
    auto gridLine = [](const std::string& output) {
        for (const std::string& l : WidgetLines(output))
            if (l.rfind("menu QorGrid kind 6", 0) == 0) return l;
        return std::string();
    };
    const std::pair<const char*, const char*> cases[] = {
        {" --tree", "page=1/2"},
        {" --events \"nextpage menu\" --tree", "page=2/2"},
        {" --events \"nextpage menu;nextpage menu\" --tree", "page=1/2"},
        {" --events \"prevpage menu\" --tree", "page=2/2"},
    };
    for (const auto& [mode, page] : cases) {
        SCOPED_TRACE(mode);
        const tooltest::Outcome run = tooltest::RunCommand(head + mode);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(gridLine(run.output).find(page), std::string::npos) << run.output;
    }
    // The installed "more" button in the ninth cell, the last two buttons in the tenth and eleventh.
    const tooltest::Outcome tree = tooltest::RunCommand(head + " --tree");
    const std::vector<std::string> lines = WidgetLines(tree.output);
    auto has = [&](const std::string& start, const std::string& part) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0 && l.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("mainmenu_more QorButton", "cell=8")) << tree.output;
    EXPECT_TRUE(has("Settings QorButton", "cell=9"));
    EXPECT_TRUE(has("About QorButton", "cell=10"));
    EXPECT_TRUE(has("mainmenu_empty QorLabel", "cell=16"));
    EXPECT_EQ(tree.output.find("report:"), std::string::npos) << tree.output;
    // A digit presses the cell of that place on the page in view.
    const tooltest::Outcome pressed = tooltest::RunCommand(head + " --events \"nextpage menu;char 50\"");
    EXPECT_NE(pressed.output.find("click About"), std::string::npos) << pressed.output;
}

// The choice sample on a device whose skin holds the buttons' pictures (28 x 28, doubled on this screen of
// double density): a tap on the drop button opens the pop-up above the field (there is no room below it)
// with five of its eight rows in view, and a tap on a row chooses it.
TEST(UishowTool, TheChoiceSampleOpensItsDropDownAboveTheFieldAndChoosesARow) {
    testsupport::TempDir device;
    const std::string source = TROVELA_SOURCE_DIR;
    ASSERT_NO_FATAL_FAILURE(InstallDevice(device, {"dropdown_button.png", "spin_up.png", "spin_down.png"}));
    const std::string data = source + "/src/widgets/tests/data/";
    const std::string head = std::string(UISHOW_PATH) + " " + device.Path() + " choicesample 800 480 --doc " + data +
                             "choicesample.cfg --doc " + data + "ui_ds.cfg";
    auto line = [](const std::string& output, const std::string& start) {
        for (const std::string& l : WidgetLines(output))
            if (l.rfind(start, 0) == 0) return l;
        return std::string();
    };
    // The field is (20, 360) 400 x 80 on the screen; its button the picture's size (56) at its bottom right.
    const tooltest::Outcome tree = tooltest::RunCommand(head + " --tree");
    ASSERT_EQ(tree.status, 0) << tree.output;
    EXPECT_EQ(tree.output.find("report:"), std::string::npos) << tree.output;
    EXPECT_NE(line(tree.output, "Region ").find("QorDropDown kind 4 rect=(20, 360, 420, 440)"), std::string::npos)
        << tree.output;
    EXPECT_NE(line(tree.output, "Region ").find("selected=0"), std::string::npos);
    EXPECT_NE(line(tree.output, "Region_dropbutton ").find("rect=(344, 24, 400, 80)"), std::string::npos) << tree.output;
    EXPECT_NE(line(tree.output, "Steps ").find("QorSpinBox kind 16"), std::string::npos);
    EXPECT_NE(line(tree.output, "Steps ").find("selected=0"), std::string::npos);
    EXPECT_NE(line(tree.output, "Steps_down_btn ").find("rect=(284, 24, 340, 80)"), std::string::npos) << tree.output;

    // Above the field: 5 rows of 56 and one pixel, ending at the button row's top (360 + 80 - 56).
    const std::string open = "46 392 412;45 392 412";
    const tooltest::Outcome opened = tooltest::RunCommand(head + " --events \"" + open + "\" --tree");
    ASSERT_EQ(opened.status, 0) << opened.output;
    const std::string list = line(opened.output, "DropDownList ");
    EXPECT_NE(list.find("QorListBox kind 10 rect=(20, 103, 420, 384)"), std::string::npos) << opened.output;
    EXPECT_NE(list.find("shown=5"), std::string::npos) << list;
    EXPECT_NE(opened.output.find("click Region_dropbutton"), std::string::npos);

    // Row 2 of the list: the field shows it.
    const tooltest::Outcome chosen =
        tooltest::RunCommand(head + " --events \"" + open + ";46 100 243;45 100 243\" --tree");
    ASSERT_EQ(chosen.status, 0) << chosen.output;
    EXPECT_NE(line(chosen.output, "Region ").find("selected=2"), std::string::npos) << chosen.output;
}
