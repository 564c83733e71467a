// Widget trees over documents of the test: a stand-in GUI root of a given size with its holder label,
// deletion queue and UI functions, and a container widget built from a declaration with its children
// made by the factory.
#pragma once

#include <string>
#include <vector>

#include "UICfgFixture.h"
#include "dqorutil/CHeap.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetFactory.h"
#include "widgets/WidgetHost.h"

namespace uitest {

using TestHost = StandInHost;

class WidgetTest : public UICfgTest {
protected:
    static constexpr const char* kErrorDocument = "[this]\n";

    WidgetTest() { SetWidgetHost(&m_host); }
    ~WidgetTest() override {
        m_host.Reset();
        SetWidgetHost(nullptr);
    }

    // The document "dlg" packed with an error document; the root of width x height.
    void Documents(const std::string& dialog, int32_t width = 240, int32_t height = 320) {
        WritePack({{"dlg", dialog}, {"error", kErrorDocument}});
        Manager();
        m_host.MakeRoot(width, height);
    }
    // A plain container from "dlg" (or the path) under the root, initialised and laid out.
    QorWidget* Build(const char16_t* path = u"dlg", bool layout = true) {
        return m_host.BuildUnderRoot(W(path), layout);
    }
    QorWidget* Get(QorWidget* parent, const char16_t* name) { return parent->FindChild(W(name), true); }
    static std::vector<int> Box(QorWidget* w) {
        const ShortRect r = w->GetRect();
        return {r.left, r.top, r.right, r.bottom};
    }
    // A report about the widget at path.
    static std::string About(const std::string& path, const std::string& text) { return "[" + path + "]\n" + text; }

    TestHost m_host;
};

} // namespace uitest
