// Declarations come from documents: any bytes parsed as a document must build a tree of the widgets the
// factory makes (labels, progress bars with their images present, text views, graphs, drop-downs, spin
// boxes, ...) under a fixed root and lay it out without a fault; every pass ends within its limits and
// every rectangle stays 16-bit. Drop-downs and spin boxes (the seeds hold both) are also tapped in their
// bottom row and stepped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "UICfgFuzzSetup.h"
#include "dqorutil/ProgressHandle.h"
#include "widgets/QorDropDown.h"
#include "widgets/QorSpinBox.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgMgr.h"
#include "widgets/WidgetHost.h"

namespace {

UICfgMgr& Setup() {
    uicfgfuzz::SetUp("widget-layout-fuzz", 0, 80);
    static UICfgMgr manager;
    UICfgMgr::SetInstance(&manager);
    static StandInHost host;
    SetWidgetHost(&host);
    // The progress bar's default segment images, so that bars fill as the documents' widths allow.
    if (auto* graphics = dynamic_cast<FixedUIGraphics*>(&GetUIGraphics())) {
        graphics->SetImageSize("progress_on", 7, 5);
        graphics->SetImageSize("progress_off", 7, 5);
    }
    return manager;
}

// The geometry operations of every widget of the tree.
void Walk(QorWidget* widget, uint32_t depth) {
    if (depth > 64) return;
    widget->GetRect();
    widget->ToRootPoint(WidgetPoint{1, 1});
    widget->ClipToVisible(ShortRect{0, 0, 10, 10});
    const ShortRect r = widget->GetRect();
    const WidgetPoint bottom{(r.right - r.left) / 2, r.bottom - r.top - 1};
    if (auto* dropDown = dynamic_cast<QorDropDown*>(widget)) {
        dropDown->HandleEvent(UIEvent{46, 0, 0, 0, bottom});
        dropDown->HandleEvent(UIEvent{45, 0, 0, 0, bottom});
        dropDown->ChooseFromPopup();
    }
    if (auto* spin = dynamic_cast<QorSpinBox*>(widget)) {
        for (int32_t delta : {1, 1, -1, 200, -200})
            spin->Step(delta);
        spin->HandleEvent(UIEvent{29, 0, 136, 0, {0, 0}});
    }
    for (uint32_t i = 0; i < widget->GetChildCount(); ++i)
        if (QorWidget* child = widget->Child(i)) Walk(child, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UICfgMgr& manager = Setup();
    StandInHost& host = *static_cast<StandInHost*>(GetWidgetHost());
    CWideString name;
    name.Assign(u"fuzz");
    manager.ParseDocument(name, data, size, false);
    host.MakeRoot(240, 320);
    QorWidget* tree = host.BuildUnderRoot(name, true);
    if (tree != nullptr) {
        Walk(tree, 0);
        tree->MirrorLayout();
        tree->LayoutChildren();
        // A bar named "FuzzWork" follows it on this, the user-interface, thread.
        ProgressHandle work("FuzzWork");
        work.SetRange(int32_t(size % 7));
        work.SetPosition(int32_t(size % 5));
        work.SetTitle(u"fuzz");
        tree->LayoutChildren();
    }
    host.Reset();
    manager.FreeAllDecls();
    return 0;
}
