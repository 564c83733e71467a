// The widget factory: one declaration into a live widget. The type key "widget" picks the class
// (exact names); types the framework does not know go out as event 8 so that screens can add their
// own widgets. Classes not built yet answer no widget with the factory's two messages; an empty type
// under the GUI root is a dialog (QorDlg, or QorPopupDlg with "ispopup").
#pragma once

#include <cstdint>

#include "dqorutil/CEventPayload.h"
#include "dqorutil/CWideString.h"

class QorWidget;

constexpr uint32_t kEventCustomWidget = 8;
constexpr uint32_t kCustomWidgetRequestCode = 10;

// The request of event 8: a listener that knows the type builds the widget and stores it.
class CustomWidgetRequest final : public CEventPayload {
public:
    CustomWidgetRequest(const CWideString& type, const CWideString& path)
        : CEventPayload(kPayloadWidgetCreate), type(type), path(path) {}
    const uint32_t code = kCustomWidgetRequestCode;
    CWideString type;
    CWideString path;
    QorWidget* created = nullptr;
};

// declPath finds the declaration; name is the declaration's name as the parent sees it. Null for the
// name "this", for unknown types and for types whose class is not built yet.
QorWidget* CreateWidget(const CWideString& declPath, const CWideString& name, QorWidget* parent);
