/*
 * Draws a title as one line of text across the top of the screen, in a style looked up by name
 * when first needed and then kept.
 */
#include "map/MapTitleDrawer.h"

#include "grfxengine/FontManager.h"
#include "map/MapContext.h"
#include "map/MapView.h"

// Null keeps the current title; an empty text makes Draw do nothing.
void MapTitleDrawer::SetTitle(const char16_t* title) {
    if (title != nullptr) m_title.Assign(title);
}

// Without a view, or when neither name is found, m_style stays negative, so the next Draw repeats
// the lookup.
void MapTitleDrawer::LoadStyles() {
    MapView* view = GetView();
    m_style = -1;
    if (view == nullptr) return;
    CWideString name;
    name.AssignNarrow(kStyleName);
    m_style = view->GetStyleIndex(name);
    if (m_style >= 0) return;
    name.AssignNarrow(kFallbackStyleName);
    m_style = view->GetStyleIndex(name);
}

int MapTitleDrawer::Draw(MapContext* context) {
    if (context == nullptr || m_title.IsEmpty()) return 0;
    Rect screen;
    context->GetViewScreenRect(&screen);
    if (screen.right <= screen.left) return 0;
    if (m_style < 0) LoadStyles();
    context->SelectStyle(m_style, nullptr);
    const Rect line = {screen.left, screen.top + kTopMargin, screen.right, screen.top + kTopMargin + kLineHeight};
    // Neither left nor right alignment: centred across the line.
    context->DrawText(m_title.GetBuffer(), line, FontManager::kAlignTop, 1, 1);
    return 0;
}
