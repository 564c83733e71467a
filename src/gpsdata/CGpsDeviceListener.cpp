#include "gpsdata/CGpsDeviceListener.h"

#include <cstdint>
#include <cstring>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"

namespace {

constexpr const char* kLogCategoryName = "CGpsDeviceListener";
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kDollar = '$';
constexpr uint32_t kMessagesLowBits = 0xFF;
constexpr uint32_t kFlagsOfTheirOwn = GPSFIX_SATELLITES | GPSFIX_TIME | GPSFIX_ALTITUDE;
// Any flag above the nine known low bits makes a sentence worth logging.
constexpr uint32_t kKnownFlagBits = 0x1FF;

bool EndsWith(const uint8_t* buffer, int32_t length, uint8_t first, uint8_t second) {
    return buffer[length - 2] == first && buffer[length - 1] == second;
}

bool IsHexDigit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "...*hh": the end of a whole sentence.
bool EndsInCheckDigits(const uint8_t* buffer, int32_t length) {
    return length >= 4 && buffer[length - 3] == '*' && IsHexDigit(buffer[length - 2]) &&
           IsHexDigit(buffer[length - 1]);
}

} // namespace

CGpsDeviceListener::CGpsDeviceListener(GPSData& store) : m_store(store) {
    m_target.working.Reset();
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);
    NmeaParser* parser = HeapNew<NmeaParser>(m_target);
    if (parser && m_parsers.Append(parser) == CPtrArray::kFailed) HeapDelete(parser);
}

CGpsDeviceListener::~CGpsDeviceListener() {
    m_parsers.Clear();
    if (m_logCategory >= 0) {
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
    }
}

NmeaParser* CGpsDeviceListener::FindParser(uint32_t kind) {
    for (uint32_t i = 0; i < m_parsers.Count(); ++i) {
        NmeaParser* parser = m_parsers.GetAt(i);
        if (parser && parser->FrameKind() == kind) return parser;
    }
    return nullptr;
}

NmeaParser* CGpsDeviceListener::GetNmeaParser() {
    CLockGuard guard(m_lock);
    return FindParser(kFrameNmea);
}

bool CGpsDeviceListener::HasFix() {
    CLockGuard guard(m_lock);
    return m_hasFix;
}

int CGpsDeviceListener::Feed(uint8_t* buffer, int32_t& length) {
    if (buffer == nullptr || length < 1) return 0;
    uint32_t kinds = m_store.AcceptedFrameKinds();
    if (kinds & kFrameNmea) {
        uint8_t last = buffer[length - 1];
        if (last == kDollar && length > 1) return RestartAtDollar(buffer, length);
        // A line feed ends a line whether or not a carriage return came first (recorded logs often
        // have line feeds only).
        if (last == kLineFeed) {
            const void* dollar = std::memchr(buffer, kDollar, size_t(length));
            int32_t start = dollar ? int32_t(static_cast<const uint8_t*>(dollar) - buffer) : length;
            int result = dollar ? ProcessCopy(buffer + start, length - start, kFrameNmea) : 0;
            length = 0;
            return result;
        }
    }
    if (length < 2) return 0;
    uint32_t kind;
    if ((kinds & kFrameBinaryTrailer) && EndsWith(buffer, length, kFrameTrailerFirst, kFrameTrailerSecond)) {
        kind = kFrameBinaryTrailer;
    } else if ((kinds & kFrameBinaryHeader) &&
               EndsWith(buffer, length, kFrameHeaderFirst, kFrameHeaderSecond)) {
        // The header bytes close the frame before them; moved to the front they open it again.
        std::memmove(buffer + 2, buffer, size_t(length - 2));
        buffer[0] = kFrameHeaderFirst;
        buffer[1] = kFrameHeaderSecond;
        kind = kFrameBinaryHeader;
    } else {
        return 0;
    }
    int result = ProcessCopy(buffer, length, kind);
    length = 0;
    return result;
}

// "$" never stands inside a sentence: one that comes while a frame is being collected begins the next
// sentence. What came before is a sentence glued to this one when it ends in its check digits, else the
// noise of a binary packet (which may hold any byte) that would otherwise swallow the real sentence.
int CGpsDeviceListener::RestartAtDollar(uint8_t* buffer, int32_t& length) {
    int32_t before = length - 1;
    int result = 0;
    if (EndsInCheckDigits(buffer, before)) {
        const void* dollar = std::memchr(buffer, kDollar, size_t(before));
        if (dollar) {
            int32_t start = int32_t(static_cast<const uint8_t*>(dollar) - buffer);
            result = ProcessCopy(buffer + start, before - start, kFrameNmea);
        }
    }
    buffer[0] = kDollar;
    length = 1;
    return result;
}

int32_t CGpsDeviceListener::KeepTailAfterOverflow(uint8_t* buffer, int32_t length) {
    if (buffer == nullptr || length <= 1) return 0;
    const uint8_t* last = nullptr;
    for (int32_t i = length - 1; i > 0 && last == nullptr; --i)
        if (buffer[i] == kDollar) last = buffer + i;
    if (last == nullptr) return 0;
    int32_t tail = int32_t(buffer + length - last);
    std::memmove(buffer, last, size_t(tail));
    return tail;
}

int CGpsDeviceListener::ProcessCopy(const uint8_t* bytes, int32_t length, uint32_t kind) {
    if (bytes == nullptr || length <= 0 || length > kMaxFrameBytes) return 0;
    char frame[kMaxFrameBytes + 1];
    std::memcpy(frame, bytes, size_t(length));
    frame[length] = 0;
    return Process(frame, length, kind);
}

int CGpsDeviceListener::Process(const char* frame, int32_t length, uint32_t kind) {
    if (frame == nullptr || length <= 0) return 0;
    GpsFix current;
    m_store.TakeFix(&current, 0);
    GpsFix merged;
    int result = 0;
    {
        CLockGuard guard(m_lock);
        m_target.epochFlags = 0;
        CopyFixKeepingTick(m_target.working, current);
        if (NmeaParser* parser = FindParser(kind)) result = parser->Parse(frame, length, true);
        DecideRawLog(frame, length);
        m_target.working.changeFlags |= m_target.epochFlags;
        merged = m_target.working;
    }
    m_store.SubmitFix(merged);
    return result;
}

// The position gate: at most one logged position per GPS\Frequency seconds of fix time, with the
// sentences of that second; quality sentences that arrive between positions keep it shut.
bool CGpsDeviceListener::DecidePositionGate(const PackedDateTime& sentence) {
    const GpsRawLogSettings& settings = m_store.RawLogSettings();
    if (m_lastLogged.time == kPackedUnset) m_lastLogged = sentence;
    bool open;
    if (PackedDateTime_SecondsBetween(&sentence, &m_lastLogged) >= settings.frequency) {
        m_lastLogged = sentence;
        m_qualityCounter = 0;
        open = true;
    } else {
        open = m_qualityCounter == 0;
    }
    if (settings.minSpeed >= m_target.working.position.speed && settings.frequency > 0) open = false;
    return open;
}

void CGpsDeviceListener::DecideRawLog(const char* frame, int32_t length) {
    const GpsFix& fix = m_target.working;
    if (!IsValidUtcTime(fix.utcTime) || !PackedDate_IsValid(fix.utcDate)) return;
    const GpsRawLogSettings& settings = m_store.RawLogSettings();
    uint32_t messages = uint32_t(settings.messages);
    uint32_t epoch = m_target.epochFlags;
    m_hasFix = fix.quality.fixKind > 0;
    bool logAll = length >= 1 && settings.frequency < 1 && (messages & kMessagesLowBits) != 0;
    if (m_hasFix || logAll) m_store.MarkFixSeen();
    if (logAll) m_logGate = true;
    bool wanted = false;
    if (!logAll) {
        if (epoch & GPSFIX_POSITION) {
            m_logGate = DecidePositionGate(PackedDateTime{fix.utcTime, fix.utcDate});
            wanted = (messages & GPSFIX_POSITION) != 0;
        }
        if (epoch & GPSFIX_QUALITY) {
            wanted |= (messages & GPSFIX_QUALITY) != 0;
            if (m_qualityCounter < INT32_MAX) ++m_qualityCounter;
        }
        wanted |= (epoch & messages & kFlagsOfTheirOwn) != 0;
        wanted |= (epoch & ~kKnownFlagBits) != 0;
    }
    if ((wanted || logAll) && m_logGate) m_store.AppendRawLog(frame, length);
}
