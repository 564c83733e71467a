// The settings browser's list from the command line: every built-in default with the value the settings
// of a program folder give it, as the browser lists them, and the editor's two writes.
//
// Usage: configlist <program folder> [<text>]
//        configlist <program folder> --set <section\key> <value>
//        configlist <program folder> --reset <section\key>
// The first form prints each setting whose full name holds the text (letter case aside; all without a
// text) as its two display lines, "<section>\<key>" and "Value: <value>". --set stores the value as the
// editor's OK does (an integer setting reads it as a decimal up to the first other character, so a text
// without digits stores 0), --reset the built-in default as its reset does, into the folder's user.cfg.
// Exit status: 0, 1 for a name no default has or a write that failed, 2 for bad arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigListSource.h"
#include "config/ConfigStore.h"
#include "dqorutil/CResultEntry.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kProgramFolder = "/";

// Prints every row as it is offered.
class PrintedRows final : public TypeAheadListener {
public:
    int Deliver(CResultEntry* entry) override {
        std::printf("%s\n", entry->text.GetNarrowText());
        return 1;
    }
    void Hold(int) override {}
};

CWideString Wide(const char* text) {
    CWideString w;
    w.AssignNarrow(text);
    return w;
}

const ConfigEntry* FindEntry(const ConfigListSource& source, const char* fullName) {
    const CWideString wanted = Wide(fullName);
    for (uint32_t i = 0; i < source.Count(); ++i)
        if (source.EntryAt(i)->fullName.Compare(wanted, true) == 0) return source.EntryAt(i);
    return nullptr;
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s <program folder> [<text>]\n"
                 "       %s <program folder> --set <section\\key> <value>\n"
                 "       %s <program folder> --reset <section\\key>\n",
                 program, program, program);
    return 2;
}

int Run(ConfigListSource& source, int argc, char** argv) {
    if (argc >= 3 && (std::strcmp(argv[2], "--set") == 0 || std::strcmp(argv[2], "--reset") == 0)) {
        const bool set = std::strcmp(argv[2], "--set") == 0;
        if (argc != (set ? 5 : 4)) return Usage(argv[0]);
        const ConfigEntry* entry = FindEntry(source, argv[3]);
        if (entry == nullptr) {
            std::fprintf(stderr, "configlist: no setting %s\n", argv[3]);
            return 1;
        }
        const int stored = set ? ConfigEntry_Confirm(*entry, Wide(argv[4])) : ConfigEntry_Reset(*entry);
        if (stored != 1) {
            std::fprintf(stderr, "configlist: %s was not saved\n", argv[3]);
            return 1;
        }
        source.Load();
        if (const ConfigEntry* now = FindEntry(source, argv[3]))
            std::printf("%s\n", ConfigListSource::FormatEntry(*now).GetNarrowText());
        return 0;
    }
    if (argc > 3) return Usage(argv[0]);
    PrintedRows rows;
    source.listener = &rows;
    source.Search(argc == 3 ? Wide(argv[2]) : CWideString());
    source.listener = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[1]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int status = 1;
    {
        ConfigStore store(&defaults, kProgramFolder);
        SetConfigStoreInstance(&store);
        ConfigListSource* source = HeapNew<ConfigListSource>();
        if (source != nullptr) {
            source->Load();
            status = Run(*source, argc, argv);
            source->Destroy();
        }
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return status;
}
