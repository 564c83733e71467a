// The wait cursor: the manager's own layer, above every other, showing one of the nine frames of the
// skin image "wait_cursor_strip" in the middle of the screen while the user interface is busy. The
// frame follows the time since the animation started, so a late tick skips frames instead of slowing
// the turn.
//
// Threads: ShowWaitCursor's count belongs to the user-interface thread; OnTimer and Draw run on the
// drawing thread under the layer lock, and so do the image's changes (SetImage).
#pragma once

#include <cstdint>

#include "grfxengine/qorsurfacemgr_common/GfxLayer.h"

struct ImageRef;

class WaitCursorLayer final : public GfxLayer {
public:
    static constexpr int32_t kFrames = 9;
    static constexpr uint32_t kFrameMs = 80;
    static constexpr uint32_t kTickMs = 100;
    static constexpr uint32_t kZOrder = 0xFFFFFFFF;

    explicit WaitCursorLayer(CQorSurfaceMgr* manager);
    ~WaitCursorLayer() override;

    // Counts busy requests: the first shows the cursor at once, the matching last hides it.
    void Show(bool show);
    int32_t BusyCount() const { return m_busy; }
    // Takes over one reference of the image (null: none); the previous one is released.
    void SetImage(ImageRef* image);
    // The frame now showing (tests).
    int32_t FrameIndex();

    void OnTimer() override;
    void Draw(Surface* surface) override;
    void OnLayoutChanged() override {}
    void OnAnimationsRequested() override {}

private:
    uint32_t m_start = 0;
    int32_t m_busy = 0;
    int32_t m_index = 0;
    ImageRef* m_image = nullptr; // layer lock
};
