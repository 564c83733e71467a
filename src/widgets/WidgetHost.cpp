#include "widgets/WidgetHost.h"

#include <cstring>

#include "dqorutil/CHeap.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

StandInHost::~StandInHost() {
    Reset();
    ProgramFree(queued);
}

void StandInHost::MakeRoot(int32_t width, int32_t height) {
    Reset();
    root = HeapNew<QorWidget>(WidgetKind::kGuiRoot, CWideString());
    if (root == nullptr) return;
    root->SetRect(0, 0, width, height);
    root->Initialize();
}

QorWidget* StandInHost::BuildUnderRoot(const CWideString& path, bool layout) {
    return BuildPlainWidget(path, root, layout);
}

UIFunction StandInHost::GetUIFunction(const CWideString& name) {
    return name.IsEmpty() ? nullptr : function;
}

QorWidget* StandInHost::GetRootHolder() {
    if (holder == nullptr) holder = HeapNew<QorWidget>(WidgetKind::kLabel, CWideString());
    return holder;
}

void StandInHost::QueueDeletion(QorWidget* widget) {
    if (queuedCount == m_queueRoom) {
        const uint32_t room = m_queueRoom ? m_queueRoom * 2 : 8;
        void* block = CHeap::Realloc(queued, sizeof(QorWidget*) * room, "StandInHost", true, false);
        if (block == nullptr) {
            DeleteWidget(widget);
            return;
        }
        queued = static_cast<QorWidget**>(block);
        m_queueRoom = room;
    }
    queued[queuedCount++] = widget;
}

void StandInHost::ForgetWidget(QorWidget* widget) {
    if (focus == widget) focus = nullptr;
}

// Count and array are read again on each pass, because a nested QueueDeletion may raise the one
// and move the other.
void StandInHost::Flush() {
    // Deleting may queue more; those go in the same flush.
    for (uint32_t i = 0; i < queuedCount; ++i)
        DeleteWidget(queued[i]);
    queuedCount = 0;
}

void StandInHost::Reset() {
    // The queue goes first: it may point into the root's tree, whose widgets are gone once the
    // root is deleted.
    Flush();
    HeapDelete(root);
    root = nullptr;
    HeapDelete(holder);
    holder = nullptr;
    focus = nullptr;
}
