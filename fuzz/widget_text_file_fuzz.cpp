// A widget's text file comes from the device's info folder: any bytes read through SetTextFromFile must
// give a text of at most half their count and read nothing past them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "UICfgFuzzSetup.h"
#include "config/ConfigStore.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"

namespace {

struct Rig {
    Rig() {
        folder = uicfgfuzz::SetUp("widget-text-file-fuzz");
        Config_SetUserString("Directories", "LRInfoDir", "\\info\\");
        std::filesystem::create_directories(folder + "/info");
        UICfgMgr::SetInstance(&manager);
        root = HeapNew<GuiRoot>(nullptr);
        widget = BuildPlainWidget(CWideString(), root, false);
    }
    std::string folder;
    UICfgMgr manager;
    GuiRoot* root = nullptr;
    QorWidget* widget = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    FILE* file = std::fopen((rig.folder + "/info/t.txt").c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    CWideString name;
    name.Assign(u"t.txt");
    rig.widget->SetTextFromFile(name);
    // The text ends at its first zero unit, if any.
    if (rig.widget->Text().GetLength() > size / 2) std::abort();
    return 0;
}
