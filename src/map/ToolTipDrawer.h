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
    // Where the text is shown (screen pixels) and the kind of item it names.
    void SetAnchor(int32_t x, int32_t y, int32_t style) {
        m_x = x;
        m_y = y;
        m_style = style;
    }
    int32_t X() const { return m_x; }
    int32_t Y() const { return m_y; }
    int32_t Style() const { return m_style; }
    const CWideString& Text() const { return m_text; }
    bool Shown() const { return m_shown; }
    bool Animating() const { return m_animating; }

private:
    CWideString m_text;
    bool m_shown = false;
    bool m_animating = false;
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_style = 0;
};
