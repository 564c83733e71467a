// The map's tool tip: a sprite with one line of text that the map shows over a tapped item and hides
// whenever the map moves under it. Zooming, resizing and changing the mouse mode all hide it.
#pragma once

#include "dqorutil/CWideString.h"
#include "map/SpriteDrawer.h"

class ToolTipDrawer : public SpriteDrawer {
public:
    static constexpr const char* kName = "ToolTip";

    // Shows the text (visible and animating in) or, with show false, empties it and stops both.
    void Show(bool show, const char* text) {
        m_text.AssignNarrow(show && text ? text : "");
        m_shown = show;
        m_animating = show;
        SetVisible(show);
    }
    const CWideString& Text() const { return m_text; }
    bool Shown() const { return m_shown; }
    bool Animating() const { return m_animating; }

private:
    CWideString m_text;
    bool m_shown = false;
    bool m_animating = false;
};
