#include "dqorutil/CQorHttpWinInet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/HttpAnswer.h"
#include "platform/http/HttpRequest.h"

namespace {

namespace http = platform::http;

constexpr char kAgent[] = "Trovela http getfile";
constexpr char kSchemeHttp[] = "http";
constexpr char kSchemeHttps[] = "https";
constexpr char kResumeHeaders[] = "Range: bytes=%lu-\r\nIf-Match: %s\r\n";
constexpr size_t kResumeHeaderChars = 512;
constexpr double kBytesPerKilobyte = 1024;
// Asks from the start after an answer that was not what was asked for; once, so that a server that
// always lies costs two requests, not a loop.
constexpr int kStartOvers = 1;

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
    m_dataAnnounced = false;
    Attempt attempt;
    http::UrlParts parts;
    const char* url = m_url.GetNarrowText();
    if (m_available && url && http::CrackUrl(url, &parts) &&
        (parts.scheme == kSchemeHttp || parts.scheme == kSchemeHttps)) {
        uint32_t flags = parts.scheme == kSchemeHttps ? http::kFlagSecure : http::kFlagNoAutoRedirect;
        // A part file begun on a file of another size than the owner knows is not that file.
        if (m_expectedBytes != kSizeUnknown && m_partTotal != kSizeUnknown && m_partTotal != m_expectedBytes &&
            !StartOver())
            attempt.storageFailed = true;
        for (int round = 0; !attempt.storageFailed; ++round) {
            attempt = Attempt{};
            http::HttpRequest request;
            if (request.Open(url, kAgent, flags)) Exchange(request, attempt);
            request.Close();
            if (!attempt.refused || m_progress.IsCancelled() || round == kStartOvers) break;
            if (!StartOver()) attempt.storageFailed = true;
        }
        // An answer refused again: nothing of it may be continued later.
        if (attempt.refused) ForgetEntityTag();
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

    attempt.status = request.StatusCode();
    httpanswer::Head head;
    head.status = attempt.status;
    head.length = request.ContentLength() != http::HttpRequest::kNoLength ? request.ContentLength()
                                                                          : httpanswer::kUnknown;
    head.contentRange = request.ContentRange().c_str();
    httpanswer::Asked asked;
    asked.range = resuming;
    asked.partBytes = bytes;
    asked.knownTotal = m_expectedBytes != kSizeUnknown ? m_expectedBytes : (resuming ? m_partTotal : kSizeUnknown);
    const httpanswer::Plan plan = httpanswer::Judge(head, asked);
    if (plan.verdict == httpanswer::Verdict::kStartOver) {
        attempt.refused = true;
        return;
    }
    const bool take = plan.verdict == httpanswer::Verdict::kTake;

    CWideString tag;
    if (request.ETag().size() <= kMaxEntityTagBytes) tag.AssignNarrow(request.ETag().c_str());
    // The rest of another version of the file would join two versions in one.
    if (take && plan.writeFrom > 0 && !tag.IsEmpty() && !tag.Equals(m_etag)) {
        attempt.refused = true;
        return;
    }
    RecordEntityTag(tag, take ? plan.total : m_partTotal);
    // The part file was made from another version of the file; keeping it would only bring the same
    // refusal at every later attempt, whether or not the refusal named the new tag.
    if (attempt.status == kStatusPreconditionFailed) ForgetEntityTag();

    int64_t length = plan.total != kSizeUnknown ? plan.total - plan.writeFrom : std::max<int64_t>(head.length, 0);
    int64_t total = length + plan.writeFrom;
    double kilobytes =
        double(length / int64_t(kBytesPerKilobyte)) + double(total / int64_t(kBytesPerKilobyte));
    if (!HasStorageFor(kilobytes)) {
        attempt.storageFailed = true;
        return;
    }
    if (!take) return;
    // The server sent the whole file instead of the rest: it goes in from the start.
    if (plan.writeFrom == 0 && bytes > 0 && !RestartPartFile()) {
        attempt.storageFailed = true;
        return;
    }
    Transfer(request, plan.writeFrom, plan.total, attempt);
}

void CQorHttpWinInet::Transfer(http::HttpRequest& request, int64_t writeFrom, int64_t end, Attempt& attempt) {
    uint8_t buffer[kReadChunkBytes];
    int64_t bytes = writeFrom;
    int32_t n = request.Read(buffer, kReadChunkBytes);
    // A cancel that came before the first data would be undone by setting the range.
    if (n > 0 && !m_progress.IsCancelled()) {
        if (end > 0) m_progress.SetRange(ProgressValue(end));
        if (bytes > 0) {
            m_progress.SetPosition(ProgressValue(bytes));
            File_Seek(m_file, bytes, kSeekStart);
        }
        if (!m_dataAnnounced) PostAppEvent(kAppEventDataArrived, 0);
        m_dataAnnounced = true;
        m_transferring.store(1, std::memory_order_release);
        CWideString detail;
        while (n > 0 && m_progress.WaitIfPaused()) {
            // A body that runs past the end its answer named is not that file either.
            if (end != kSizeUnknown && bytes + n > end) {
                attempt.refused = true;
                return;
            }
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
    bool complete = !attempt.storageFailed && (end != kSizeUnknown ? bytes == end : n == 0);
    if (complete && m_expectedBytes != kSizeUnknown && bytes != m_expectedBytes) {
        // Whole as the answer goes, but not the file the owner knows.
        attempt.refused = true;
        return;
    }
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
    if (CarriesTheFile(attempt.status) && !attempt.readFailed && !attempt.storageFailed && !attempt.refused) {
        m_result = kResultSuccess;
        return;
    }
    m_result = kResultFailed;
    if (attempt.refused) return;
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
