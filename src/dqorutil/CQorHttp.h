// One file downloaded over HTTP or HTTPS into a target path. The bytes received so far are kept in
// "<target>.part" and the server's entity tag and the file's size in "<target>.etag", so an
// interrupted download continues where it stopped while the server still has the same version of the
// file (a range request guarded by If-Match). A body is written only where its answer says it belongs
// and only when that is what was asked for (HttpAnswer.h); an answer that says otherwise drops the part
// file, and the download asks once more from the start. Progress goes to a progress handle; start,
// end, failure and cancellation go to the application as application events through event 1 of the
// bus. One job object serves one download at a time and is reused for the next.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CFileStream.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "platform/kernel/WaitObjects.h"

// A job holds the utility module for its lifetime: its progress lives in the module's registry and its
// events go to the module's bus.
class CQorHttp : private UtilityModuleReference {
public:
    // Results of Download.
    static constexpr int32_t kResultSuccess = 0; // also: the target already existed
    static constexpr int32_t kResultFailed = 1; // no internet library, a bad address or status, a broken read
    static constexpr int32_t kResultNoStorage = 2; // not enough room for the file, or it could not be written
    static constexpr int32_t kResultShort = 3;     // the body ended before its announced length
    static constexpr int32_t kResultChanged = 4;   // 412: the server's file is no longer the part file's
    static constexpr int32_t kResultCancelled = 5;

    // Application events (codes of the kind-7 payload of event 1).
    static constexpr uint32_t kAppEventDataArrived = 90;
    static constexpr uint32_t kAppEventSucceeded = 91; // only when the owner asked for it
    static constexpr uint32_t kAppEventFailed = 92;    // parameter: the result
    static constexpr uint32_t kAppEventCancelled = 93;

    static constexpr uint32_t kReadChunkBytes = 8192;
    static constexpr uint32_t kMaxEntityTagBytes = 255;
    static constexpr int64_t kSizeUnknown = -1;

    // Whether the folder's volume has more than the given kilobytes free. Null restores the utility
    // module's check; tests install their own.
    using StorageCheck = int (*)(double kilobytes, const char16_t* folder);
    static void SetStorageCheck(StorageCheck check);

    // The implementation on the platform's internet library; null when it cannot be allocated.
    static CQorHttp* CreateWinInet();

    virtual ~CQorHttp();
    CQorHttp(const CQorHttp&) = delete;
    CQorHttp& operator=(const CQorHttp&) = delete;

    // One attempt on the calling thread, blocking until it has ended; the result code. The job works
    // on a copy of progress (its callback and value, sharing its progress object); without one it
    // takes an anonymous progress of its own, which Progress() still lets another thread cancel.
    // expectedBytes: the size the owner knows the file to have (a catalogue's); an answer or a finished
    // file of another size is refused.
    int32_t Download(const CWideString& url, const CWideString& target, const ProgressHandle* progress,
                     int64_t expectedBytes = kSizeUnknown);

    // 1 on success. Runs one transfer into the open part file and leaves the result.
    virtual int Run() = 0;
    // The body of an http address into the buffer: the bytes read, 0 for a status outside 200-299,
    // -1 for a failure. The flag is kept for callers of the handheld's form and has no effect here.
    virtual int32_t FetchToMemory(const CWideString& url, uint8_t* buffer, uint32_t size, int flag) = 0;

    // Read by the owner from another thread: whether data is flowing.
    bool IsTransferring() const { return m_transferring.load(std::memory_order_acquire) != 0; }
    // Whether success is announced to the application.
    void SetNotifyApp(bool on) { m_notifyApp = on ? 1 : 0; }
    int32_t Result() const { return m_result; }
    // Set at the end of every attempt; never reset.
    platform::KernelEvent& DoneEvent() { return m_doneEvent; }
    // The progress of the attempt under way or last made. Another thread may cancel through it; it is
    // replaced only when the next Download starts.
    ProgressHandle& Progress() { return m_progress; }

protected:
    CQorHttp();

    // The tag the reply named: kept and written to the ".etag" file with the file's size (when the
    // answer named it) unless it contradicts the one the part file was made with, in which case the
    // part file's tag is given up.
    void RecordEntityTag(const CWideString& tag, int64_t total);
    void ForgetEntityTag() { m_etag.Assign(u""); }
    // The part file emptied and its tag and size forgotten, for a request from the start; false when
    // the part file could not be opened again.
    bool StartOver();
    // The progress detail: the user's speed text with the bytes per second in it, or empty.
    void SpeedText(CWideString& out);
    bool HasStorageFor(double kilobytes);
    void PostAppEvent(uint32_t code, uint32_t param);
    // Closes the part file and opens it anew, empty; false when that fails.
    bool RestartPartFile();
    int CloseFile();

    CFileStream* m_file = nullptr;
    ProgressHandle m_progress;
    std::atomic<uint8_t> m_transferring{0};
    uint8_t m_notifyApp = 0;
    CWideString m_url;
    CWideString m_target;
    CWideString m_partPath;
    CWideString m_etagPath;
    CWideString m_etag;
    // The whole file's size as the answer that began the part file named it, and as the owner knows it.
    int64_t m_partTotal = kSizeUnknown;
    int64_t m_expectedBytes = kSizeUnknown;
    platform::KernelEvent m_doneEvent{true, false};
    int32_t m_result = kResultSuccess;

private:
    // Reads back the tag of an existing part file; false when the download starts afresh.
    bool DecideResumption();
    void Finish(int ran);
    void CleanUpPartFile();
};
