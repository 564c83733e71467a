/*
 * Turns a configuration declaration into a widget object. The declaration's type name is tried
 * against the built-in classes first; an empty type directly under the GUI root becomes a dialog
 * or popup, and anything else is offered to the program through a custom widget event. A widget
 * that results is attached to its parent, if there is one, and then loads its rectangle.
 */
#include "widgets/WidgetFactory.h"

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "widgets/ConfigHelper.h"
#include "widgets/QorButton.h"
#include "widgets/QorDlg.h"
#include "widgets/QorDropDown.h"
#include "widgets/QorGraph.h"
#include "widgets/QorGrid.h"
#include "widgets/QorKeyboard.h"
#include "widgets/QorListBox.h"
#include "widgets/QorPagedGroup.h"
#include "widgets/QorProgressBar.h"
#include "widgets/QorSpinBox.h"
#include "widgets/QorTextEdit.h"
#include "widgets/QorTextView.h"
#include "widgets/QorThumbnail.h"
#include "widgets/QorWidget.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"

namespace {

// The type names in the table's order; the classes built so far.
QorWidget* BuildKnown(const CWideString& type, const CWideString& declPath) {
    if (type.Equals(UIKeyword(UIKw::kLabel))) return HeapNew<QorLabel>(declPath);
    if (type.Equals(UIKeyword(UIKw::kButton))) return HeapNew<QorButton>(declPath);
    if (type.Equals(UIKeyword(UIKw::kExecbutton))) return HeapNew<QorExecButton>(declPath);
    if (type.Equals(UIKeyword(UIKw::kThumbnail))) return HeapNew<QorThumbnail>(declPath);
    if (type.Equals(UIKeyword(UIKw::kTextedit))) return HeapNew<QorTextEdit>(declPath);
    if (type.Equals(UIKeyword(UIKw::kListbox))) return HeapNew<QorListBox>(declPath);
    if (type.Equals(UIKeyword(UIKw::kSpin))) return HeapNew<QorSpinBox>(declPath);
    if (type.Equals(UIKeyword(UIKw::kDropdown))) return HeapNew<QorDropDown>(declPath);
    if (type.Equals(UIKeyword(UIKw::kGroup))) {
        UICfgDecl* decl = UICfgMgr::Instance().FindDecl(declPath);
        // A group without the autolayout key counts as 1 and becomes a grid; only an explicit 0
        // gives the paged group.
        if (decl->GetInt(UIKeyword(UIKw::kAutolayout), 1) == 0) return HeapNew<QorPagedGroup>(declPath);
        return HeapNew<QorGrid>(declPath);
    }
    if (type.Equals(UIKeyword(UIKw::kKeyboard))) return HeapNew<QorKeyboard>(declPath);
    if (type.Equals(UIKeyword(UIKw::kTextview))) return HeapNew<QorTextView>(declPath);
    if (type.Equals(UIKeyword(UIKw::kGraph))) return HeapNew<QorGraph>(declPath);
    if (type.Equals(UIKeyword(UIKw::kProgressbar))) return HeapNew<QorProgressBar>(declPath);
    return nullptr;
}

} // namespace

// Returns null when nothing could be built, so callers must check. The name is not stored in the
// widget, and Initialize is not called here: both are left to the caller, as
// UIDataSource::CreateRowWidget does.
QorWidget* CreateWidget(const CWideString& declPath, const CWideString& name, QorWidget* parent) {
    // The reserved name yields null without an error message, unlike the failures below.
    if (name.Equals(UIKeyword(UIKw::kThis))) return nullptr;
    UICfgDecl* decl = UICfgMgr::Instance().FindDecl(declPath);
    const CWideString type = decl->GetString(UIKeyword(UIKw::kWidget), UIKeyword(UIKw::kEmptyText));
    QorWidget* widget = BuildKnown(type, declPath);
    if (widget == nullptr) {
        // An empty type under the GUI root is a dialog.
        const bool dialog = type.IsEmpty() && parent != nullptr && parent->Kind() == WidgetKind::kGuiRoot;
        if (dialog) {
            if (decl->GetInt(UIKeyword(UIKw::kIspopup), 0) != 0) widget = HeapNew<QorPopupDlg>(declPath);
            else widget = HeapNew<QorDlg>(declPath);
        } else {
            CustomWidgetRequest request(type, declPath);
            if (CEventBus* bus = GetEventBus()) bus->Send(kEventCustomWidget, &request);
            // Read straight after Send, so a handler has to store its widget during the event.
            // Without a bus the field stays null and the type is reported as unrecognized.
            widget = request.created;
            if (widget == nullptr) {
                const CWideString parentName = parent ? parent->Name() : CWideString();
                ShowUIConfigError(parent, "%S in %S.cfg:\nUnrecognized widget type: '%S'", name.GetBuffer(),
                                  parentName.GetBuffer(), type.GetBuffer());
            }
        }
    }
    if (widget == nullptr) {
        const CWideString parentName = parent ? parent->Name() : CWideString();
        // For an unrecognized type this is a second message after the one above; for a dialog that
        // could not be allocated it is the only one.
        ShowUIConfigError(parent, "Unrecognized key '%S' in %S.cfg", name.GetBuffer(), parentName.GetBuffer());
        return nullptr;
    }
    if (parent != nullptr) {
        // The parent is set with false before the root holder is asked for and with true after it,
        // so the widget already has its parent during that call.
        widget->SetParent(parent, false);
        if (WidgetHost* host = GetWidgetHost()) host->GetRootHolder();
        widget->SetParent(parent, true);
    }
    // Runs after the parent is set. A widget created with a null parent, such as a data source's
    // row widget, loads its rectangle before it has one.
    widget->LoadRect();
    return widget;
}
