#include "app/WinMain.h"

#include "app/MainFrame.h"
#include "dqorutil/DevicePath.h"

int32_t WinMain(uintptr_t instance, uintptr_t, const char16_t* commandLine, int32_t) {
    MainFrame frame;
    frame.Init(instance);
    MainFrame::SetCurrent(&frame);
    frame.ParseCommandLine(commandLine);
    const int32_t result = frame.Run();
    MainFrame::SetCurrent(nullptr);
    return result;
}

std::u16string CommandLineOfArguments(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    // The shell hands 8-bit arguments over as the program reads all 8-bit text.
    return NarrowPathToWide(joined.c_str());
}
