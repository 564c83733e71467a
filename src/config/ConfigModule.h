// The module "Config": owner of the two tables of built-in defaults, the settings store and the
// installed data set. It is initialised by the first use of any accessor (GetConfigStore among them):
// the defaults first, so the store's first lookup can fall back on them, then the store, then the data
// set, whose constructor already reads and writes settings.
//
// It also keeps the account login values of the live services. The settings hold the password only
// enciphered under the stored-value key; the module holds it in clear text only in memory, wiped before
// that memory is freed, and never writes it to a log.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/CModule.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"

class ConfigStore;
class DataSetInfo;
class CResultList;

class ConfigModule final : public CModule {
public:
    // The event number of the settings browser's result list.
    static constexpr uint32_t kResultListId = 146;
    // Room for the enciphered password, terminator included.
    static constexpr size_t kCipherTextBytes = 1024;
    static constexpr const char* kLoginSection = "ClientInfo";
    static constexpr const char* kLoginNameKey = "LoginName";
    static constexpr const char* kLoginPasswordKey = "LoginPassword";

    ConfigModule() = default;
    ~ConfigModule() override;

    // The program's one Config module.
    static ConfigModule& Instance();

    const char* GetName() const override { return "Config"; }

    // The accessors initialise the module first; each answers null when its object does not exist
    // (after shut-down, or when memory ran out).
    ConfigStore* GetStore();
    DataSetInfo* GetDataSetInfo();
    // The settings browser's list, created on first request.
    CResultList* GetResultList();

    // destroy deletes the data set and then the store; create makes a store and then a data set where
    // none exists. Both: every setting is read again from disk, the store (and a store installed by
    // hand) staying the same object, so that pointers to it stay valid; the data set is made again.
    // 1.
    int Reset(bool destroy, bool create);
    // A new store; the remembered password is forgotten with the old one.
    void RecreateStore();
    // The same with the store's files in directory (the SDK start-up's settings folder).
    void RecreateStoreIn(const char* directory);
    void RecreateDataSetInfo();

    // The password into buffer, which the caller hands zero-filled with size + 1 bytes; at most size
    // bytes are written. 1 when it came from memory, else the result of deciphering the stored value.
    int32_t GetLoginPassword(char* buffer, size_t size);
    // Enciphers and stores the password and forgets the remembered one; the result of enciphering.
    int32_t SetLoginPassword(const CWideString& password);
    // Forgets the remembered password (its memory wiped).
    void ForgetLoginPassword();

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    template <class T> T* Get(const std::atomic<T*>& member) {
        EnsureInit();
        return member.load(std::memory_order_acquire);
    }
    void DestroyStore();
    void CreateStore(const char* directory = nullptr);
    void ReloadInPlace();

    ConfigDefaults::Tables m_defaults;
    std::atomic<ConfigStore*> m_store{nullptr};
    std::atomic<DataSetInfo*> m_dataSet{nullptr};
    std::atomic<CResultList*> m_resultList{nullptr};
    // The live services read the password from their own threads while the user may store a new
    // one: the remembered copy is only touched under this lock, so no reader copies freed memory.
    CritSectionLock m_passwordLock;
    // The clear password with its terminator (m_passwordBytes), while remembered.
    char* m_password = nullptr;
    size_t m_passwordBytes = 0;
};

// The storage-card folder as the data set finds it; empty without one.
CWideString Config_GetStorageCardDir(bool withSeparator);
// True during the whole first run after installation or after the user settings were reset.
bool Config_IsOutOfBoxFirstRun();
// The login name (when a name buffer is given) and the password; the result of GetLoginPassword.
int32_t Config_GetLogin(char* name, size_t nameSize, char* password, size_t passwordSize);
// With clear, empties both stored values and forgets the password (0). Otherwise stores a non-empty
// name and a non-empty password; the result of storing the password, or 0 when none was given.
int32_t Config_SetLogin(const CWideString& name, const CWideString& password, bool clear);
