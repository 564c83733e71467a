/*
 * Plays one step at a time on the worker thread: each step sleeps off the wait still owed, reads
 * one record or line from the top file of a stack, and posts what it asks for through the host. A
 * "#run" pushes files, and the end of a file pops one, so an inner script returns to the line
 * after its caller. At the end of the outermost file the player either rewinds or finishes for
 * good. The sleeps watch the same stop event, and after a stop a step returns without judging the
 * file state. The file stack, read offset and waits have no lock, because the playing thread works
 * on them.
 */
#include "app/MacroThread.h"

#include <cctype>
#include <cstring>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/LogRecord.h"
#include "platform/kernel/Clock.h"

namespace {

// The input codes the player posts for its commands.
constexpr int32_t kCodeCharacter = 31;
constexpr int32_t kCodeDrag = 35;
constexpr int32_t kCodeFlick = 36;
constexpr int32_t kCodeTap = 45;
constexpr int32_t kCodeLeftDown = 46;
// A wait on the 32-bit tick is taken in pieces this long, so that waits of years neither wrap the tick
// nor overflow its arithmetic.
constexpr uint32_t kMaxWaitPieceMs = 3600000;
constexpr uint64_t kMsPerSecond = 1000;
// Seconds beyond this (thousands of years) are as good as for ever and keep the milliseconds in range.
constexpr int64_t kMaxWaitSeconds = int64_t(1) << 40;
// Numbers of the script beyond this are held there as they are read.
constexpr int64_t kNumberLimit = int64_t(1) << 62;
constexpr size_t kFolderBytes = 1024;
// The count used when "#run" gives no number: play the script once.
constexpr int32_t kNoCount = 1;

// The scripts the start-up hook names: run on the first pass of a looping script only.
constexpr const char* kStartupScript = "macromod_startup.log";
constexpr const char* kStartupScriptNoTouch = "macromod_startup_sp.log";
constexpr const char* kExitScript = "macromod_exit.log";

// Without a store every setting reads as 0, so looping and the start-up script stay off.
int32_t SettingInt(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(section, key) : 0;
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // Equal only if both strings ended together: "run" against "runs" stops at the shorter end and
    // gives false.
    return *a == *b;
}

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The next word (up to room - 1 bytes kept, the rest of the word skipped); false when there is none.
bool ReadWord(const char** p, char* out, size_t room) {
    const char* s = SkipBlanks(*p);
    size_t n = 0;
    while (*s != '\0' && *s != ' ' && *s != '\t') {
        // The scan goes on after the buffer is full, so that a number after an overlong word is
        // still found where it stands. With room 5, "abcdef 3" keeps "abcd" and leaves the
        // position before " 3".
        if (n + 1 < room) out[n++] = *s;
        ++s;
    }
    out[n] = '\0';
    *p = s;
    return n > 0;
}

// The next whole number as "%ld" reads it, held within kNumberLimit; false when there is none.
bool ReadNumber(const char** p, int64_t* out) {
    const char* s = SkipBlanks(*p);
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    // Failing here leaves both the caller's position and its value untouched. A lone "-" counts as
    // no number, while "12abc" gives 12 and stops at the "a".
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    int64_t value = 0;
    // The bound is tested before multiplying, so value * 10 + 9 cannot pass kNumberLimit. Once
    // held at the limit, the value stays there however many digits follow, and its negation still
    // fits.
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        value = value <= (kNumberLimit - 9) / 10 ? value * 10 + (*s - '0') : kNumberLimit;
    *out = negative ? -value : value;
    *p = s;
    return true;
}

int32_t ClampToInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

int32_t ClampPoint(int64_t v) {
    if (v > MacroThread::kPointMax) return MacroThread::kPointMax;
    if (v < MacroThread::kPointMin) return MacroThread::kPointMin;
    return int32_t(v);
}

uint64_t SecondsToMs(int64_t seconds) {
    if (seconds <= 0) return 0;
    if (seconds > kMaxWaitSeconds) seconds = kMaxWaitSeconds;
    return uint64_t(seconds) * kMsPerSecond;
}

// Shifting makes the stored order independent of the machine: 0x01020304 is written as 04 03 02
// 01.
void PutLe32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

} // namespace

void MacroThread::EncodeRecord(const Record& record, uint8_t out[kRecordBytes]) {
    // The fields fill 24 of the 32 bytes. RecordInput passes an uninitialised buffer, so without
    // this the last eight bytes in the file would be leftovers from the stack.
    std::memset(out, 0, kRecordBytes);
    PutLe32(out, uint32_t(record.source));
    PutLe32(out + 4, record.tick);
    PutLe32(out + 8, uint32_t(record.code));
    PutLe32(out + 12, uint32_t(record.param));
    PutLe32(out + 16, uint32_t(record.x));
    PutLe32(out + 20, uint32_t(record.y));
}

// The last eight bytes are ignored and no field is checked here. Step filters the code, and Post
// brings the point into range.
MacroThread::Record MacroThread::DecodeRecord(const uint8_t in[kRecordBytes]) {
    return Record{int32_t(GetLe32(in)),      GetLe32(in + 4),          int32_t(GetLe32(in + 8)),
                  int32_t(GetLe32(in + 12)), int32_t(GetLe32(in + 16)), int32_t(GetLe32(in + 20))};
}

std::string MacroThread::ProgramFolderPath(const char* name) {
    char folder[kFolderBytes] = {};
    if (ConfigStore* store = GetConfigStore()) store->GetDirectory("RuntimeDir", folder, sizeof folder, true);
    if (folder[0] == '\0') std::strcpy(folder, "\\");
    return std::string(folder) + (name != nullptr ? name : "");
}

MacroThread::MacroThread(MacroHost& host, const CWideString& name, bool recordingMode)
    : CWorkerThread(kThreadName, kPriorityClass, kStackBytes), m_host(host), m_recordingMode(recordingMode) {
    CWideString cut;
    cut.Assign(name.GetBuffer(), int32_t(name.GetLength() < kMaxNameChars ? name.GetLength() : kMaxNameChars));
    const char* narrow = cut.GetNarrowText();
    // The buffer allows four bytes for each of the 127 characters and starts zeroed. Copying at
    // most its size less one therefore always leaves a terminator.
    std::strncpy(m_name, narrow != nullptr ? narrow : "", sizeof m_name - 1);
}

MacroThread::~MacroThread() {
    // The stop event first: the steps wait on it, and the worker's stop waits for the step under way.
    m_stop.Set();
    // The thread has to end here, while the events, the file stack and the overrides it uses still
    // exist. By the time the base destructor runs they are gone.
    Stop(true);
    // Closes what is still open if the thread's own end did not. A second call does nothing, since
    // CloseTop empties the stack.
    OnEnd();
}

bool MacroThread::Launch() {
    return EnsureRunning();
}

int MacroThread::OnThreadStart() {
    OnStart();
    return 1;
}

int MacroThread::OnThreadEnd() {
    OnEnd();
    return 1;
}

void MacroThread::OnStart() {
    m_looping.store(SettingInt("User Settings", "MacroLooping") != 0, std::memory_order_release);
    // A failure is not reported here: the stack stays empty, and Step finishes the player after
    // the start wait.
    OpenScript(nullptr);
    // Comes after the open because StartWait marks the pass as active only with a file open. A
    // looping script holding nothing but remarks is thus rewound once and ends after its second
    // pass.
    StartWait(kStartWaitSeconds * kMsPerSecond);
}

void MacroThread::OnEnd() {
    while (m_top >= 0) CloseTop();
}

bool MacroThread::Sleep(uint64_t ms) {
    while (ms > 0 && !m_stop.IsSet()) {
        // A wait of 9,000,000 ms is taken as 3,600,000, 3,600,000 and 1,800,000, and a stop during
        // any piece ends the whole wait.
        const uint32_t piece = ms > kMaxWaitPieceMs ? kMaxWaitPieceMs : uint32_t(ms);
        if (platform::WaitOnClock(&m_stop, piece) == platform::kWaitObject0) return false;
        ms -= piece;
    }
    // Asked again so that a wait of 0 ms also reports a stop.
    return !m_stop.IsSet();
}

// Only notes the wait; the next Step sleeps it before reading on. A new wait replaces the old one
// and is not added to it.
void MacroThread::StartWait(uint64_t ms) {
    m_waitStart = platform::GetTickCount();
    m_waitMs = ms;
    if (ms > 0 && m_top >= 0) m_passDidSomething = true;
}

void MacroThread::Finish() {
    // The files are closed before the event is set, so whoever waits for the end finds them
    // closed. The flag is not cleared again, so a finished player does not restart.
    OnEnd();
    m_finishedPlaying = true;
    m_finished.Set();
}

void MacroThread::CloseTop() {
    if (m_top < 0) return;
    File_Close(m_files[m_top]);
    m_files[m_top--] = nullptr;
}

void MacroThread::Rewind() {
    File_Seek(m_files[0], 0, kSeekStart);
    // Zero stands for "no record yet", so each pass of a looping recording begins with the
    // first-record delay again. m_firstLine is left alone, which keeps the start-up line from
    // being given a second time.
    m_lastTick = 0;
    m_readOffset = 0;
    m_passDidSomething = false;
}

void MacroThread::Step() {
    if (m_stop.IsSet()) return;
    if (m_finishedPlaying) {
        // The worker calls Step again without a pause of its own, so returning at once would keep
        // the thread spinning.
        platform::WaitForSingleObject(&m_stop, platform::kInfinite);
        return;
    }
    // The request is taken once and replaces any wait still owed. It is seen only between steps: a
    // step already sleeping out a recorded gap posts its event first.
    if (m_pauseRequested.exchange(false, std::memory_order_acq_rel)) StartWait(kQuitPauseSeconds * kMsPerSecond);
    if (m_waitMs > 0) {
        // Time spent since StartWait counts towards the wait: of 1000 ms with 200 gone, 800 are
        // slept.
        const uint64_t passed = platform::GetTickCount() - m_waitStart;
        if (passed < m_waitMs && !Sleep(m_waitMs - passed)) return;
        m_waitMs = 0;
    }
    Record record{};
    char line[kMaxLineChars + 1];
    const int got = ReadNext(&record, line, sizeof line);
    // ReadNext also gives 0 when a stop cuts its sleep short. Without this test that would pass
    // for the end of the file, and the file would be closed or rewound.
    if (m_stop.IsSet()) return;
    if (got != 0) {
        // The recorder writes input codes only: anything else in a recording is damage, and a code such as
        // the close request must not reach the application from there.
        if (!m_recordingMode) ExecuteLine(line);
        else if (record.code >= AppCode::kFirstInput && record.code <= AppCode::kLastInput)
            Post(record.code, record.param, record.x, record.y);
        return;
    }
    if (m_top < 0) {
        Finish();
    } else if (m_top > 0 || !Looping()) {
        // The script below goes on from its own file position. Only when the last file is popped
        // is the playback over.
        CloseTop();
        if (m_top < 0) Finish();
    } else if (!m_passDidSomething) {
        Finish();
    } else {
        Rewind();
    }
}

int MacroThread::ReadNext(Record* record, char* line, uint32_t lineSize) {
    if (m_top < 0 || lineSize == 0) return 0;
    line[0] = '\0';
    CFileStream* file = m_files[m_top];
    if (m_recordingMode) {
        uint8_t bytes[kRecordBytes];
        if (File_Seek(file, int64_t(m_readOffset), kSeekStart) != 0) return 0;
        // An incomplete record at the tail ends the file. The offset moves on only after a full
        // read.
        if (File_Read(file, bytes, kRecordBytes, 1) < kRecordBytes) return 0;
        m_readOffset += kRecordBytes;
        *record = DecodeRecord(bytes);
        uint32_t delay = 0;
        // For ticks 1000, 1250, 1200 and 1300 the delays are 5000, 250, 0 and 50. The step back to
        // 1200 is played at once and leaves m_lastTick at 1250, so the next gap is measured from
        // there.
        bool honoured = m_lastTick == 0;
        if (honoured) {
            delay = kFirstRecordDelayMs;
        } else {
            // Ticks that go backwards, or jump by half the tick's range or more, are no gap.
            const int32_t gap = int32_t(record->tick - m_lastTick);
            honoured = gap >= 1;
            delay = honoured ? uint32_t(gap) : 0;
        }
        if (honoured) {
            if (!Sleep(delay)) return 0;
            m_lastTick = record->tick;
        }
        return 1;
    }
    // The first call for a script reads nothing from the file: it hands out a made-up line, either
    // the start-up "#run" or an empty one, which does nothing.
    if (m_firstLine) {
        m_firstLine = false;
        if (SettingInt("Application", "HomeScreenUseFirstRun") != 0) {
            const char* script = SettingInt("Hardware", "Touchscreen") != 0 ? kStartupScript : kStartupScriptNoTouch;
            std::snprintf(line, lineSize, "#run %s", script);
        }
        return 1;
    }
    // One byte at a time: a line longer than the buffer is cut, its rest skipped, never read as lines
    // of its own; a zero byte only ends what the commands see.
    uint32_t n = 0;
    // Tells an empty line from the end of the file, as both leave the buffer empty. A last line
    // without a line break is still returned.
    bool any = false;
    char c = 0;
    while (File_Read(file, &c, 1, 1) == 1) {
        any = true;
        if (c == '\n') break;
        if (n + 1 < lineSize) line[n++] = c;
    }
    if (n > 0 && line[n - 1] == '\r') --n;
    line[n] = '\0';
    return any ? 1 : 0;
}

AppPoint MacroThread::Scaled(int64_t x, int64_t y) {
    // Clamped twice: before scaling to fit the host's 32-bit parameter, and after it because
    // scaling can lead out of the point range.
    return AppPoint{ClampPoint(m_host.ScaleX(ClampToInt32(x))), ClampPoint(m_host.ScaleY(ClampToInt32(y)))};
}

// Repeats are made by pushing the same file count times, each with its own position, to be played
// one after another. From the outermost script "#run a 100" gets 63 copies in before the limit
// stops it. A count of 0 or less plays nothing.
void MacroThread::RunScript(const char* name, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        if (m_top + 1 >= kMaxOpenFiles) {
            LogPrintf(CLogMgr::kCategoryAppLayer, kLogWarning, __FILE__, __LINE__,
                      "MacroThread: #run %s ignored, %d files are open", name, int(kMaxOpenFiles));
            return;
        }
        // A file that is not there is not there the next time either.
        if (!OpenScript(name)) return;
    }
}

// The order of the tests decides, not the order in the line: "#text #wait 5" waits five seconds
// and types nothing, and a "//" inside a text makes the line a remark.
void MacroThread::ExecuteLine(const char* line) {
    if (line == nullptr) line = "";
    uint64_t waitMs = 0;
    const char* at = nullptr;
    int64_t x = 0;
    int64_t y = 0;
    auto point = [&](const char* keyword) {
        const char* p = at + std::strlen(keyword);
        // A missing coordinate becomes 0, so "#click 100" taps at 100, 0 before scaling. The point
        // is kept in m_lastPoint, where a later "#text" posts its characters.
        if (!ReadNumber(&p, &x)) x = 0;
        if (!ReadNumber(&p, &y)) y = 0;
        m_lastPoint = Scaled(x, y);
    };
    if (std::strstr(line, "//") != nullptr) {
        // A remark, whatever else the line holds.
    } else if ((at = std::strstr(line, "#run")) != nullptr) {
        const char* p = at + 4;
        char name[kMaxRunNameChars + 1];
        int64_t count = kNoCount;
        if (ReadWord(&p, name, sizeof name)) {
            if (!ReadNumber(&p, &count)) count = kNoCount;
            const bool onceOnly = EqualNoCase(name, kStartupScript) || EqualNoCase(name, kExitScript);
            if (!(Looping() && m_commandsDone && onceOnly)) RunScript(name, count);
        }
    } else if ((at = std::strstr(line, "#wait")) != nullptr) {
        const char* p = at + 5;
        int64_t seconds = 0;
        if (ReadNumber(&p, &seconds)) waitMs = SecondsToMs(seconds);
    } else if ((at = std::strstr(line, "#text")) != nullptr) {
        const char* text = at + 5;
        // Drops just one blank, so further leading blanks are typed.
        if (*text == ' ') ++text;
        CWideString wide;
        wide.AssignNarrow(text);
        const uint32_t n = wide.GetLength() < kMaxTextChars ? wide.GetLength() : kMaxTextChars;
        for (uint32_t i = 0; i < n; ++i) {
            Post(kCodeCharacter, int32_t(wide.GetBuffer()[i]), m_lastPoint.x, m_lastPoint.y);
            // The gap follows every character, the last included: ten characters take at least
            // eight seconds.
            if (!Sleep(kCharacterGapMs)) return;
        }
    } else if ((at = std::strstr(line, "#click")) != nullptr) {
        point("#click");
        Post(kCodeLeftDown, 0, m_lastPoint.x, m_lastPoint.y);
        Post(kCodeTap, 0, m_lastPoint.x, m_lastPoint.y);
        waitMs = kClickWaitSeconds * kMsPerSecond;
    } else if ((at = std::strstr(line, "#widget")) != nullptr) {
        const char* p = at + 7;
        char name[kMaxRunNameChars + 1];
        int64_t times = 1;
        if (ReadWord(&p, name, sizeof name)) {
            if (!ReadNumber(&p, &times)) times = 1;
            CWideString wide;
            wide.AssignNarrow(name);
            AppPoint shown{};
            // Blocks until the UI thread answers or the player is stopped. If the widget is not
            // found nothing is posted, but the wait below still applies.
            if (m_host.ShowWidget(wide, &shown, &m_stop)) {
                m_lastPoint = AppPoint{ClampPoint(shown.x), ClampPoint(shown.y)};
                Post(kCodeLeftDown, 0, m_lastPoint.x, m_lastPoint.y);
                Post(kCodeTap, 0, m_lastPoint.x, m_lastPoint.y);
            }
        }
        // The number lengthens the wait and does not repeat the tap: "#widget name 3" taps once
        // and waits six seconds. Comparing before multiplying keeps a huge number from
        // overflowing, and a negative one ends as no wait.
        waitMs = SecondsToMs(times > kMaxWaitSeconds / kWidgetWaitSeconds ? kMaxWaitSeconds
                                                                           : times * int64_t(kWidgetWaitSeconds));
    } else if ((at = std::strstr(line, "#press")) != nullptr) {
        point("#press");
        if (!Sleep(kBeforePressMs)) return;
        Post(kCodeLeftDown, 0, m_lastPoint.x, m_lastPoint.y);
    } else if ((at = std::strstr(line, "#throw")) != nullptr) {
        point("#throw");
        if (!Sleep(kBeforePressMs)) return;
        Post(kCodeFlick, 0, m_lastPoint.x, m_lastPoint.y);
    } else if ((at = std::strstr(line, "#drag")) != nullptr) {
        point("#drag");
        if (!Sleep(kBeforePressMs)) return;
        Post(kCodeDrag, 0, m_lastPoint.x, m_lastPoint.y);
    }
    m_commandsDone = true;
    // Starts after the command's own posts and sleeps, so the seconds count from its end.
    StartWait(waitMs);
}

void MacroThread::Post(int32_t code, int32_t param, int32_t x, int32_t y) {
    AppEvent probe;
    probe.code = code;
    probe.param = -1;
    // A poll of the UI thread's progress, not a delay of the playback: real time.
    while (m_host.DuplicateWaiting(probe))
        if (platform::WaitForSingleObject(&m_stop, kDuplicatePollMs) == platform::kWaitObject0) return;
    // The stop may have come without any duplicate to wait for, and then nothing more is posted.
    if (m_stop.IsSet()) return;
    m_posted.fetch_add(1, std::memory_order_acq_rel);
    m_passDidSomething = true;
    // Recorded points arrive here as read from the file, so this clamp is what keeps them in
    // range.
    m_host.PostPlayed(code, param, AppPoint{ClampPoint(x), ClampPoint(y)});
}

bool MacroThread::OpenScript(const char* name) {
    if (m_top + 1 >= kMaxOpenFiles) return false;
    const std::string path = ProgramFolderPath(name != nullptr ? name : m_name);
    CFileStream* file = File_OpenA(path.c_str(), kOpenRead, kKindBinary);
    if (file == nullptr) return false;
    // The stack grows only once the file is open, so a failed open leaves the current script on
    // top.
    m_files[++m_top] = file;
    return true;
}
