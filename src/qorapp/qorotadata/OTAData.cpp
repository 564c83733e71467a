#include "qorapp/qorotadata/OTAData.h"

#include <cstdio>
#include <string>

#include "app/CHC/CHC.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "data/ContentName.h"
#include "data/MapSetCatalogue.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"
#include "dqorutil/FileFunctions.h"
#include "language/ArgumentSubstitution.h"
#include "qorwebservices/QorServiceCredentials.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"

namespace {

constexpr char kStoreSection[] = "WebStoreSettings";
constexpr char kClientInfoSection[] = "ClientInfo";
constexpr char kLoginNameKey[] = "LoginName";
constexpr char16_t kPartSuffix[] = u".part";
constexpr char16_t kEtagSuffix[] = u".etag";
constexpr char16_t kTitleKey[] = u"ota_downloadprogresstext";
constexpr char16_t kTitleSection[] = u"text";
// Bytes of a version text read from a version file, terminator included.
constexpr int32_t kVersionTextBytes = 128;
// Characters of one line of an entity-tag file.
constexpr uint32_t kEtagLineChars = 511;
// Bytes of one formatted text (a log line, a data version).
constexpr size_t kTextBytes = 512;
constexpr size_t kDataVersionBytes = 256;
// Bytes of a UTF-8 text converted from at most 511 UTF-16 characters.
constexpr size_t kNarrowTextBytes = 2048;
constexpr uint32_t kLocalListGrowBy = 8;

std::string Utf8(const CWideString& text) {
    std::string out(kNarrowTextBytes, '\0');
    WideToNarrow(text.GetBuffer(), int32_t(text.GetLength()), out.data(), int32_t(out.size()));
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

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

bool EndsWith(const CWideString& text, const char16_t* suffix) {
    const uint32_t n = uint32_t(std::char_traits<char16_t>::length(suffix));
    return text.GetLength() >= n && text.Mid(int32_t(text.GetLength() - n)).EqualsText(suffix);
}

// The name without its last extension.
CWideString WithoutExtension(const CWideString& name) {
    const int32_t dot = name.ReverseFind(u".");
    return dot < 0 ? name : name.Mid(0, dot);
}

void ListFiles(const CWideString& folder, const char16_t* suffix, OwnedPtrArray<CWideString>& names,
               int selection) {
    CWideString end, none;
    end.Assign(suffix);
    File_FindFiles(folder, end, none, names, nullptr, selection, nullptr);
}

void Delete(const CWideString& path) {
    if (CFileSystem* files = GetFileSystem()) files->DeleteFile(path.GetBuffer());
}

void PostAppEvent(uint32_t code, uint32_t param) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    AppEventPayload payload(code, param, 0, 0);
    bus->Send(kEventToApplication, &payload);
}

constexpr char kLogSource[] = "qorotadata";
constexpr int32_t kLogLineCheckFailed = 912;
constexpr int32_t kLogLineNoJob = 714;
constexpr int32_t kLogLineFault = 1299;

void LogOta(const char* text, int32_t line) {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr) return;
    const int32_t category = log->GetCategory(kOtaLogCategory);
    log->Log(category, kWebLogLevelError, kLogSource, line, text);
    log->ReleaseCategory(category);
}

uint32_t DownloadThreadEntry(void* arg) {
    auto* client = static_cast<OTAData*>(arg);
    client->DownloadQueued();
    client->RunEndedEvent().Set();
    return 0;
}

CWideString ReadEtagUrl(const CWideString& path) {
    CWideString url;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    CFileSystem* files = GetFileSystem();
    if (files == nullptr || files->ReadWholeFile(path.GetBuffer(), &bytes, &size) != CFileSystem::kFileRead)
        return url;
    url = EtagFileUrl(bytes, size);
    ProgramFree(bytes);
    return url;
}

AppHubMember* MakeOTAData(AppHub*) {
    return HeapNew<OTAData>();
}

} // namespace

// ---- the store calls ----

OTAStoreCall::OTAStoreCall() {
    m_proxy.Init(SOAP_IO_DEFAULT, SOAP_IO_DEFAULT);
    m_header.soap_default(m_proxy.Soap());
    InitSoap();
    LoadEndpoint(kStoreSection);
}

OTAStoreCall::~OTAStoreCall() {
    m_proxy.Destroy();
}

void OTAStoreCall::ApplyEndpoint(int save) {
    m_proxy.endpoint = EndpointForProxy();
    ReparseUrl();
    if (save == 1) SaveEndpoint(kStoreSection);
}

void OTAStoreCall::SetAuthHeader() {
    LoadAccount(kStoreSection, kStoreServiceSection);
    Account().Fill(&m_header);
    m_proxy.SetHeader(&m_header, nullptr);
}

void OTAStoreCall::LogError(const char* format, const char* text) {
    char line[kTextBytes];
    std::snprintf(line, sizeof line, format, text != nullptr ? text : "");
    LogOta(line, kLogLineFault);
}

int ContentListCall::Invoke() {
    char version[kVersionTextBytes] = {};
    const CWideString info = Folder(kInfoFolderKey);
    if (DataSetInfo* set = ConfigModule::Instance().GetDataSetInfo())
        if (!set->ReadVersionFile(Utf8(info).c_str(), kOtaContentListVersionFile, kOtaDataVersionKey, version,
                                  kVersionTextBytes, false))
            version[0] = 0;
    m_deviceVersion = version;
    ApplyEndpoint(0);
    m_request.deviceVersion = const_cast<char*>(m_deviceVersion.c_str());
    const int result =
        InvokeWithFallback([&] { return m_proxy.CheckForContentListUpdate(&m_request, &m_response); });
    if (result != 0) {
        char text[kTextBytes];
        std::snprintf(text, sizeof text, "OTAData: UpdateServerCVL() Failed. SOAP Error Code: %d", result);
        LogOta(text, kLogLineCheckFailed);
    }
    return result;
}

int ContentFileCall::Invoke() {
    int result = 0;
    if (itemIndex >= 0 && uint32_t(itemIndex) < installedList.Count()) {
        ContentItemRecord* item = installedList.GetAt(uint32_t(itemIndex));
        if (item != nullptr) {
            CWideString type = item->contentType;
            type.Append(u"_");
            type.Append(item->contentName);
            m_contentType = Utf8(type);
            m_request.contentType = const_cast<char*>(m_contentType.c_str());
            m_response.GetContentFileResult = nullptr;
            SetAuthHeader();
            result = InvokeWithFallback([&] { return m_proxy.GetContentFile(&m_request, &m_response); });
            const qor1__ContentQueryResult* reply = m_response.GetContentFileResult;
            if (result == 0 && reply != nullptr && reply->DownloadURL != nullptr &&
                reply->DownloadURL[0] != 0) {
                CWideString url;
                url.AssignNarrow(reply->DownloadURL);
                if (!OTAData::IsPackDownloaded(url)) {
                    item->updateFlag = 1;
                    item->downloadUrl = url;
                }
            }
        }
    }
    itemIndex = -1;
    return result;
}

int MapSetInfoCall::Invoke() {
    int result = 0;
    if (mapSetIndex >= 0) {
        MapSetCatalogue& catalogue = Data_GetMapSets();
        catalogue.lastAsked = uint16_t(mapSetIndex);
        if (uint32_t(mapSetIndex) < catalogue.Count() &&
            !catalogue.entries[size_t(mapSetIndex)].name.empty()) {
            const MapSetEntry& entry = catalogue.entries[size_t(mapSetIndex)];
            m_request.mapSetId = int16_t(entry.id);
            mapSetName.AssignNarrow(entry.name.c_str());
            m_versionInfo =
                packedVersion != 0 ? Utf8(FormatDataVersion(packedVersion, int16_t(entry.id))) : "";
            m_account = Utf8(Config_GetStringObject(kClientInfoSection, kLoginNameKey));
            m_request.versionInfo = const_cast<char*>(m_versionInfo.c_str());
            m_request.ssoAccount = const_cast<char*>(m_account.c_str());
            m_response.GetMapSetInfoResult = nullptr;
            ApplyEndpoint(0);
            result = InvokeWithFallback([&] { return m_proxy.GetMapSetInfo(&m_request, &m_response); });
        }
    }
    mapSetIndex = -1;
    return result;
}

// ---- shared functions ----

CWideString EtagFileUrl(const uint8_t* bytes, size_t size) {
    std::string lines[2];
    size_t start = 0;
    for (int i = 0; i < 2 && start < size; ++i) {
        size_t end = start;
        while (end < size && bytes[end] != '\n')
            ++end;
        std::string line(reinterpret_cast<const char*>(bytes) + start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A zero byte ends the line as the 8-bit text reader would.
        line.resize(std::char_traits<char>::length(line.c_str()));
        if (line.size() > kEtagLineChars) line.resize(kEtagLineChars);
        lines[i] = line;
        start = end + 1;
    }
    CWideString url;
    url.AssignNarrow((lines[1].empty() ? lines[0] : lines[1]).c_str());
    return url;
}

CWideString FormatDataVersion(uint32_t packedVersion, int32_t mapSetId) {
    const uint32_t vendor = ((packedVersion >> 24) & 0xFu) - 1u;
    const char* name = DataVendorName(vendor);
    char text[kDataVersionBytes];
    std::snprintf(text, sizeof text, "%s.%d.%d.%02d", name != nullptr ? name : "error", mapSetId,
                  int((packedVersion >> 8) & 0xFFFFu), int(packedVersion & 0xFFu));
    CWideString out;
    out.AssignNarrow(text);
    return out;
}

int32_t FindContentItem(const OwnedPtrArray<ContentItemRecord>& list, const ContentItemRecord& record) {
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const ContentItemRecord* item = list.GetAt(i);
        if (item == nullptr) continue;
        if (item->contentType.Compare(record.contentType, true) == 0 &&
            item->contentName.Compare(record.contentName, true) == 0)
            return int32_t(i);
    }
    return kNotFound;
}

CWideString DownloadFileName(const CWideString& url) {
    const int32_t query = url.Find(u"?");
    const CWideString path = query < 0 ? url : url.Mid(0, query);
    const int32_t slash = path.ReverseFindOneOf(u"/\\");
    CWideString name = slash < 0 ? path : path.Mid(slash + 1);
    if (name.EqualsText(u".") || name.EqualsText(u"..")) name.Assign(u"");
    return name;
}

// ---- the client ----

OTAData::OTAData() {
    m_progress.Copy(nullptr);
}

OTAData::~OTAData() {
    // No next request, and the transfer under way ends at its next read: the job works on a copy of the
    // client's handle, which shares its progress. (The job's own handle is not touched here: the thread
    // replaces it whenever a download starts.)
    m_queue.ClearAndWake();
    m_progress.Cancel();
    StopThread();
    if (CQorHttp* job = m_job.exchange(nullptr)) HeapDelete(job);
}

bool OTAData::IsDownloading() const {
    const CQorHttp* job = CurrentJob();
    return job != nullptr && job->IsTransferring();
}

void OTAData::StopThread() {
    if (m_thread != nullptr) {
        CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
        m_thread = nullptr;
    }
}

bool OTAData::WaitForRun(uint32_t timeoutMs) {
    return platform::WaitForSingleObject(&m_runEnded, timeoutMs) == platform::kWaitObject0;
}

void OTAData::Append(const CWideString& url, const CWideString& name, int32_t value) {
    DownloadRequest request;
    request.url = url;
    request.name = name;
    request.value = value;
    CLockGuard guard(m_queue);
    if (AppendRecordCopy(m_queue, &request) != CPtrArray::kFailed) m_queue.Signal();
}

int OTAData::QueueContentUpdates(OwnedPtrArray<ContentItemRecord>& list, const ProgressHandle* progress) {
    CLockGuard guard(m_lock);
    m_queue.ClearAndWake();
    m_downloadKind.store(kDownloadContentUpdates, std::memory_order_release);
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (const ContentItemRecord* item = list.GetAt(i)) Append(item->downloadUrl, item->contentName, 0);
    StartDownloadThread(progress, kDownloadContentUpdates);
    return 1;
}

void OTAData::QueueDownload(const CWideString& url, const CWideString& name) {
    Append(url, name, 0);
}

void OTAData::CopyPendingVoice(const PendingVoice& voice) {
    m_pendingVoice = voice;
}

bool OTAData::QueueMapSetDownload(int32_t index) {
    m_queue.ClearAndWake();
    m_mapSetInfo.mapSetIndex = index;
    if (m_mapSetInfo.Call() != 0) return false;
    const qor1__DownloadableMapData* reply = m_mapSetInfo.Result();
    const int versions = reply != nullptr && reply->Versions != nullptr ? reply->__sizeVersions : 0;
    if (versions <= 0) {
        m_mapSetResult.store(kMapSetResultNoVersion, std::memory_order_release);
        return false;
    }
    for (int i = 0; i < versions; ++i) {
        const qor1__DownloadableMapDataVersion* version = reply->Versions[i];
        if (version == nullptr || version->URL == nullptr || version->URL[0] == 0) continue;
        CWideString url;
        url.AssignNarrow(version->URL);
        Append(url, m_mapSetInfo.mapSetName, version->FileSize);
        break;
    }
    m_mapSetResult.store(kMapSetResultVersions, std::memory_order_release);
    return true;
}

bool OTAData::StartDownloadThread(const ProgressHandle* progress, int32_t kind) {
    int32_t connection = 0;
    if (CHC* chc = CHC_GetModule()) {
        CLockGuard guard(chc->Lock());
        connection = CHC_EstablishConnection(kConnectionManagerName, 1);
        if (connection != 0) chc->SetState(CHC::kStateFailed, connection);
    }
    if (connection != 0) {
        PostAppEvent(kOtaEventDownloadFailed, 0);
        return false;
    }
    if (DownloadKind() == kind) {
        if (m_thread != nullptr) return true;
    } else {
        StopThread();
    }
    m_downloadKind.store(kind, std::memory_order_release);
    if (progress != nullptr) {
        ProgressHandle copy(*progress);
        copy.SetPosition(0);
        m_progress = copy;
    }
    return StartWorker(kDownloadThreadName, &DownloadThreadEntry);
}

bool OTAData::StartWorker(const char* name, CThread::ThreadFn fn) {
    m_runEnded.Reset();
    m_thread = StartThread(name, fn, this, CThread::kPriorityNormal, CThread::kDefaultStackBytes);
    if (m_thread != nullptr && m_thread->Handle() == nullptr) {
        CThread::StopAndRelease(m_thread, false, false, 0);
        m_thread = nullptr;
    }
    if (m_thread == nullptr) m_runEnded.Set();
    return m_thread != nullptr;
}

void OTAData::DownloadQueued() {
    const CWideString folder = Folder(kSaveFolderKey);
    CWideString section, key;
    section.Assign(kTitleSection);
    key.Assign(kTitleKey);
    // The title is a screen's text: without a screen's UI configuration up (a tool) it is not looked
    // for, since looking would load that configuration and report it missing.
    const CWideString title = UICfgMgr::Current() != nullptr ? GetGuiDataString(section, key) : CWideString();
    {
        CLockGuard guard(m_queue);
        if (m_queue.Count() == 0) return;
    }
    bool last = false;
    for (uint32_t i = 0;; ++i) {
        if (m_progress.IsCancelled()) break;
        CWideString url, name;
        int32_t size = 0;
        bool have = false;
        {
            CLockGuard guard(m_queue);
            const uint32_t n = m_queue.Count();
            if (i + 1 == n) last = true;
            if (i < n) {
                if (const DownloadRequest* request = m_queue.GetAt(i)) {
                    url = request->url;
                    name = request->name;
                    size = request->value;
                    have = true;
                }
            }
        }
        if (have) {
            WrapTranslationKey(name);
            const CWideString text = FormatWithArgs(title, name);
            m_progress.SetTitle(text.GetBuffer());
            DownloadFile(url, folder, &m_progress, last, size);
        }
        CLockGuard guard(m_queue);
        if (i + 1 >= m_queue.Count()) break;
    }
}

bool OTAData::DownloadFile(const CWideString& url, const CWideString& folder, const ProgressHandle* progress,
                           bool last, int32_t expectedBytes) {
    const CWideString name = DownloadFileName(url);
    if (name.IsEmpty()) {
        // No file to write: fails as the job's own failures do, before any request (and before a job
        // exists that would never end an attempt).
        PostAppEvent(kOtaEventDownloadFailed, uint32_t(CQorHttp::kResultFailed));
        return false;
    }
    CQorHttp* job = CurrentJob();
    if (job == nullptr) {
        job = CQorHttp::CreateWinInet();
        if (job == nullptr) {
            LogOta("OTAData: Could not create CQorHttp object.", kLogLineNoJob);
            return false;
        }
        m_job.store(job, std::memory_order_release);
    }
    job->SetNotifyApp(last);
    const int64_t expected = expectedBytes > 0 ? expectedBytes : CQorHttp::kSizeUnknown;
    return job->Download(url, Join(folder, name), progress, expected) == CQorHttp::kResultSuccess;
}

void OTAData::ResetDownloadState() {
    m_downloadKind.store(kDownloadIdle, std::memory_order_release);
    m_queue.ClearAndWake();
    StopThread();
}

bool OTAData::IsPackDownloaded(const CWideString& url) {
    const CWideString name = DownloadFileName(url);
    if (name.IsEmpty()) return false;
    OwnedPtrArray<CWideString> names{kLocalListGrowBy};
    ListFiles(Folder(kSaveFolderKey), kOtaPackSuffix, names, kFindFiles);
    for (uint32_t i = 0; i < names.Count(); ++i)
        if (const CWideString* file = names.GetAt(i); file != nullptr && file->Equals(name)) return true;
    return false;
}

bool OTAData::HasResumableDownloads() {
    const CWideString folder = Folder(kSaveFolderKey);
    OwnedPtrArray<CWideString> parts{kLocalListGrowBy}, tags{kLocalListGrowBy};
    ListFiles(folder, kPartSuffix, parts, kFindFiles);
    ListFiles(folder, kEtagSuffix, tags, kFindFiles);
    bool paired = false;
    for (uint32_t p = 0; p < parts.Count(); ++p) {
        const CWideString* part = parts.GetAt(p);
        if (part == nullptr) continue;
        const CWideString stem = WithoutExtension(*part);
        bool found = false;
        for (uint32_t e = 0; e < tags.Count(); ++e) {
            const CWideString* tag = tags.GetAt(e);
            if (tag != nullptr && WithoutExtension(*tag).Equals(stem)) {
                tags.RemoveAt(e);
                found = paired = true;
                break;
            }
        }
        if (!found) Delete(Join(folder, *part));
    }
    for (uint32_t e = 0; e < tags.Count(); ++e)
        if (const CWideString* tag = tags.GetAt(e)) Delete(Join(folder, *tag));
    return paired;
}

void OTAData::ResumeDownloads(const ProgressHandle* progress) {
    struct Entry {
        CWideString url, name;
        int32_t value = 0;
        int32_t kind = kDownloadContentUpdates;
    };
    m_queue.ClearAndWake();
    OwnedPtrArray<CWideString> tags{kLocalListGrowBy};
    ListFiles(Folder(kSaveFolderKey), kEtagSuffix, tags, kFindFilesWithPath);
    OwnedPtrArray<Entry> entries{kLocalListGrowBy};
    for (uint32_t i = 0; i < tags.Count(); ++i) {
        const CWideString* path = tags.GetAt(i);
        if (path == nullptr) continue;
        Entry entry;
        entry.url = ReadEtagUrl(*path);
        CWideString type, version;
        uint32_t bits = 0;
        ContentName::Parse(*path, type, entry.name, version, bits);
        if (bits & ContentType::kMap) {
            entry.kind = kDownloadMapSet;
            CWideString display;
            ContentName::MapVersion(display, entry.name);
            entry.name = display;
        } else if (bits & ContentType::kVoice) {
            entry.kind = kDownloadVoiceOnly;
        }
        if (!entry.url.IsEmpty()) AppendRecordCopy(entries, &entry);
    }
    if (entries.Count() == 0) return;
    int32_t kind = entries.GetAt(0)->kind;
    for (uint32_t i = 1; i < entries.Count(); ++i)
        if (entries.GetAt(i)->kind < kind) kind = entries.GetAt(i)->kind;
    for (uint32_t i = 0; i < entries.Count(); ++i)
        if (const Entry* entry = entries.GetAt(i); entry->kind == kind) Append(entry->url, entry->name, 0);
    bool queued = false;
    {
        CLockGuard guard(m_queue);
        queued = m_queue.Count() != 0;
    }
    if (queued) StartDownloadThread(progress, kind);
}

void OTAData::DiscardPartialDownloads() {
    const CWideString folder = Folder(kSaveFolderKey);
    OwnedPtrArray<CWideString> files{kLocalListGrowBy};
    ListFiles(folder, kEtagSuffix, files, kFindFilesWithPath);
    ListFiles(folder, kPartSuffix, files, kFindFilesWithPath);
    for (uint32_t i = 0; i < files.Count(); ++i)
        if (const CWideString* file = files.GetAt(i)) Delete(*file);
}

void RegisterOTAData() {
    AppHub::RegisterMaker(HubRow::kOTAData, &MakeOTAData);
}

OTAData* GetOTAData() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? dynamic_cast<OTAData*>(hub->GetOTAData()) : nullptr;
}
