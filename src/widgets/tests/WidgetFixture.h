// Widget trees over documents of the test: a GUI root of a given size that draws nowhere, with its
// holder label and deletion queue, and a container widget built from a declaration with its children
// made by the factory.
#pragma once

#include <string>
#include <vector>

#include "UICfgFixture.h"
#include "dqorutil/CHeap.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetFactory.h"
#include "widgets/GuiRoot.h"

namespace uitest {

// The root a test makes, remakes and deletes.
struct TestHost {
    ~TestHost() { Reset(); }
    void MakeRoot(int32_t width, int32_t height) {
        Reset();
        root = HeapNew<GuiRoot>(nullptr);
        root->SetRect(0, 0, width, height);
        root->Initialize();
    }
    QorWidget* BuildUnderRoot(const CWideString& path, bool layout) { return BuildPlainWidget(path, root, layout); }
    void Flush() { root->FlushDeletions(); }
    void Reset() {
        HeapDelete(root);
        root = nullptr;
    }
    QorWidget* GetRootHolder() { return root->GetRootHolder(true); }
    GuiRoot* root = nullptr;
};

class WidgetTest : public UICfgTest {
protected:
    static constexpr const char* kErrorDocument = "[this]\n";

    ~WidgetTest() override { m_host.Reset(); }

    // The document "dlg" packed with an error document; the root of width x height.
    void Documents(const std::string& dialog, int32_t width = 240, int32_t height = 320) {
        WritePack({{"dlg", dialog}, {"error", kErrorDocument}, {"guimain", kGuiMainDocument}});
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
