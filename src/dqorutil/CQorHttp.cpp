#include "dqorutil/CQorHttp.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/TimeHelpers.h"

namespace {

constexpr char16_t kPartSuffix[] = u".part";
constexpr char16_t kEtagSuffix[] = u".etag";
constexpr char kLineEnd[] = "\r\n";
constexpr uint32_t kLineEndBytes = 2;
constexpr uint32_t kTagLineBuffer = CQorHttp::kMaxEntityTagBytes + 1;
// The address line is read only to get past it; a longer one leaves the size line unread, and the
// part file is then given up.
constexpr uint32_t kAddressLineBuffer = 4096;
constexpr int kMaxSizeDigits = 18;

constexpr uint32_t kEventTextForKey = 11;
constexpr char16_t kSpeedTextKey[] = u"ota_filedownloadcurrspeed";
constexpr char16_t kSpeedTextInput[] = u"text";
constexpr char16_t kSpeedPlaceholder[] = u"##";
constexpr int32_t kSpeedDecimals = 2;
constexpr double kMinShownBytesPerSecond = 0.1;

constexpr char16_t kPathSeparators[] = u"/\\";

int DefaultStorageCheck(double kilobytes, const char16_t* folder) {
    return DQorUtil::Instance().HasFreeStorage(kilobytes, folder);
}

std::atomic<CQorHttp::StorageCheck> g_storageCheck{nullptr};

CWideString WithSuffix(const CWideString& path, const char16_t* suffix) {
    CWideString out = path;
    out.Append(suffix);
    return out;
}

// The tag goes into a request header, so a tag read back from storage that could end the header line
// or start another is not used.
bool IsUsableTag(const char* tag) {
    if (tag == nullptr || *tag == 0) return false;
    for (const char* c = tag; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
    return true;
}

// The size line of a tag file: digits alone; kSizeUnknown for anything else.
int64_t ParseSizeLine(const char* line) {
    if (line == nullptr || *line == 0) return CQorHttp::kSizeUnknown;
    int64_t n = 0;
    int digits = 0;
    for (const char* c = line; *c && *c != '\r' && *c != '\n'; ++c) {
        if (*c < '0' || *c > '9' || ++digits > kMaxSizeDigits) return CQorHttp::kSizeUnknown;
        n = n * 10 + (*c - '0');
    }
    return digits > 0 ? n : CQorHttp::kSizeUnknown;
}

bool WriteText(CFileStream* stream, const char* text, uint32_t bytes) {
    return File_Write(stream, text, bytes) == bytes;
}

void DeleteFileAt(const CWideString& path) {
    if (CFileSystem* fs = File_GetFileSystem()) fs->DeleteFile(path.GetBuffer());
}

} // namespace

void CQorHttp::SetStorageCheck(StorageCheck check) {
    g_storageCheck.store(check, std::memory_order_release);
}

CQorHttp::CQorHttp() {
    m_progress.Copy(nullptr);
}

CQorHttp::~CQorHttp() {
    if (IsTransferring()) m_progress.Cancel();
    CloseFile();
}

int32_t CQorHttp::Download(const CWideString& url, const CWideString& target, const ProgressHandle* progress,
                           int64_t expectedBytes) {
    // Every attempt ends with the done event, also one that needs no transfer: an owner waiting for
    // the end of the first attempt must not wait for ever.
    if (url.IsEmpty() || target.IsEmpty()) {
        m_doneEvent.Set();
        return m_result;
    }
    CloseFile();
    if (FileExistsWide(target)) {
        m_result = kResultSuccess;
        if (m_notifyApp) PostAppEvent(kAppEventSucceeded, 0);
        m_doneEvent.Set();
        return kResultSuccess;
    }

    m_partPath = WithSuffix(target, kPartSuffix);
    m_etagPath = WithSuffix(target, kEtagSuffix);
    bool resuming = DecideResumption();
    m_file = File_Open(m_partPath, resuming ? kOpenUpdate : kOpenWrite, kKindBinary);
    if (m_file == nullptr) {
        m_doneEvent.Set();
        return m_result;
    }

    m_url = url;
    m_target = target;
    m_expectedBytes = expectedBytes > 0 ? expectedBytes : kSizeUnknown;
    m_progress.Copy(progress);
    Finish(Run());
    return m_result;
}

// Only a part file whose tag and size were kept can be continued. A part file without them (or with
// a tag that cannot be used) is given up: continuing it blind could join two versions of the file, and
// without the size an answer's range could not be checked against the file the part came from.
bool CQorHttp::DecideResumption() {
    ForgetEntityTag();
    m_partTotal = kSizeUnknown;
    if (!FileExistsWide(m_partPath)) return false;
    CFileStream* tagFile = FileExistsWide(m_etagPath) ? File_Open(m_etagPath, kOpenRead, kKindText) : nullptr;
    if (tagFile != nullptr) {
        char line[kTagLineBuffer];
        const char* tag = File_ReadLine(tagFile, line, kTagLineBuffer);
        const bool usable = IsUsableTag(tag);
        if (usable) m_etag.AssignNarrow(tag);
        char address[kAddressLineBuffer];
        int64_t total = kSizeUnknown;
        if (usable && File_ReadLine(tagFile, address, kAddressLineBuffer) != nullptr)
            total = ParseSizeLine(File_ReadLine(tagFile, address, kAddressLineBuffer));
        File_Close(tagFile);
        DeleteFileAt(m_etagPath);
        if (usable && total != kSizeUnknown) {
            m_partTotal = total;
            return true;
        }
        ForgetEntityTag();
    }
    DeleteFileAt(m_partPath);
    DeleteFileAt(m_etagPath);
    return false;
}

void CQorHttp::RecordEntityTag(const CWideString& tag, int64_t total) {
    if (tag.IsEmpty()) return;
    if (!m_etag.IsEmpty() && !m_etag.Equals(tag)) {
        ForgetEntityTag();
        return;
    }
    m_etag = tag;
    m_partTotal = total;
    CFileStream* tagFile = File_Open(m_etagPath, kOpenWrite, kKindBinary);
    if (tagFile == nullptr) return;
    const char* tagText = m_etag.GetNarrowText();
    const char* urlText = m_url.GetNarrowText();
    char sizeText[kMaxSizeDigits + 2] = {};
    if (total >= 0) std::snprintf(sizeText, sizeof sizeText, "%lld", static_cast<long long>(total));
    bool written = tagText && urlText && WriteText(tagFile, tagText, uint32_t(std::strlen(tagText))) &&
                   WriteText(tagFile, kLineEnd, kLineEndBytes) &&
                   WriteText(tagFile, urlText, uint32_t(std::strlen(urlText))) &&
                   WriteText(tagFile, kLineEnd, kLineEndBytes) &&
                   WriteText(tagFile, sizeText, uint32_t(std::strlen(sizeText))) &&
                   WriteText(tagFile, kLineEnd, kLineEndBytes);
    // A tag file that did not reach storage whole would make the next attempt resume on a wrong tag.
    if (File_Close(tagFile) != 1 || !written) DeleteFileAt(m_etagPath);
}

void CQorHttp::SpeedText(CWideString& out) {
    out.Assign(u"");
    CProgress* progress = m_progress.GetProgress();
    if (progress == nullptr) return;
    int64_t measureStart;
    int32_t measureBase, position;
    {
        CLockGuard guard(*progress->Owner());
        measureStart = progress->MeasureStart();
        measureBase = progress->MeasureBase();
        position = progress->Position();
    }
    // The clock the measurement was started on.
    int64_t seconds = (CProgressRegistry::Now() - measureStart) / kFileTimeTicksPerSecond;
    if (seconds <= 0 || seconds > std::numeric_limits<int32_t>::max()) seconds = 0;
    if (position == measureBase || seconds == 0) return;
    double speed = double(int64_t(position) - measureBase) / double(seconds);
    if (speed <= kMinShownBytesPerSecond) return;

    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    CWideString input;
    input.Assign(kSpeedTextInput);
    TextKeyPayload payload(input, kSpeedTextKey);
    bus->Send(kEventTextForKey, &payload);
    out = payload.output;
    out.Replace(kSpeedPlaceholder, CWideString::FromDouble(speed, kSpeedDecimals).GetBuffer());
}

bool CQorHttp::HasStorageFor(double kilobytes) {
    int32_t cut = m_partPath.ReverseFindOneOf(kPathSeparators);
    CWideString folder = cut >= 0 ? m_partPath.Mid(0, cut) : CWideString();
    StorageCheck check = g_storageCheck.load(std::memory_order_acquire);
    if (check == nullptr) check = &DefaultStorageCheck;
    return check(kilobytes, folder.GetBuffer()) != 0;
}

void CQorHttp::PostAppEvent(uint32_t code, uint32_t param) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    AppEventPayload payload(code, param, 0, 0);
    bus->Send(kEventToApplication, &payload);
}

bool CQorHttp::RestartPartFile() {
    CloseFile();
    m_file = File_Open(m_partPath, kOpenWrite, kKindBinary);
    return m_file != nullptr;
}

bool CQorHttp::StartOver() {
    ForgetEntityTag();
    m_partTotal = kSizeUnknown;
    DeleteFileAt(m_etagPath);
    if (!m_progress.IsCancelled()) m_progress.SetPosition(0);
    return RestartPartFile();
}

int CQorHttp::CloseFile() {
    if (m_file == nullptr) return 1;
    File_Flush(m_file);
    int closed = File_Close(m_file);
    m_file = nullptr;
    return closed;
}

void CQorHttp::Finish(int ran) {
    if (m_progress.IsCancelled()) {
        m_result = kResultCancelled;
        CleanUpPartFile();
        PostAppEvent(kAppEventCancelled, 0);
    } else if (ran) {
        CFileSystem* fs = File_GetFileSystem();
        const char* part = m_partPath.GetNarrowText();
        const char* target = m_target.GetNarrowText();
        if (fs != nullptr && part && target && fs->RenameFile(part, target)) {
            if (m_notifyApp) PostAppEvent(kAppEventSucceeded, 0);
        } else {
            // Reporting success without the file in place would lose the download.
            m_result = kResultFailed;
            CleanUpPartFile();
            PostAppEvent(kAppEventFailed, uint32_t(m_result));
        }
    } else {
        CleanUpPartFile();
        PostAppEvent(kAppEventFailed, uint32_t(m_result));
    }
    m_doneEvent.Set();
}

// A part file stays only while its tag is known, for the next attempt to continue.
void CQorHttp::CleanUpPartFile() {
    if (!m_etag.IsEmpty()) return;
    DeleteFileAt(m_partPath);
    DeleteFileAt(m_etagPath);
}
