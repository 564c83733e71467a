// The content-update client: keeps the device's content packs up to date from the store service and
// downloads the map sets and voices the user picks. Three store calls (the content version list, the
// download location of one content pack, the versions of one map set), each a small synchronous
// SoapEndpointClient run on a content-update thread; a queue of downloads worked through by the thread
// "DownloadData" into the global save folder (LRGlobalSaveDir) with one resumable HTTP job.
//
// A download of a URL naming the file F leaves, while it runs or after it was cut, F.part (the bytes so
// far) and F.etag (the entity tag, then the URL, each line ended by CR LF); the job renames F.part to F
// when it is whole. After a restart HasResumableDownloads pairs the leftovers, ResumeDownloads queues
// them again, DiscardPartialDownloads deletes them. Nothing downloaded is run; packs are only unpacked
// later, from the save folder.
//
// The application hears of outcomes as application events (event 1 of the bus, kind-7 payloads): 91
// the last file of a run is complete, 92 a download failed (0: no data connection), 93 cancelled; 87
// every waiting pack was unpacked, 88 one failed, 89 unpacking was cancelled (each with the OR of the
// type bits of the packs unpacked); 94 the update check found that many items with an update (-1: it
// could not compare), 85 the check failed (the store call's result).
//
// The update check ("CheckForContentUpdates") asks the store whether a newer content version list
// exists, fetches and unpacks it when one is offered, compares it with the installed content and asks
// the store where the pack of every newer item lies; the screens then queue the marked items
// (GetUpdatableContent, QueueContentUpdates) and unpack them ("UnpackData") into RootDir, voices into
// the storage card's product folder.
//
// Threads: the screens call on the UI thread and read DownloadKind, IsUnpacking, MapSetResult and
// IsDownloading without a lock (atomics). The one content-update thread at a time lives in the thread
// slot. The request queue has its own lock; the thread copies a request's texts under it.
//
// For the voice screens: CopyPendingVoice(voice) records the voice being fetched, then QueueDownload of
// the support file and the voice pack and StartDownloadThread(progress, kDownloadVoiceWithSupport) (or
// the pack alone and kDownloadVoiceOnly); the run ends with event 91 or 92/93; ResetDownloadState after.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/AppHub.h"
#include "config/ContentItem.h"
#include "dqorutil/BlockingQueue.h"
#include "dqorutil/CLock.h"
#include "dqorutil/CQorHttp.h"
#include "dqorutil/CThread.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/ProgressHandle.h"
#include "platform/kernel/WaitObjects.h"
#include "qorapp/WebServiceClient.h"
#include "qorwebservices/StoreServiceProxy.h"

// DownloadKind: what the current run fetches (and where its packs are unpacked).
constexpr int32_t kDownloadIdle = -1;
constexpr int32_t kDownloadMapSet = 0;
constexpr int32_t kDownloadVoiceWithSupport = 1;
constexpr int32_t kDownloadContentUpdates = 2;
constexpr int32_t kDownloadContentList = 3;
constexpr int32_t kDownloadVoiceOnly = 4;

// Application events of the content updates (the job's 90-93 are CQorHttp's).
constexpr uint32_t kOtaEventCheckFailed = 85;
constexpr uint32_t kOtaEventDownloadFailed = CQorHttp::kAppEventFailed;
constexpr uint32_t kOtaEventCheckFinished = 94;
constexpr uint32_t kOtaEventUnpacked = 87;

// The store's files as the download and the update check both name them: the content list's version
// file and its key, and the suffix of a downloaded pack.
constexpr char kOtaContentListVersionFile[] = "cvlversion.dat";
constexpr char kOtaDataVersionKey[] = "Data Version:";
constexpr char16_t kOtaPackSuffix[] = u".pds";
constexpr uint32_t kOtaEventUnpackFailed = 88;
constexpr uint32_t kOtaEventUnpackCancelled = 89;

// Outcomes of QueueMapSetDownload.
constexpr int32_t kMapSetResultNone = -1;
constexpr int32_t kMapSetResultNoVersion = 1;
constexpr int32_t kMapSetResultVersions = 2;

constexpr char kOtaLogCategory[] = "otadata";
constexpr char kSaveFolderKey[] = "LRGlobalSaveDir";
constexpr char kInfoFolderKey[] = "LRInfoDir";
constexpr char kDownloadThreadName[] = "DownloadData";
constexpr char kUnpackThreadName[] = "UnpackData";
constexpr char kCheckThreadName[] = "CheckForContentUpdates";
constexpr char kContentVersionListFile[] = "contentversionlist.xml";
// The content version list comes from the store: a larger document is refused unread.
constexpr uint64_t kMaxContentVersionListBytes = 16u << 20;
constexpr int32_t kNotFound = 0x7FFFFFFF;

// One queued download.
struct DownloadRequest {
    CWideString url;
    CWideString name;  // shown in the progress title
    int32_t value = 0; // the file's size in bytes for map sets, else 0
};

// The voice a voice screen is fetching.
struct PendingVoice {
    CWideString name;
    CWideString displayName;
    int32_t voiceType = 0;
    CWideString url;
};

// The store calls' common part: the store proxy, its header, the endpoint setting of WebStoreSettings.
class OTAStoreCall : public SoapEndpointClient {
public:
    OTAStoreCall();
    ~OTAStoreCall() override;

    struct soap* GetSoap() override {
        return m_proxy.Soap();
    }
    void ApplyEndpoint(int save) override;
    void SetAuthHeader() override;
    void LogError(const char* format, const char* text) override;

protected:
    StoreServiceProxy m_proxy;
    qor1__AuthHeader m_header;
};

class ContentListCall final : public OTAStoreCall {
public:
    int Invoke() override; // UpdateServerCVL
    const qor1__ContentQueryResult* Result() const { return m_response.CheckForContentListUpdateResult; }

    OwnedPtrArray<ContentItemRecord> versionList{8};

private:
    std::string m_deviceVersion;
    _qor1__CheckForContentListUpdate m_request{};
    _qor1__CheckForContentListUpdateResponse m_response{};
};

class OTAData;

class ContentFileCall final : public OTAStoreCall {
public:
    explicit ContentFileCall(OTAData& owner) : m_owner(owner) {}
    int Invoke() override; // RequestContentFile

    OwnedPtrArray<ContentItemRecord> installedList{8};
    int32_t itemIndex = -1;

private:
    OTAData& m_owner;
    std::string m_contentType;
    _qor1__GetContentFile m_request{};
    _qor1__GetContentFileResponse m_response{};
};

class MapSetInfoCall final : public OTAStoreCall {
public:
    int Invoke() override; // RequestMapSetInfo
    const qor1__DownloadableMapData* Result() const { return m_response.GetMapSetInfoResult; }

    int32_t mapSetIndex = -1;
    CWideString mapSetName;
    // The packed data version the application gives for the asked map set; 0: none.
    uint32_t packedVersion = 0;

private:
    std::string m_versionInfo;
    std::string m_account;
    _qor1__GetMapSetInfo m_request{};
    _qor1__GetMapSetInfoResponse m_response{};
};

// The hub member first: the hub deletes its members through that base.
class OTAData final : public AppHubMember {
public:
    OTAData();
    ~OTAData() override;
    OTAData(const OTAData&) = delete;
    OTAData& operator=(const OTAData&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // Whether the job's data is flowing; false before the first download.
    bool IsDownloading() const;
    int32_t DownloadKind() const { return m_downloadKind.load(std::memory_order_acquire); }
    // Whether a download thread is in the slot (running, or finished and not yet reset). UI thread.
    bool HasDownloadThread() const { return m_thread != nullptr; }
    int32_t MapSetResult() const { return m_mapSetResult.load(std::memory_order_acquire); }
    bool IsUnpacking() const { return m_unpacking.load(std::memory_order_acquire) != 0; }

    // ---- filling the queue (UI thread) ----
    int QueueContentUpdates(OwnedPtrArray<ContentItemRecord>& list, const ProgressHandle* progress);
    void QueueDownload(const CWideString& url, const CWideString& name);
    bool QueueMapSetDownload(int32_t index);
    void CopyPendingVoice(const PendingVoice& voice);
    const PendingVoice& GetPendingVoice() const { return m_pendingVoice; }

    // ---- running ----
    bool StartDownloadThread(const ProgressHandle* progress, int32_t kind);
    void DownloadQueued();
    // expectedBytes: the file's size as the catalogue gives it (a map set's), above 0 when known; a
    // download of another size is refused.
    bool DownloadFile(const CWideString& url, const CWideString& folder, const ProgressHandle* progress,
                      bool last, int32_t expectedBytes = 0);
    void ResetDownloadState();
    // Waits until the thread the last StartDownloadThread, StartUnpackThread or StartCheckThread began
    // has done its work (true), or false after timeoutMs.
    bool WaitForRun(uint32_t timeoutMs);
    platform::KernelEvent& RunEndedEvent() { return m_runEnded; }

    // ---- resumption ----
    static bool HasResumableDownloads();
    void ResumeDownloads(const ProgressHandle* progress);
    static void DiscardPartialDownloads();

    static bool IsPackDownloaded(const CWideString& url);

    // ---- unpacking ----
    bool StartUnpackThread(const ProgressHandle* progress, int32_t kind);
    // Unpacks every pack of the save folder into the folder of the download kind; the number unpacked.
    int32_t UnpackDownloadedPacks();
    // Deletes the waiting packs that are not newer than what is installed; whether any pack remains.
    bool HasNewerPacks();
    bool IsPackNewer(const CWideString& packName);
    // After a voice download: the program's data root moves to the storage card's product folder and
    // the pending voice is selected.
    void InstallDownloadedVoice();
    // Where packs of the download kind go: RootDir, or for voices the storage card's product folder.
    CWideString UnpackFolder() const;

    // ---- the update check ----
    // Starts the check on its thread in the thread slot (the one there is stopped and waited for).
    bool StartCheckThread();
    // The check itself (the thread's work); 0.
    int CheckForContentUpdates();
    void MarkUpdatableContent();
    bool LoadContentVersionList();
    // Append the installed records (collected first when there are none), or those with an update,
    // copies when the list owns its elements.
    void GetInstalledContent(OwnedPtrArray<ContentItemRecord>& out);
    void GetUpdatableContent(OwnedPtrArray<ContentItemRecord>& out);

    ContentListCall& ContentList() { return m_contentList; }
    ContentFileCall& ContentFile() { return m_contentFile; }
    MapSetInfoCall& MapSetInfo() { return m_mapSetInfo; }
    BlockingQueue<DownloadRequest>& Queue() { return m_queue; }
    ProgressHandle& Progress() { return m_progress; }
    CQorHttp* CurrentJob() const { return m_job.load(std::memory_order_acquire); }

private:
    void Append(const CWideString& url, const CWideString& name, int32_t value);
    void StopThread();
    // Starts fn on a thread of that name in the slot (which the caller emptied); false when none started.
    bool StartWorker(const char* name, CThread::ThreadFn fn);

    CritSectionLock m_lock;
    PendingVoice m_pendingVoice;
    CThread* m_thread = nullptr;
    ContentListCall m_contentList;
    ContentFileCall m_contentFile{*this};
    MapSetInfoCall m_mapSetInfo;
    std::atomic<uint8_t> m_unpacking{0};
    BlockingQueue<DownloadRequest> m_queue;
    ProgressHandle m_progress;
    std::atomic<int32_t> m_downloadKind{kDownloadIdle};
    std::atomic<CQorHttp*> m_job{nullptr};
    std::atomic<int32_t> m_mapSetResult{kMapSetResultNone};
    platform::KernelEvent m_runEnded{true, true};
};

// "<vendor>.<id>.<bits 8-23>.<low byte, two digits>"; the vendor "error" for a vendor nibble of 0 or
// above 9.
CWideString FormatDataVersion(uint32_t packedVersion, int32_t mapSetId);
// The first record of the same type and name (case and accents ignored); kNotFound when there is none.
int32_t FindContentItem(const OwnedPtrArray<ContentItemRecord>& list, const ContentItemRecord& record);
// The file a URL names: its last path segment before any "?". Empty when that segment is empty, "."
// or "..", which name no file.
CWideString DownloadFileName(const CWideString& url);

// The URL an entity-tag file names: its second line (CR LF or LF ended, at most 511 characters), else
// its first; empty for an empty file.
CWideString EtagFileUrl(const uint8_t* bytes, size_t size);

// The items of a content version list document (the first "ContentItem" element and its following
// siblings, those without a ContentName skipped) appended to out; false when the document does not
// parse, holds no "ContentItem", or has more than 16384 elements or 16 levels.
bool ParseContentVersionList(const char* bytes, size_t size, OwnedPtrArray<ContentItemRecord>& out);
// The storage card's product folder ("\<card>\trovela\"); "\trovela\" below the device root without
// a card.
CWideString StorageCardProductFolder();

// The hub makes the client on first use from now on (AppHub::GetOTAData).
void RegisterOTAData();
OTAData* GetOTAData();
