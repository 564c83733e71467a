// uicfg's checks of the handler names: the project's documents name only functions the registry knows;
// a device whose documents name others gets each listed once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ToolRun.h"
#include "testsupport/TempDir.h"

namespace {

// The tests prepare a device folder, through this installation or by copying single sheets, and
// then compare what uicfg prints about it. What comes back here is the installer's printed text;
// its exit status is not handed on.
std::string Install(const std::string& content, const testsupport::TempDir& device) {
    return tooltest::RunCommand(std::string(CONTENT_PATH) + " install " + content + " " + device.Path())
        .output;
}

} // namespace

TEST(UicfgTool, TheProjectsDocumentsNameOnlyKnownFunctionsAndOthersAreListedOnce) {
    testsupport::TempDir device, content, other;
    const std::string source = std::string(TROVELA_SOURCE_DIR) + "/content";
    Install(source, device);
    const tooltest::Outcome own =
        tooltest::RunCommand(std::string(UICFG_PATH) + " " + device.Path() + " --functions");
    EXPECT_EQ(own.status, 0) << own.output;
    EXPECT_EQ(own.output, "");

    // The odd document goes into a copy, so the project's own content folder stays as it is and
    // the first device remains free of unknown names.
    std::filesystem::copy(source, content.Path(), std::filesystem::copy_options::recursive);
    // The document has four handlers: NoSuchFunction twice, scrolltotop, and ScrollToTop, which
    // the registry knows. Two lines must remain, one for each unknown name. The temporary stream
    // closes at the end of the statement, so the text is complete before Install reads it.
    std::ofstream(content.File("ui/odd.cfg"))
        << "[this]\n\"onload\"=\"NoSuchFunction\"\n[a]\n\"widget\"=\"button\"\n\"onclick\"=\"scrolltotop\"\n"
           "[b]\n\"widget\"=\"button\"\n\"onclick\"=\"ScrollToTop\"\n[c]\n\"widget\"=\"button\"\n"
           "\"onclick\"=\"NoSuchFunction\"\n";
    Install(content.Path(), other);
    const tooltest::Outcome odd =
        tooltest::RunCommand(std::string(UICFG_PATH) + " " + other.Path() + " --functions");
    EXPECT_EQ(odd.status, 0) << odd.output;
    EXPECT_EQ(odd.output, "NoSuchFunction\nscrolltotop\n") << "letter case counts; each name once";

    const tooltest::Outcome standIns =
        tooltest::RunCommand(std::string(UICFG_PATH) + " " + device.Path() + " --stand-ins");
    EXPECT_EQ(standIns.status, 0);
    // The newlines on both sides make this a match of a whole line, so a longer name that contains
    // this one does not count.
    EXPECT_NE(standIns.output.find("\nOnClickCompass\n"), std::string::npos);
    EXPECT_EQ(standIns.output.find("\nFirstRunComplete\n"), std::string::npos) << "the shell's own is bound";
    EXPECT_EQ(standIns.output.find("\nScrollToTop\n"), std::string::npos);
}

TEST(UicfgTool, ADrawStyleIsPrintedAsTheSheetResolvesIt) {
    testsupport::TempDir device;
    const std::string program = std::string(TROVELA_SOURCE_DIR) + "/content/program/";
    // The sheets are copied straight into the device folder without an installation, which gives
    // the test its own files to add to.
    for (const char* kind : {"guidraw", "guipen", "guibrush", "guitext", "guirect", "guilayout", "guixform"})
        std::filesystem::copy_file(program + kind + ".cfg", device.File(std::string(kind) + ".cfg"));
    // Append mode keeps the shipped sections, which the new style needs for what it does not set
    // itself; a plain open would empty the sheet.
    std::ofstream(device.File("guidraw.cfg"), std::ios::app)
        << "[Highlight]\n\"pen\"=\"!thick\"\n\"transform+\"=\"default\"\n";
    // This is the section that the style's "!thick" names, in the pen sheet and not in the draw
    // sheet.
    std::ofstream(device.File("guipen.cfg"), std::ios::app) << "[thick]\n\"width\"=3\n\"color\"=\"ff0000\"\n";
    const tooltest::Outcome shown =
        tooltest::RunCommand(std::string(UICFG_PATH) + " " + device.Path() + " --drawstyle Highlight");
    EXPECT_EQ(shown.status, 0) << shown.output;
    // The colour ff0000 and the width 3 come from [thick], reached through the style's pen entry.
    // Highlight names no brush, text, rect or layout, so those values must come from the defaults,
    // and a change to the shipped defaults changes this line too.
    EXPECT_EQ(shown.output, "drawstyle Highlight pen ff0000 255 3 0 0 0 brush 1 255 text 0 12 4 rect 0 0 0 0 0 0 0 0 "
                            "layout 0 0 0 0 0 0 0 0 0 0 transforms 2 final 0x1\n")
        << "the rest from the shipped default";
}
