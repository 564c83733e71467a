#include "config/ConfigModule.h"

#include <cstdio>
#include <cstring>

#include "config/CfgTree.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CResultList.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/StoredValue.h"

namespace {

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kFirstRunKey = "TrovelaOutOfBoxFirstRun";
constexpr int32_t kProgramDirectoryBytes = 1024;

// The password lies in clear text in these bytes: they are overwritten before they go back to the
// heap, where the next owner could read them.
void Wipe(void* bytes, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

// The style-file folders of the settings tree come from the data set.
int StyleFolder(int which, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = 0;
    if (which == CfgTree::kStyleAddonFolder) {
        // The tree adds the "mapstyles" folder itself.
        ConfigStore* store = GetConfigStore();
        return store && store->GetDirectory("GlobalAddonDir", buffer, size, false) ? 1 : 0;
    }
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    if (info == nullptr) return 0;
    const CWideString& skin = info->GetStyleDir(false);
    std::snprintf(buffer, size, "%s", skin.GetNarrowText());
    return buffer[0] ? 1 : 0;
}

} // namespace

ConfigModule::~ConfigModule() {
    ShutDownAtExit();
}

ConfigModule& ConfigModule::Instance() {
    // The utility module is made first so that it is destroyed after this one, whose shut-down still
    // frees strings and files through it.
    DQorUtil::Instance();
    static ConfigModule module;
    return module;
}

ConfigStore* ConfigModule::GetStore() {
    return Get(m_store);
}

DataSetInfo* ConfigModule::GetDataSetInfo() {
    return Get(m_dataSet);
}

CResultList* ConfigModule::GetResultList() {
    EnsureInit();
    CResultList* list = m_resultList.load(std::memory_order_acquire);
    if (list != nullptr) return list;
    CResultList* made = HeapNew<CResultList>(kResultListId);
    if (made == nullptr) return nullptr;
    // Two first requests at once keep the list that was stored first.
    if (!m_resultList.compare_exchange_strong(list, made, std::memory_order_acq_rel)) {
        HeapDelete(made);
        return list;
    }
    return made;
}

void ConfigModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
}

int ConfigModule::Init() {
    ConfigDefaults::RegisterAll(m_defaults);
    Reset(false, true);
    CfgTree::SetStyleFolderSource(StyleFolder);
    return 1;
}

int ConfigModule::Uninit(int, int) {
    CfgTree::SetStyleFolderSource(nullptr);
    Reset(true, false);
    ConfigDefaults::DestroyAll(m_defaults);
    ForgetLoginPassword();
    HeapDelete(m_resultList.exchange(nullptr, std::memory_order_acq_rel));
    return 1;
}

// The store is uninstalled before it goes, so that no caller is handed a store being destroyed.
void ConfigModule::DestroyStore() {
    ConfigStore* store = m_store.exchange(nullptr, std::memory_order_acq_rel);
    if (store == nullptr) return;
    UninstallConfigStore(store);
    HeapDelete(store);
}

void ConfigModule::CreateStore(const char* folder) {
    if (m_store.load(std::memory_order_acquire) != nullptr) return;
    char directory[kProgramDirectoryBytes];
    GetProgramDirectory(nullptr, directory, sizeof directory);
    ConfigStore* store = HeapNew<ConfigStore>(&m_defaults, folder ? folder : directory);
    if (store == nullptr) return;
    m_store.store(store, std::memory_order_release);
    // A store installed by hand before the module came up stays the one settings are read from.
    InstallConfigStoreIfNone(store);
}

int ConfigModule::Reset(bool destroy, bool create) {
    if (destroy && create) {
        ReloadInPlace();
        return 1;
    }
    if (destroy) {
        HeapDelete(m_dataSet.exchange(nullptr, std::memory_order_acq_rel));
        DestroyStore();
    }
    if (create) {
        CreateStore();
        // The data set's constructor reads and writes settings: the store exists by now.
        if (m_dataSet.load(std::memory_order_acquire) == nullptr)
            m_dataSet.store(HeapNew<DataSetInfo>(), std::memory_order_release);
    }
    return 1;
}

// The speech, guidance and drawing threads read settings while the user interface reloads: every store
// they may hold stays and reads its files again under its own lock.
void ConfigModule::ReloadInPlace() {
    ConfigStore* own = m_store.load(std::memory_order_acquire);
    ConfigStore* installed = InstalledConfigStore();
    if (installed != nullptr) installed->Reload();
    if (own != nullptr && own != installed) own->Reload();
    if (own == nullptr && IsInitialised()) CreateStore();
    // The data set's constructor reads settings: it is made again from the reloaded ones.
    if (own != nullptr || m_dataSet.load(std::memory_order_acquire) != nullptr) RecreateDataSetInfo();
}

// A new store may hold another password: the one remembered from the old store goes with it.
void ConfigModule::RecreateStore() {
    DestroyStore();
    ForgetLoginPassword();
    CreateStore();
}

void ConfigModule::RecreateStoreIn(const char* directory) {
    EnsureInit();
    DestroyStore();
    ForgetLoginPassword();
    CreateStore(directory);
}

void ConfigModule::RecreateDataSetInfo() {
    HeapDelete(m_dataSet.exchange(nullptr, std::memory_order_acq_rel));
    m_dataSet.store(HeapNew<DataSetInfo>(), std::memory_order_release);
}

void ConfigModule::ForgetLoginPassword() {
    CLockGuard guard(m_passwordLock);
    if (m_password == nullptr) return;
    Wipe(m_password, m_passwordBytes);
    ProgramFree(m_password);
    m_password = nullptr;
    m_passwordBytes = 0;
}

int32_t ConfigModule::GetLoginPassword(char* buffer, size_t size) {
    if (buffer == nullptr) return 0;
    CLockGuard guard(m_passwordLock);
    if (m_password != nullptr) {
        std::strncpy(buffer, m_password, size);
        return 1;
    }
    // Deciphered whole, whatever the caller's buffer: a short buffer must not make the module remember
    // an empty or a cut password for every later caller.
    CWideString stored = Config_GetStringObject(kLoginSection, kLoginPasswordKey);
    char plain[kCipherTextBytes] = {};
    int32_t result = DecryptStoredValue(stored, plain, sizeof plain);
    if (result == 0) plain[0] = 0;
    std::strncpy(buffer, plain, size);
    size_t bytes = std::strlen(plain) + 1;
    char* copy = static_cast<char*>(AllocZeroed(bytes, 1));
    if (copy != nullptr) {
        std::memcpy(copy, plain, bytes);
        m_password = copy;
        m_passwordBytes = bytes;
    }
    Wipe(plain, sizeof plain);
    return result;
}

int32_t ConfigModule::SetLoginPassword(const CWideString& password) {
    char cipherText[kCipherTextBytes] = {};
    int32_t result = EncryptStoredValue(password, cipherText, kCipherTextBytes - 1);
    if (result == 0) cipherText[0] = 0;
    Config_SetUserString(kLoginSection, kLoginPasswordKey, cipherText);
    ForgetLoginPassword();
    return result;
}

// ---- free functions ----

ConfigStore* GetConfigStore() {
    // A store installed by hand (a test's) is answered without bringing the module up.
    if (ConfigStore* installed = InstalledConfigStore()) return installed;
    return ConfigModule::Instance().GetStore();
}

CWideString Config_GetStorageCardDir(bool withSeparator) {
    if (ConfigModule::Instance().GetDataSetInfo() == nullptr) return CWideString();
    return DataSetInfo::GetStorageCardDir(withSeparator);
}

bool Config_IsOutOfBoxFirstRun() {
    DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo();
    if (info == nullptr) return false;
    if (info->FirstRunRead()) return info->FirstRun();
    ConfigStore* store = GetConfigStore();
    bool firstRun = store && store->GetInt(kUserSettings, kFirstRunKey) != 0;
    info->RememberFirstRun(firstRun);
    // Later runs see 0; this run keeps its answer.
    if (firstRun) Config_SetUserBool(kUserSettings, kFirstRunKey, false);
    return firstRun;
}

int32_t Config_GetLogin(char* name, size_t nameSize, char* password, size_t passwordSize) {
    ConfigStore* store = GetConfigStore();
    if (name != nullptr && nameSize > 0) {
        name[0] = 0;
        if (store) store->GetString(ConfigModule::kLoginSection, ConfigModule::kLoginNameKey, name, nameSize);
    }
    return ConfigModule::Instance().GetLoginPassword(password, passwordSize);
}

int32_t Config_SetLogin(const CWideString& name, const CWideString& password, bool clear) {
    ConfigModule& module = ConfigModule::Instance();
    if (clear) {
        Config_SetUserString(ConfigModule::kLoginSection, ConfigModule::kLoginNameKey, "");
        Config_SetUserString(ConfigModule::kLoginSection, ConfigModule::kLoginPasswordKey, "");
        module.ForgetLoginPassword();
        return 0;
    }
    if (!name.IsEmpty())
        Config_SetUserStringObject(ConfigModule::kLoginSection, ConfigModule::kLoginNameKey, name);
    if (password.IsEmpty()) return 0;
    return module.SetLoginPassword(password);
}
