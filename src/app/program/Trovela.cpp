// trovela: the navigator. The application object runs in the main window; the process ends with the
// window's answer (0 after an orderly end, 1 when another copy runs, 8 short of memory, else 2).
#include "app/DataSourceMgr.h"
#include "app/QorAppContainer.h"
#include "app/UIHandlers.h"
#include "app/WinMain.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/settings/UIHandlerRegistry.h"

int main(int argc, char** argv) {
    SetProgramApplication(&QorAppContainer::Instance());
    // The screens' names come with the handler registry; the shell binds only its own without it.
    SetUIHandlerBinder(&BindUIHandlers);
    // Every list source name of the documents, before the first list asks for one.
    RegisterListDataSources(GetDataSourceMgr());
    const std::u16string commandLine = CommandLineOfArguments(argc, argv);
    const int32_t result = WinMain(0, 0, commandLine.c_str(), 1);
    return result == 0 ? 0 : result == 1 ? 1 : result == 8 ? 8 : 2;
}
