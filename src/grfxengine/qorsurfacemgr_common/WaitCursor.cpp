// The wait cursor's count, frame and drawing.
#include "grfxengine/qorsurfacemgr_common/WaitCursor.h"

#include <algorithm>

#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "platform/kernel/Clock.h"

WaitCursorLayer::WaitCursorLayer(CQorSurfaceMgr* manager) : GfxLayer(manager) {
    SetZOrder(kZOrder);
}

WaitCursorLayer::~WaitCursorLayer() {
    // OnTimer and Draw take the same lock, so neither can be using the image while it is released.
    // This m_image is the class's own ImageRef and hides the base's surface of that name.
    Lock();
    Hide();
    m_image = ImageRef::Release(m_image);
    Unlock();
}

void WaitCursorLayer::Show(bool show) {
    if (show) {
        if (++m_busy == 1) Invalidate(this, false, false);
    } else if (m_busy > 0) {
        // A surplus hide at 0 is ignored, so it cannot cancel a later show.
        if (--m_busy == 0) Hide();
    }
}

void WaitCursorLayer::SetImage(ImageRef* image) {
    Lock();
    ImageRef::Release(m_image);
    m_image = image;
    Unlock();
}

int32_t WaitCursorLayer::FrameIndex() {
    Lock();
    const int32_t index = m_index;
    Unlock();
    return index;
}

void WaitCursorLayer::OnTimer() {
    const uint32_t now = platform::GetTickCount();
    Lock();
    if (m_image != nullptr) {
        const int32_t fw = m_image->width / kFrames;
        const int32_t fh = m_image->height;
        const DisplayInfo info = Manager()->GetDisplayInfo(false);
        m_destination = {(LogicalWidth(info) - fw) / 2, (LogicalHeight(info) - fh) / 2};
        // At 250 ms the frame is 3. Ticks come every 100 ms, so 300 ms gives frame 3 and 400 ms
        // frame 5. From 720 ms on, or when a very long gap turns negative as a signed number, the
        // turn restarts at 0.
        int32_t index = int32_t(now - m_start) / int32_t(kFrameMs);
        if (index >= kFrames || index < 0) {
            m_start = now;
            index = 0;
        }
        m_index = index;
        m_sourceRect = {fw * index, std::min(0, fh), fw * (index + 1), std::max(0, fh)};
    }
    // Set even without an image, so the ticks go on and an image supplied later appears.
    SetLastTick(now);
    SetDueTick(now + kTickMs);
    Unlock();
}

void WaitCursorLayer::Draw(Surface* surface) {
    Lock();
    if (surface != nullptr && m_image != nullptr && m_image->bitmap != nullptr && m_image->mask != nullptr) {
        const RectPoint maskAt{m_sourceRect.left, m_sourceRect.top};
        surface->BltMasked(&m_destination, m_image->bitmap, &m_sourceRect, m_image->mask, &maskAt, 0, nullptr);
    }
    Unlock();
}
