#pragma once

#include "dqorutil/WideLiteral.h"
#include "widgets/QorWidget.h"

namespace widgetlookup {

// A dialog's widget by name, searched through the whole dialog; null without a dialog or widget.
inline QorWidget* Child(QorWidget* dialog, const char16_t* name) {
    return dialog != nullptr ? dialog->FindChild(wideliteral::Wide(name), true) : nullptr;
}

} // namespace widgetlookup
