// Makes the program's global objects as the navigator does first thing in main, and shows the order
// they were built in and what is left running at the end.
//
// Usage: modules [--use <name>,...]
// Prints "<n> <name>" per module in the order built (n its construction number), then calls the first
// accessor of each module named by --use, in the order given, then "modules: <c> constructed, <i>
// initialised". After main has returned, "uninit <name>" for each module shut down at exit (by its
// destructor, or by the last release another's shut-down gives it), in the order they go. Exit status 0; 2 on
// bad usage or a name without a module (or without an accessor of its own), before anything is made.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program/GlobalObjects.h"
#include "dqorutil/CModule.h"

namespace {

constexpr int kUsage = 2;
constexpr char kNameSeparator = ',';

int Usage() {
    std::fprintf(stderr, "usage: modules [--use <name>,...]\n");
    return kUsage;
}

void PrintUninit(const char* name) {
    std::printf("uninit %s\n", name);
    std::fflush(stdout);
}

const GlobalObjectRow* FindRow(const std::string& name) {
    for (const GlobalObjectRow& row : GlobalObjectTable())
        if (name == row.name) return &row;
    return nullptr;
}

// The rows named in the list, in its order; false with a word on stderr for a name that has none.
bool ParseUses(const char* list, std::vector<const GlobalObjectRow*>* uses) {
    std::string rest = list;
    while (true) {
        const size_t comma = rest.find(kNameSeparator);
        const std::string name = rest.substr(0, comma);
        const GlobalObjectRow* row = FindRow(name);
        if (row == nullptr) {
            std::fprintf(stderr, "modules: no module is named \"%s\"\n", name.c_str());
            return false;
        }
        if (row->use == nullptr) {
            std::fprintf(stderr, "modules: %s has no accessor of its own to use\n", name.c_str());
            return false;
        }
        uses->push_back(row);
        if (comma == std::string::npos) return true;
        rest.erase(0, comma + 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<const GlobalObjectRow*> uses;
    if (argc == 3 && std::strcmp(argv[1], "--use") == 0) {
        if (!ParseUses(argv[2], &uses)) return kUsage;
    } else if (argc != 1) {
        return Usage();
    }
    ConstructGlobalObjects();

    std::vector<CModule*> built;
    for (const GlobalObjectRow& row : GlobalObjectTable())
        built.push_back(&row.make());
    std::sort(built.begin(), built.end(), [](const CModule* a, const CModule* b) {
        return a->ConstructionNumber() < b->ConstructionNumber();
    });
    for (const CModule* module : built)
        std::printf("%u %s\n", module->ConstructionNumber(), module->GetName());

    for (const GlobalObjectRow* row : uses)
        row->use();
    const auto initialised = std::count_if(built.begin(), built.end(),
                                           [](const CModule* module) { return module->IsInitialised(); });
    std::printf("modules: %zu constructed, %td initialised\n", built.size(), initialised);
    std::fflush(stdout);
    // From here on every shut-down is the exit's: the destructors' and the last releases they cause.
    CModule::SetExitObserver(&PrintUninit);
    return 0;
}
