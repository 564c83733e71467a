/*
 * Turns a printf-style message into bounded UTF-8 text and sends it to one destination.
 * ShowUIConfigError only wraps its arguments for ShowUIConfigErrorV, which builds the text in a
 * stack buffer: bracketed widget path first, then the formatted message in the space left. The
 * installed observer sees that text before UIConfigErrorMode picks message box, log, autotest
 * results or nothing. The observer pointer is atomic because reports may come from several
 * threads.
 */
#include "widgets/ConfigHelper.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/UtfConversion.h"
#include "widgets/UICfgMgr.h"

namespace {

constexpr const char* kSettingsSection = "User Settings";
constexpr const char* kModeKey = "EditUI";
constexpr const char* kCaption = "UI Config Error";
constexpr uint32_t kErrorIconStyle = 16;
constexpr int32_t kLogCategory = 8;
constexpr uint32_t kLogLevelInfo = 5;
// Log entries carry this fixed name and line, not the place that raised the error.
constexpr const char* kSourceName = "confighelper";
constexpr int32_t kSourceLine = 178;
// One conversion directive copied for snprintf: "%", flags, width, precision, length, letter.
constexpr size_t kSpecBytes = 32;

std::atomic<UIConfigErrorObserver*> g_observer{nullptr};

// Appends the UTF-8 form of a UTF-16 text as far as it fits; an unpaired surrogate becomes "?".
size_t AppendWide(char* out, size_t at, size_t size, const char16_t* text) {
    if (text == nullptr) text = u"(null)";
    const char16_t* end = text;
    while (*end)
        ++end;
    const char16_t* source = text;
    while (source < end && at + 1 < size) {
        uint8_t* target = reinterpret_cast<uint8_t*>(out + at);
        uint8_t* targetEnd = reinterpret_cast<uint8_t*>(out + size - 1);
        // The converter moves source and target forward itself, so the write position is
        // recomputed from target. On an error source is expected to stand on the offending unit: a
        // lone 0xD800 before A gives ?A.
        const int32_t result = Utf16ToUtf8(&source, end, &target, targetEnd);
        at = size_t(reinterpret_cast<char*>(target) - out);
        if (result == utf::kConversionOk || result == utf::kTargetExhausted) break;
        // An illegal or cut character: mark it and go on after it.
        out[at++] = '?';
        ++source;
    }
    return at;
}

bool IsFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

} // namespace

size_t FormatUIText(char* buffer, size_t size, const char* format, va_list arguments) {
    // Without room even for the terminator, nothing may be written.
    if (size == 0) return 0;
    size_t at = 0;
    va_list args;
    // Reading from a copy leaves the caller's list usable after the call.
    va_copy(args, arguments);
    for (const char* f = format; f != nullptr && *f && at + 1 < size;) {
        if (*f != '%') {
            buffer[at++] = *f++;
            continue;
        }
        const char* start = f++;
        while (IsFlag(*f))
            ++f;
        while (*f >= '0' && *f <= '9')
            ++f;
        if (*f == '.') {
            ++f;
            while (*f >= '0' && *f <= '9')
                ++f;
        }
        int longs = 0;
        bool sizeLength = false;
        // The letter h is only skipped: short and char arguments arrive promoted to int, and the
        // copied directive still tells snprintf to narrow them.
        while (*f == 'h' || *f == 'l' || *f == 'z') {
            if (*f == 'l') ++longs;
            if (*f == 'z') sizeLength = true;
            ++f;
        }
        const char conversion = *f;
        if (conversion == '\0' || conversion == '*') break;
        ++f;
        char spec[kSpecBytes];
        const size_t specLength = size_t(f - start);
        // A directive has to fit 32 bytes with its terminator, so 31 characters pass and a longer
        // one ends the text there.
        if (specLength >= sizeof spec) break;
        std::memcpy(spec, start, specLength);
        spec[specLength] = '\0';
        char* room = buffer + at;
        const size_t left = size - at;
        int written = 0;
        switch (conversion) {
        case '%': buffer[at++] = '%'; continue;
        // This conversion bypasses snprintf, so flags, width and precision have no effect on it.
        case 'S': at = AppendWide(buffer, at, size, va_arg(args, const char16_t*)); continue;
        case 's': {
            const char* text = va_arg(args, const char*);
            written = std::snprintf(room, left, spec, text ? text : "(null)");
            break;
        }
        case 'c':
            if (longs >= 1) {
                // A wide character goes out as UTF-8 whatever the C locale is.
                const char16_t wide[2] = {char16_t(va_arg(args, int)), u'\0'};
                if (wide[0] != u'\0') at = AppendWide(buffer, at, size, wide);
                continue;
            }
            written = std::snprintf(room, left, spec, va_arg(args, int));
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            // The type read from the list has to match the length letters, or later arguments
            // could be read wrongly.
            if (sizeLength) written = std::snprintf(room, left, spec, va_arg(args, size_t));
            else if (longs >= 2) written = std::snprintf(room, left, spec, va_arg(args, long long));
            else if (longs == 1) written = std::snprintf(room, left, spec, va_arg(args, long));
            else written = std::snprintf(room, left, spec, va_arg(args, int));
            break;
        case 'f':
        case 'g':
        case 'e': written = std::snprintf(room, left, spec, va_arg(args, double)); break;
        case 'p': written = std::snprintf(room, left, spec, va_arg(args, void*)); break;
        default: written = 0; break;
        }
        // snprintf returns the length it wanted, not what it stored. With 10 bytes left and a
        // 25-character result only 9 were kept, so the position moves by 9 and the loop ends; a
        // negative result adds nothing.
        if (written > 0) at += size_t(written) < left ? size_t(written) : left - 1;
    }
    va_end(args);
    buffer[at] = '\0';
    return at;
}

int32_t UIConfigErrorMode() {
    // Loose files win over the setting, which is read afresh on each call; without a store reports
    // stay silent.
    if (UICfgMgr* manager = UICfgMgr::Current(); manager != nullptr && manager->UsesLooseFiles())
        return kUIErrorMessageBox;
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt(kSettingsSection, kModeKey) : kUIErrorSilent;
}

void ShowUIConfigErrorV(QorWidget* widget, const char* format, va_list arguments) {
    char text[kUIErrorTextBytes];
    size_t at = 0;
    text[0] = '\0';
    if (const CWideString* path = UIConfigErrorPathOf(widget)) {
        text[at++] = '[';
        at = AppendWide(text, at, sizeof text - 2, path->GetBuffer());
        text[at++] = ']';
        text[at++] = '\n';
        text[at] = '\0';
    }
    FormatUIText(text + at, sizeof text - at, format, arguments);
    // Acquire pairs with the release store in SetUIConfigErrorObserver, so whatever was set up
    // before installing the observer is visible here.
    if (UIConfigErrorObserver* observer = g_observer.load(std::memory_order_acquire))
        observer->OnUIConfigError(text);
    switch (UIConfigErrorMode()) {
    case kUIErrorMessageBox: {
        CWideString wide;
        wide.AssignNarrow(text);
        DQorUtil::Instance().ShowMessageBox(wide.GetBuffer(), false, kCaption, kErrorIconStyle, true);
        break;
    }
    case kUIErrorLog:
        if (CLogMgr* log = GetLogMgr()) log->Log(kLogCategory, kLogLevelInfo, kSourceName, kSourceLine, text);
        break;
    case kUIErrorAutotest:
        // The results file takes the text as one line: AppendAutotestResult adds the line feed.
        DQorUtil::Instance().AppendAutotestResult(text);
        break;
    default: break;
    }
}

void ShowUIConfigError(QorWidget* widget, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ShowUIConfigErrorV(widget, format, arguments);
    va_end(arguments);
}

void SetUIConfigErrorObserver(UIConfigErrorObserver* observer) {
    // Does not wait for reports running in other threads; one that has loaded the old pointer may
    // still call it.
    g_observer.store(observer, std::memory_order_release);
}

