// say --listen on the installed main menu: espeak-ng says three of its button texts into WAV files,
// the recogniser over pocketsphinx hears each as its button, and a second of silence times out.
#include <gtest/gtest.h>

#include <string>

#include "ToolRun.h"
#include "testsupport/TempDir.h"

#ifdef SAY_PATH
namespace {

TEST(SayListenTool, TheMainMenusButtonTextsAreHeardAsTheirButtons) {
    testsupport::TempDir device;
    const std::string source = TROVELA_SOURCE_DIR;
    const tooltest::Outcome install =
        tooltest::RunCommand(std::string(CONTENT_PATH) + " install " + source + "/content " + device.Path());
    ASSERT_EQ(install.status, 0) << install.output;
    // The recogniser's folder: the library and the locale's configuration.
    device.Write("trovela/speech/asr/keep", "");
    const std::string asr = device.File("trovela/speech/asr/");
    ASSERT_EQ(tooltest::RunCommand("ln -s " + std::string(VHA_LIBRARY) + " " + asr + "libvha.so").status, 0);
    ASSERT_EQ(tooltest::RunCommand("ln -s " + source + "/content/speech/asr/en-us_vha.cfg " + asr).status, 0);

    std::string files;
    for (const char* word : {"Settings", "Mute", "Destination"}) {
        const std::string raw = device.File(std::string(word) + ".raw.wav"), wav = device.File(std::string(word) + ".wav");
        ASSERT_EQ(tooltest::RunCommand(std::string("espeak-ng -v en-us+f2 -w ") + raw + " " + word).status, 0);
        ASSERT_EQ(tooltest::RunCommand("sox -q " + raw + " -r 16000 -c 1 -b 16 " + wav).status, 0);
        files += " " + wav;
    }
    const std::string silence = device.File("silence.wav");
    ASSERT_EQ(tooltest::RunCommand("sox -q -n -r 16000 -c 1 -b 16 " + silence + " trim 0 1").status, 0);

    const tooltest::Outcome heard =
        tooltest::RunCommand(std::string(SAY_PATH) + " " + device.Path() + " --listen menu_main" + files + " " + silence);
    ASSERT_EQ(heard.status, 0) << heard.output;
    for (const char* line : {"Settings.wav: heard \"Settings\" score ", "-> LargeButtons_more\n",
                             "Mute.wav: heard \"Mute\" score ", "-> mute\n",
                             "Destination.wav: heard \"Destination\" score ", "-> pick_destination\n",
                             "silence.wav: timeout\n"})
        EXPECT_NE(heard.output.find(line), std::string::npos) << line << "\n" << heard.output;
}

} // namespace
#endif
