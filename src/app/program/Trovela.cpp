// trovela: the navigator. The application object runs in the main window; the process ends with the
// window's answer (0 after an orderly end, 1 when another copy runs, 8 short of memory, else 2).
#include "app/QorAppContainer.h"
#include "app/WinMain.h"
#include "app_windows/driving/DrivingScreen.h"

int main(int argc, char** argv) {
    RegisterDrivingScreen();
    SetProgramApplication(&QorAppContainer::Instance());
    const std::u16string commandLine = CommandLineOfArguments(argc, argv);
    const int32_t result = WinMain(0, 0, commandLine.c_str(), 1);
    return result == 0 ? 0 : result == 1 ? 1 : result == 8 ? 8 : 2;
}
