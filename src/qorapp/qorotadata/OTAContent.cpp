// The content-update client's unpacking and its update check: the packs waiting in the save folder go
// into the data folders on "UnpackData"; the check compares the store's content version list with the
// installed content on "CheckForContentUpdates".
#include <cstring>

#include "compress/api/PdsPack.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "data/ContentName.h"
#include "data/DataVersion.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/MarkupBounds.h"
#include "ixml.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "qorapp/qorotadata/OTAData.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/SpeechSettings.h"

namespace {

constexpr char kRootFolderKey[] = "RootDir";
constexpr char kLanguageSection[] = "Language";
constexpr char kUserSelectedKey[] = "UserSelected";
constexpr char16_t kProductFolder[] = u"trovela\\";
constexpr char16_t kInfoType[] = u"INF";
// Bytes of a version text read from a version file, terminator included.
constexpr int32_t kVersionTextBytes = 128;
constexpr uint32_t kLocalListGrowBy = 8;

constexpr char kItemElement[] = "ContentItem";
constexpr char kTypeElement[] = "ContentType";
constexpr char kNameElement[] = "ContentName";
constexpr char kVersionElement[] = "VersionNumber";
constexpr char kDescriptionElement[] = "Description";

CWideString Folder(const char* key) {
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString(key, folder, true);
    return folder;
}

CWideString Join(const CWideString& folder, const CWideString& name) {
    CWideString path = folder;
    path.Append(name);
    return path;
}

void ListPacks(const CWideString& folder, OwnedPtrArray<CWideString>& names) {
    CWideString end, none;
    end.Assign(kOtaPackSuffix);
    File_FindFiles(folder, end, none, names, nullptr, kFindFiles, nullptr);
}

void PostAppEvent(uint32_t code, uint32_t param) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    AppEventPayload payload(code, param, 0, 0);
    bus->Send(kEventToApplication, &payload);
}

uint32_t UnpackThreadEntry(void* arg) {
    auto* client = static_cast<OTAData*>(arg);
    client->UnpackDownloadedPacks();
    client->RunEndedEvent().Set();
    return 0;
}

uint32_t CheckThreadEntry(void* arg) {
    auto* client = static_cast<OTAData*>(arg);
    client->CheckForContentUpdates();
    client->RunEndedEvent().Set();
    return 0;
}

// The text of an element's first child node; empty when it has none or that node holds no text.
CWideString FirstChildText(IXML_Node* element) {
    CWideString text;
    IXML_Node* first = ixmlNode_getFirstChild(element);
    const char* value = first != nullptr ? ixmlNode_getNodeValue(first) : nullptr;
    if (value != nullptr) text.AssignNarrow(value);
    return text;
}

// A list of items nests three deep.
constexpr uint32_t kMaxListElements = 16384;
constexpr uint32_t kMaxListDepth = 16;

void RefreshInstalled(OwnedPtrArray<ContentItemRecord>& installed) {
    installed.Clear();
    CollectInstalledContent(installed);
}

} // namespace

bool ParseContentVersionList(const char* bytes, size_t size, OwnedPtrArray<ContentItemRecord>& out) {
    if (bytes == nullptr || size > kMaxContentVersionListBytes) return false;
    // The parser wants a terminated text; a zero byte inside ends the document there.
    auto* text = static_cast<char*>(AllocBlock(size + 1, nullptr, false, false));
    if (text == nullptr) return false;
    std::memcpy(text, bytes, size);
    text[size] = 0;
    IXML_Document* document = nullptr;
    const int parsed = MarkupWithinBounds(text, kMaxListElements, kMaxListDepth) ? ixmlParseBufferEx(text, &document) : IXML_FAILED;
    ProgramFree(text);
    if (parsed != IXML_SUCCESS || document == nullptr) {
        if (document != nullptr) ixmlDocument_free(document);
        return false;
    }
    IXML_NodeList* found = ixmlDocument_getElementsByTagName(document, kItemElement);
    IXML_Node* first = found != nullptr ? ixmlNodeList_item(found, 0) : nullptr;
    if (found != nullptr) ixmlNodeList_free(found);
    if (first == nullptr) {
        ixmlDocument_free(document);
        return false;
    }
    for (IXML_Node* item = first; item != nullptr; item = ixmlNode_getNextSibling(item)) {
        ContentItemRecord record;
        bool named = false;
        for (IXML_Node* child = ixmlNode_getFirstChild(item); child; child = ixmlNode_getNextSibling(child)) {
            if (ixmlNode_getNodeType(child) != eELEMENT_NODE) continue;
            const char* name = ixmlNode_getNodeName(child);
            if (name == nullptr) continue;
            if (std::strcmp(name, kTypeElement) == 0) {
                record.contentType = FirstChildText(child);
            } else if (std::strcmp(name, kNameElement) == 0) {
                record.contentName = FirstChildText(child);
                named = !record.contentName.IsEmpty();
            } else if (std::strcmp(name, kVersionElement) == 0) {
                record.versionNumber = FirstChildText(child);
            } else if (std::strcmp(name, kDescriptionElement) == 0) {
                record.description = FirstChildText(child);
            }
        }
        if (named) out.AppendCopy(&record);
    }
    ixmlDocument_free(document);
    return true;
}

CWideString StorageCardProductFolder() {
    // Below the device root like every other folder of the program, also without a card: a relative
    // name would be resolved against whatever folder a later start runs in.
    CWideString folder = Config_GetStorageCardDir(true);
    const uint32_t n = folder.GetLength();
    const char16_t last = n != 0 ? folder.GetBuffer()[n - 1] : u'\0';
    if (last != u'\\' && last != u'/') folder.Append(u"\\");
    folder.Append(kProductFolder);
    return folder;
}

// ---- unpacking ----

CWideString OTAData::UnpackFolder() const {
    const int32_t kind = DownloadKind();
    if (kind == kDownloadVoiceWithSupport || kind == kDownloadVoiceOnly) return StorageCardProductFolder();
    return Folder(kRootFolderKey);
}

bool OTAData::StartUnpackThread(const ProgressHandle* progress, int32_t kind) {
    if (progress != nullptr) m_progress = *progress;
    if (kind != kDownloadIdle) m_downloadKind.store(kind, std::memory_order_release);
    StopThread();
    return StartWorker(kUnpackThreadName, &UnpackThreadEntry);
}

int32_t OTAData::UnpackDownloadedPacks() {
    const CWideString target = UnpackFolder();
    const CWideString save = Folder(kSaveFolderKey);
    OwnedPtrArray<CWideString> names{kLocalListGrowBy};
    ListPacks(save, names);
    if (names.Count() != 0) m_unpacking.store(1, std::memory_order_release);
    uint32_t code = kOtaEventUnpackFailed;
    uint32_t typeBits = 0;
    int32_t successes = 0, failures = 0;
    for (uint32_t i = 0; i < names.Count(); ++i) {
        const CWideString* name = names.GetAt(i);
        if (name == nullptr) continue;
        if (m_progress.IsCancelled()) break;
        m_progress.SetPosition(0);
        const CWideString path = Join(save, *name);
        if (Comp_UnpackFiles(path, target, m_progress) == 1) {
            CWideString type, content, version;
            uint32_t bits = 0;
            ContentName::Parse(path, type, content, version, bits);
            typeBits |= bits;
            ++successes;
        } else {
            ++failures;
        }
    }
    m_unpacking.store(0, std::memory_order_release);
    if (m_progress.IsCancelled())
        code = kOtaEventUnpackCancelled;
    else if (failures == 0)
        code = kOtaEventUnpacked;
    PostAppEvent(code, typeBits);
    return successes;
}

bool OTAData::HasNewerPacks() {
    const CWideString save = Folder(kSaveFolderKey);
    OwnedPtrArray<CWideString> names{kLocalListGrowBy};
    ListPacks(save, names);
    bool newer = false;
    for (uint32_t i = 0; i < names.Count(); ++i) {
        const CWideString* name = names.GetAt(i);
        if (name == nullptr) continue;
        if (IsPackNewer(*name)) {
            newer = true;
        } else if (CFileSystem* files = GetFileSystem()) {
            files->DeleteFile(Join(save, *name).GetBuffer());
        }
    }
    return newer;
}

bool OTAData::IsPackNewer(const CWideString& packName) {
    OwnedPtrArray<ContentItemRecord>& installed = m_contentFile.installedList;
    RefreshInstalled(installed);
    ContentItemRecord pack;
    uint32_t bits = 0;
    ContentName::Parse(packName, pack.contentType, pack.contentName, pack.versionNumber, bits);
    const int32_t at = FindContentItem(installed, pack);
    if (at == kNotFound) return true;
    return DataVersion::Compare(pack.versionNumber, installed.GetAt(uint32_t(at))->versionNumber) > 0;
}

void OTAData::InstallDownloadedVoice() {
    const CWideString folder = StorageCardProductFolder();
    if (ConfigStore* store = GetConfigStore()) store->SetUserDirectory(kRootFolderKey, folder);
    if (DataSetInfo* info = ConfigModule::Instance().GetDataSetInfo()) info->Setup(true, false);
    SpeechSettings* speech = GetSpeechSettings();
    if (speech != nullptr) speech->SelectVoice(m_pendingVoice.name, m_pendingVoice.voiceType);
    Config_SetUserInt(kLanguageSection, kUserSelectedKey, 1);
    if (Language* language = GetLanguage()) language->SetLanguage(language->CurrentLanguageId(), true);
    if (speech != nullptr) speech->Reload();
}

// ---- the update check ----

bool OTAData::StartCheckThread() {
    StopThread();
    return StartWorker(kCheckThreadName, &CheckThreadEntry);
}

int OTAData::CheckForContentUpdates() {
    CLockGuard guard(m_lock);
    const int called = m_contentList.Call();
    // A call that failed before its request was made leaves the last result of an earlier call: the
    // failure is this call's.
    const int32_t result = called == kWebCallOk            ? 0
                           : m_contentList.lastResult != 0 ? m_contentList.lastResult
                                                           : called;
    bool refreshed = false;
    // The reply the proxy keeps is the last one received, also when this call failed before sending.
    const qor1__ContentQueryResult* reply = m_contentList.Result();
    if (reply != nullptr && reply->UpdateAvailable && reply->DownloadURL != nullptr &&
        reply->DownloadURL[0] != 0) {
        if (CQorHttp* job = CurrentJob())
            platform::WaitForSingleObject(&job->DoneEvent(), platform::kInfinite);
        m_downloadKind.store(kDownloadContentList, std::memory_order_release);
        CWideString url;
        url.AssignNarrow(reply->DownloadURL);
        if (DownloadFile(url, Folder(kSaveFolderKey), nullptr, false) && UnpackDownloadedPacks() > 0) {
            char version[kVersionTextBytes] = {};
            if (DataSetInfo* set = ConfigModule::Instance().GetDataSetInfo())
                set->ReadVersionFile(Folder(kInfoFolderKey).GetNarrowText(), kOtaContentListVersionFile,
                                     kOtaDataVersionKey, version, kVersionTextBytes, true);
            refreshed = true;
        }
    }
    if (refreshed || m_contentList.versionList.Count() == 0) LoadContentVersionList();
    if (m_contentList.versionList.Count() == 0 || result != 0) {
        PostAppEvent(kOtaEventCheckFinished, uint32_t(-1));
        PostAppEvent(kOtaEventCheckFailed, uint32_t(result));
        return 0;
    }
    RefreshInstalled(m_contentFile.installedList);
    MarkUpdatableContent();
    uint32_t marked = 0;
    for (uint32_t i = 0; i < m_contentFile.installedList.Count(); ++i)
        if (const ContentItemRecord* item = m_contentFile.installedList.GetAt(i); item && item->updateFlag)
            ++marked;
    PostAppEvent(kOtaEventCheckFinished, marked);
    return 0;
}

void OTAData::MarkUpdatableContent() {
    CLockGuard guard(m_lock);
    DataVersionInfo current;
    DataVersion::GetCurrent(current);
    // Information files are offered only for the map data of the vendor they describe.
    const bool infoFits = VendorCodeToEnum(current.parts[DataVersionInfo::kVendor]) == DataVendor::kNavteq;
    OwnedPtrArray<ContentItemRecord>& installed = m_contentFile.installedList;
    for (uint32_t i = 0; i < installed.Count(); ++i) {
        ContentItemRecord* item = installed.GetAt(i);
        if (item == nullptr) continue;
        if (item->contentType.EqualsText(kInfoType) && !infoFits) continue;
        const int32_t at = FindContentItem(m_contentList.versionList, *item);
        if (at == kNotFound) continue;
        const ContentItemRecord* offered = m_contentList.versionList.GetAt(uint32_t(at));
        item->description = offered->description;
        if (DataVersion::Compare(offered->versionNumber, item->versionNumber) > 0 && !IsDownloading()) {
            m_contentFile.itemIndex = int32_t(i);
            m_contentFile.Call();
        }
    }
}

bool OTAData::LoadContentVersionList() {
    OwnedPtrArray<ContentItemRecord>& list = m_contentList.versionList;
    list.Clear();
    CWideString name;
    name.AssignNarrow(kContentVersionListFile);
    const CWideString path = Join(Folder(kInfoFolderKey), name);
    CFileSystem* files = GetFileSystem();
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (files == nullptr || files->ReadWholeFile(path.GetBuffer(), &bytes, &size,
                                                 kMaxContentVersionListBytes) != CFileSystem::kFileRead)
        return false;
    const bool parsed = ParseContentVersionList(reinterpret_cast<const char*>(bytes), size, list);
    ProgramFree(bytes);
    return parsed;
}

void OTAData::GetInstalledContent(OwnedPtrArray<ContentItemRecord>& out) {
    OwnedPtrArray<ContentItemRecord>& installed = m_contentFile.installedList;
    if (installed.Count() == 0) CollectInstalledContent(installed);
    for (uint32_t i = 0; i < installed.Count(); ++i)
        if (ContentItemRecord* item = installed.GetAt(i)) out.AppendCopy(item);
}

void OTAData::GetUpdatableContent(OwnedPtrArray<ContentItemRecord>& out) {
    OwnedPtrArray<ContentItemRecord>& installed = m_contentFile.installedList;
    for (uint32_t i = 0; i < installed.Count(); ++i)
        if (ContentItemRecord* item = installed.GetAt(i); item != nullptr && item->updateFlag != 0)
            out.AppendCopy(item);
}
