/*
 * Points the process-wide device root, storage card list, Program Files folder and program file
 * name at two temporary folders, and clears them again on destruction. The store has a shorter
 * life, from StartStore to StopStore or the destructor, and takes its directory from the program
 * file name, so the constructor's settings must be in place first. As this state belongs to the
 * process, two trees must not live at the same time.
 */
#include "DeviceTree.h"

#include <filesystem>
#include <string>

#include "config/ConfigFileIo.h"
#include "config/DataSetInfo.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/shell/SpecialFolders.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace configtest {

DeviceTree::DeviceTree() {
    testsupport::KeepUtilityModuleUp();
    platform::fs::SetDeviceRoot(m_dir.Path());
    platform::fs::SetStorageCards({kCard});
    platform::SetProgramFilesFolder("\\Program Files");
    std::filesystem::create_directories(m_program.File(kProgramName));
    SetProgramFileName(m_program.File(std::string(kProgramName) + "/trovela").c_str());
    DataSetInfo::ResetSearchCounters();
}

DeviceTree::~DeviceTree() {
    // The store goes first, while the device root and program name it was opened under are still
    // set.
    StopStore();
    SetProgramFileName(nullptr);
    platform::SetProgramFilesFolder("");
    platform::fs::SetStorageCards({});
    platform::fs::SetDeviceRoot("");
}

void DeviceTree::PutGrid(const std::string& folder) const {
    m_dir.Write(folder + "/00000000.hsh", "h");
    m_dir.Write(folder + "/00000000.qd", "q");
}

void DeviceTree::PutInfo(const std::string& root) const {
    m_dir.Write(root + "/info/routecod.syn", "r");
    m_dir.Write(root + "/info/synonym.afx", "s");
}

void DeviceTree::Remove(const std::string& name) const {
    std::filesystem::remove_all(m_dir.File(name));
}

void DeviceTree::RemoveProgram(const std::string& name) const {
    // The parentheses make "/" + name a std::string first; kProgramName and "/" alone are two
    // character pointers, which cannot be added.
    std::filesystem::remove_all(m_program.File(kProgramName + ("/" + name)));
}

void DeviceTree::StartStore() {
    if (m_store) return;
    ConfigDefaults::RegisterAll(m_defaults);
    // As the Config module makes it.
    char directory[ConfigFileIo::kPathBytes];
    GetProgramDirectory(nullptr, directory, sizeof directory);
    m_store = std::make_unique<ConfigStore>(&m_defaults, directory);
    SetConfigStoreInstance(m_store.get());
}

void DeviceTree::StopStore() {
    if (!m_store) return;
    // The process-wide pointer is cleared before the store is freed, and the default tables go
    // last because the store was built on them.
    SetConfigStoreInstance(nullptr);
    m_store.reset();
    ConfigDefaults::DestroyAll(m_defaults);
}

std::string DeviceTree::Directory(const char* key) {
    char buffer[512];
    m_store->GetDirectory(key, buffer, sizeof buffer, false);
    return buffer;
}

} // namespace configtest
