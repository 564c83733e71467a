#include "dqorutil/CQorHttpWinInet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "platform/http/HttpRequest.h"

namespace {

namespace http = platform::http;

constexpr char kAgent[] = "Trovela http getfile";
constexpr char kSchemeHttp[] = "http";
constexpr char kSchemeHttps[] = "https";
constexpr char kResumeHeaders[] = "Range: bytes=%lu-\r\nIf-Match: %s\r\n";
constexpr size_t kResumeHeaderChars = 512;
constexpr double kBytesPerKilobyte = 1024;

// The reply has cut the body short of its announced length (or the part file could not take it all).
constexpr int32_t kStatusIncomplete = -2;
constexpr int32_t kStatusPreconditionFailed = 412;
constexpr int32_t kFirstSuccessStatus = 200;
constexpr int32_t kLastSuccessStatus = 299;

// Only a successful reply carries the file. A redirect's body is not the file, and storing it under
// the target's name would pass it off as a complete download.
bool CarriesTheFile(int32_t status) {
    return status >= kFirstSuccessStatus && status <= kLastSuccessStatus;
}

constexpr int32_t kStatusOk = 200;

int32_t ProgressValue(int64_t bytes) {
    return int32_t(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

} // namespace

CQorHttp* CQorHttp::CreateWinInet() {
    return HeapNew<CQorHttpWinInet>();
}

CQorHttpWinInet::CQorHttpWinInet() : m_available(http::IsAvailable()) {}

int CQorHttpWinInet::Run() {
    m_result = kResultSuccess;
    Attempt attempt;
    http::UrlParts parts;
    const char* url = m_url.GetNarrowText();
    if (m_available && url && http::CrackUrl(url, &parts) &&
        (parts.scheme == kSchemeHttp || parts.scheme == kSchemeHttps)) {
        http::HttpRequest request;
        uint32_t flags = parts.scheme == kSchemeHttps ? http::kFlagSecure : http::kFlagNoAutoRedirect;
        if (request.Open(url, kAgent, flags)) Exchange(request, attempt);
        request.Close();
    }
    // Data that never reached storage leaves the file incomplete however the reply ended.
    if (CloseFile() != 1) attempt.storageFailed = true;
    m_transferring.store(0, std::memory_order_release);
    ComputeResult(attempt);
    return m_result == kResultSuccess ? 1 : 0;
}

void CQorHttpWinInet::Exchange(http::HttpRequest& request, Attempt& attempt) {
    int64_t bytes = std::max<int64_t>(File_GetSize(m_file), 0);
    bool resuming = !m_etag.IsEmpty() && bytes > 0;
    if (resuming) {
        char headers[kResumeHeaderChars];
        int n = std::snprintf(headers, sizeof headers, kResumeHeaders, static_cast<unsigned long>(bytes),
                              m_etag.GetNarrowText());
        if (n < 0 || size_t(n) >= sizeof headers || !request.AddHeaders(headers)) return;
    }
    if (!request.Send()) return;

    CWideString tag;
    if (request.ETag().size() <= kMaxEntityTagBytes) tag.AssignNarrow(request.ETag().c_str());
    RecordEntityTag(tag);
    attempt.status = request.StatusCode();
    // The part file was made from another version of the file; keeping it would only bring the same
    // refusal at every later attempt, whether or not the refusal named the new tag.
    if (attempt.status == kStatusPreconditionFailed) ForgetEntityTag();

    bool lengthKnown = request.ContentLength() != http::HttpRequest::kNoLength;
    int64_t length = lengthKnown ? request.ContentLength() : 0;
    int64_t total = length + bytes;
    double kilobytes =
        double(length / int64_t(kBytesPerKilobyte)) + double(total / int64_t(kBytesPerKilobyte));
    if (!HasStorageFor(kilobytes)) {
        attempt.storageFailed = true;
        return;
    }
    if (CarriesTheFile(attempt.status)) Transfer(request, bytes, length, lengthKnown, resuming, attempt);
}

void CQorHttpWinInet::Transfer(http::HttpRequest& request, int64_t bytes, int64_t length, bool lengthKnown,
                               bool resuming, Attempt& attempt) {
    uint8_t buffer[kReadChunkBytes];
    int32_t n = request.Read(buffer, kReadChunkBytes);
    if (n > 0 && resuming && attempt.status == kStatusOk) {
        // The server sent the whole file instead of the rest: it goes in from the start.
        if (!RestartPartFile()) {
            attempt.storageFailed = true;
            return;
        }
        bytes = 0;
    }
    int64_t total = length + bytes;
    // A cancel that came before the first data would be undone by setting the range.
    if (n > 0 && !m_progress.IsCancelled()) {
        if (total > 0) m_progress.SetRange(ProgressValue(total));
        if (bytes > 0) {
            m_progress.SetPosition(ProgressValue(bytes));
            File_Seek(m_file, bytes, kSeekStart);
        }
        PostAppEvent(kAppEventDataArrived, 0);
        m_transferring.store(1, std::memory_order_release);
        CWideString detail;
        while (n > 0 && m_progress.WaitIfPaused()) {
            if (File_Write(m_file, buffer, uint32_t(n)) != uint32_t(n)) {
                attempt.storageFailed = true;
                break;
            }
            m_progress.Advance(n);
            m_progress.UpdateEstimate();
            SpeedText(detail);
            m_progress.SetDetail(detail.GetBuffer());
            bytes += n;
            n = request.Read(buffer, kReadChunkBytes);
        }
    }
    if (n < 0) attempt.readFailed = true;
    // A reply without a length is complete when its body ended cleanly.
    bool complete = !attempt.storageFailed && (lengthKnown ? bytes == total : n == 0);
    if (complete) {
        if (CFileSystem* fs = File_GetFileSystem()) fs->DeleteFile(m_etagPath.GetBuffer());
    } else {
        attempt.status = kStatusIncomplete;
    }
}

void CQorHttpWinInet::ComputeResult(const Attempt& attempt) {
    if (m_progress.IsCancelled()) {
        m_result = kResultCancelled;
        return;
    }
    if (CarriesTheFile(attempt.status) && !attempt.readFailed && !attempt.storageFailed) {
        m_result = kResultSuccess;
        return;
    }
    m_result = kResultFailed;
    if (attempt.storageFailed)
        m_result = kResultNoStorage;
    else if (attempt.status == kStatusPreconditionFailed)
        m_result = kResultChanged;
    else if (attempt.status == kStatusIncomplete)
        m_result = kResultShort;
}

int32_t CQorHttpWinInet::FetchToMemory(const CWideString& url, uint8_t* buffer, uint32_t size, int) {
    http::UrlParts parts;
    const char* text = url.GetNarrowText();
    if (!m_available || text == nullptr || !http::CrackUrl(text, &parts) || parts.scheme != kSchemeHttp)
        return -1;
    http::HttpRequest request;
    if (!request.Open(text, kAgent, http::kFlagNoAutoRedirect) || !request.Send()) return -1;
    if (!CarriesTheFile(request.StatusCode())) return 0;
    uint32_t got = 0;
    while (buffer != nullptr && got < size) {
        int32_t n = request.Read(buffer + got, std::min(kReadChunkBytes, size - got));
        if (n < 0) return -1;
        if (n == 0) break;
        got += uint32_t(n);
    }
    return int32_t(got);
}
