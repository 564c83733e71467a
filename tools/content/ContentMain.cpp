// `content install <content folder> <device root> [--loose]`: writes the project's content into a device
// folder (ContentInstall.h); --loose leaves the UI documents as loose files instead of packing them. The speech folder is the one the device's settings name, read from the layer
// files at the device root; nothing is written to them. The over-the-air POI set's categories are the
// tree of content/poi/categories.txt, the one the map-set importer gives the installed sets.
#include <cstdio>
#include <cstring>

#include <string>

#include "ContentInstall.h"
#include "dqorutil/CDynArray.h"
#include "poi/POICategory.h"
#include "poi/POICategoryRecord.h"
#include "tools/mapset/OsmPOITags.h"
#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kProgramFolder = "/";

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s install <content folder> <device root> [--loose]\n", program);
    return 2;
}

// The category records of the table's tree, each top category followed by its subtree; false with a
// message when the table does not read.
bool OnlineCategoryRecords(const std::string& contentFolder, std::string* bytes, std::string* error) {
    OsmPOICategories table;
    if (!table.Load(contentFolder + "/poi/categories.txt", error)) return false;
    POICategoryRef root;
    POICategoryRef::InitRoot(root);
    for (const OsmPOICategory& c : table.All()) {
        CWideString name, key;
        name.AssignNarrow(c.name.c_str());
        key.AssignNarrow(c.key.c_str());
        POICategoryRef node;
        POICategory::Create(node, c.id, c.parent, name, key, POIMapLevel{c.level, c.rank}, 0);
        if (c.typeBits) POICategory::SetTypeBits(node, c.typeBits, true, true);
        POICategory::Merge(root, node);
    }
    CDynArray<POICategoryRecord> records(8);
    for (uint32_t i = 0; i < root->ChildCount(); ++i)
        POICategory::WriteRecords(*root->ChildAt(i), records);
    bytes->assign(size_t(records.Count()) * POICategoryRecord::kSize, '\0');
    for (uint32_t i = 0; i < records.Count(); ++i)
        records[i].Write(reinterpret_cast<uint8_t*>(bytes->data()) + size_t(i) * POICategoryRecord::kSize);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool loose = argc == 5 && std::strcmp(argv[4], "--loose") == 0;
    if ((argc != 4 && !loose) || std::strcmp(argv[1], "install") != 0) return Usage(argv[0]);
    platform::fs::SetDeviceRoot(argv[3]);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int32_t result;
    content::InstallReport report;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        result = content::InstallContent(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallPrompts(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallSounds(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallEngine(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallUIConfig(argv[2], store, loose, &report);
        if (result == content::kInstallOk) result = content::InstallAddons(argv[2], store, &report);
        if (result == content::kInstallOk) result = content::InstallInfoFiles(argv[2], store, &report);
        std::string records, error;
        if (result == content::kInstallOk) {
            if (OnlineCategoryRecords(argv[2], &records, &error)) {
                result = content::InstallOnlineCategories(records, store, &report);
            } else {
                report.problem = error;
                result = content::kInstallNoContent;
            }
        }
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    if (result != content::kInstallOk) {
        std::fprintf(stderr, "content install failed: %s\n", report.problem.c_str());
        return 1;
    }
    std::printf("%d language files, %d voices with %d prompts, %d sounds, %d lingware files, %d UI documents, "
                "%d add-on files and %d info texts installed\n",
                report.languageFiles, report.voices, report.prompts, report.sounds, report.lingware,
                report.uiDocuments, report.addonFiles, report.infoFiles);
    std::printf("%d over-the-air category files installed\n", report.onlineCategoryFiles);
    return 0;
}
