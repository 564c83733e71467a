// The one path by which configuration errors in UI documents are reported. The setting
// "User Settings\EditUI" chooses where they go: 1 a message box, 2 the log, 3 a line of the autotest
// results, anything else nowhere; while the UI configuration manager reads loose files (a designer at
// work) every report is a message box whatever the setting says.
//
// Callable from any thread (the preload worker reports too); the text is built on the caller's stack.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class CWideString;
class QorWidget;

constexpr int32_t kUIErrorSilent = 0;
constexpr int32_t kUIErrorMessageBox = 1;
constexpr int32_t kUIErrorLog = 2;
constexpr int32_t kUIErrorAutotest = 3;

// The report text holds at most this many bytes with its terminator.
constexpr size_t kUIErrorTextBytes = 1024;

// printf-style: %S takes a UTF-16 text (const char16_t*), the other conversions are the C ones (no "*"
// width or precision: the format ends there). With
// a widget the text starts with the path of its declaration in brackets and a line break.
void ShowUIConfigError(QorWidget* widget, const char* format, ...);
void ShowUIConfigErrorV(QorWidget* widget, const char* format, va_list arguments);

// The report mode in force now (see above).
int32_t UIConfigErrorMode();

// Formats into buffer (size bytes, always terminated) as ShowUIConfigError does; the length written.
size_t FormatUIText(char* buffer, size_t size, const char* format, va_list arguments);

// Tests see every report, whatever the mode, before it goes where the mode sends it. Null removes the
// observer; the observer must outlive its installation.
class UIConfigErrorObserver {
public:
    virtual ~UIConfigErrorObserver() = default;
    virtual void OnUIConfigError(const char* text) = 0;
};
void SetUIConfigErrorObserver(UIConfigErrorObserver* observer);

// The path a report names for the widget (its declaration's, looked up and kept by the widget when it
// had none yet); null for no widget.
const CWideString* UIConfigErrorPathOf(QorWidget* widget);
