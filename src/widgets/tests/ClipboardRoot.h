// A GUI root that draws nowhere and whose clipboard is one text: what the text edit's tests and its
// fuzz target copy to and paste from.
#pragma once

#include "dqorutil/CWideString.h"
#include "widgets/GuiRoot.h"

namespace uitest {

class ClipboardRoot final : public GuiRoot {
public:
    ClipboardRoot() : GuiRoot(nullptr) {}
    void SetClipboardString(const CWideString& text) override { clipboard = text; }
    CWideString GetClipboardString() override { return clipboard; }
    CWideString clipboard;
};

} // namespace uitest
