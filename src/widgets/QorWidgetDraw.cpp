// The widget base's content: where its icons and text go by its layout style, how it paints itself
// and its children through the draw context, and which drawing style and image variants its state
// asks for. Rectangles of icons and text are in the widget's own frame.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "language/ArgumentSubstitution.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "speech/Utterance.h"
#include "widgets/ConfigHelper.h"
#include "widgets/GuiRoot.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UICfgMgr.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/QorButton.h"
#include "widgets/QorWidget.h"
#include "widgets/UIGraphics.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

namespace {

// Image-cache state flags.
constexpr uint32_t kImageDisabled = 1;
constexpr uint32_t kImageFocused = 2;
constexpr uint32_t kImagePressed = 4;
constexpr uint32_t kImageToggled = 8;
constexpr uint32_t kImageMirrored = 0x10;
constexpr uint32_t kImageWhole = 64;
// Set from the widget's kSlicedStrip state, while kImageWhole is set when the icon has a step of
// zero.
constexpr uint32_t kImageSliced = 0x100;
// Drawing-state flags SelectTextStyle reads.
constexpr uint32_t kDrawDisabled = 1;
// GetDrawState hands the focused, pressed and toggled bits of m_state straight through, so these
// values have to stay equal to the WidgetState bits of the same meaning.
constexpr uint32_t kDrawFocused = 2;
constexpr uint32_t kDrawPressed = 4;
constexpr uint32_t kDrawToggled = 8;
// A path of the text files holds at most this many 8-bit characters.
constexpr size_t kMaxPathChars = 259;
constexpr uint32_t kByteOrderUnit = 0;
constexpr char16_t kCarriageReturn = 13;
constexpr uint32_t kPiecesPerTriple = 3;
constexpr uint32_t kRectNumbers = 4;
// Larger than kRectNumbers on purpose: a rectangle list with five numbers is counted as five and
// refused, instead of passing as its first four.
constexpr uint32_t kMaxListNumbers = 8;
constexpr uint32_t kMaxNumberChars = 31;
// The utterance class of a text read aloud for help.
constexpr int32_t kHelpSpeechClass = 12;

// Rounds toward zero to an even number: 7 gives 6 and -7 gives -6.
int32_t Even(int32_t n) {
    return (n / 2) * 2;
}

// The rectangle mirrored inside a box of the given width.
void Mirror(ShortRect* r, int32_t width) {
    // The width is kept and only the position changes. In a box 101 wide, 10..31 has w = 21, so
    // left = 100 - 10 - 20 = 70 and the result is 70..91.
    const int32_t w = r->right - r->left;
    const int32_t left = Even(width) - r->left - Even(w);
    r->left = int16_t(left);
    r->right = int16_t(left + w);
}

CWideString Concat(const CWideString& a, const char16_t* b) {
    CWideString s = a;
    s.Append(b);
    return s;
}

bool StyleExists(GuiDrawContext* context, const CWideString& name) {
    return context->FindStyleIndex(name.GetNarrowText()) >= 0;
}

// Coordinates are narrowed to 16 bits, so callers have to keep them within the int16_t range.
ShortRect Rect16(int32_t l, int32_t t, int32_t r, int32_t b) {
    return ShortRect{int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
}

} // namespace

// The name is kept even when no style is found for it; the index then falls back to 0. A redraw is
// requested only if the index changes, and no layout is done here.
void QorWidget::SetDrawType(const CWideString& name) {
    m_drawType = name;
    const int32_t index = WidgetStyleTable::Instance().FindOrLoad(name);
    const int16_t styleIndex = int16_t(index < 0 ? 0 : index);
    if (styleIndex == m_styleIndex) return;
    m_styleIndex = styleIndex;
    SetState(kNeedsRedraw, true);
}

// Setting an equal text returns early, so a pending entry is cancelled only when the text really
// changes.
void QorWidget::SetAltText(const CWideString& text) {
    if (text.Equals(m_altText)) return;
    m_altText = text;
    CancelPendingEntry();
}

void QorWidget::SetBackground(const CWideString& name) {
    if (name.Equals(m_background)) return;
    m_background = name;
    SetState(kNeedsRedraw, true);
}

// The two paths give separate sets of flags: focused and pressed while painting to a layer,
// toggled and disabled otherwise. A text style is therefore never asked for focus and disabled
// together through this method.
uint32_t QorWidget::GetDrawState(GuiDrawContext*) {
    if (IsPaintingToLayer()) return m_state & (kFocused | kPressed);
    uint32_t flags = m_state & kToggled;
    if (TestState(kDisabled, true)) flags |= kDrawDisabled;
    return flags;
}

// Unlike GetDrawState, painting to a layer adds the pressed and focused flags to the disabled and
// toggled ones instead of replacing them. The argument chooses which of the two reverse states
// mirrors the image.
uint32_t QorWidget::GetImageFlags(bool background) {
    uint32_t flags = 0;
    if (TestState(kDisabled, true)) flags |= kImageDisabled;
    if (m_state & kToggled) flags |= kImageToggled;
    if (m_state & (background ? kReverseBackground : kReverseIcon)) flags |= kImageMirrored;
    if (m_state & kSlicedStrip) flags |= kImageSliced;
    if (IsPaintingToLayer()) {
        if (m_state & kPressed) flags |= kImagePressed;
        if (m_state & kFocused) flags |= kImageFocused;
    }
    return flags;
}

// Builds a style name from the base and the state, keeping the best name that exists. With toggled
// and disabled set and base "Tab", it tries "TabToggled", then "TabToggledDisabled"; if the first
// is missing, the second try is "TabDisabled". A name that isn't found leaves the previous one in
// place.
void QorWidget::SelectTextStyle(GuiDrawContext* context, const CWideString& base, uint32_t flags) {
    if (context == nullptr) return;
    CWideString name = base;
    // Pressed wins over focused, and either one hides toggled and disabled. A missing variant
    // falls back to the shared DefaultPressed or DefaultFocus style, not to the base.
    if (flags & kDrawPressed) {
        const CWideString pressed = Concat(base, u"Pressed");
        name.Assign(StyleExists(context, pressed) ? pressed.GetBuffer() : u"DefaultPressed");
    } else if (flags & kDrawFocused) {
        const CWideString focused = Concat(base, u"Focus");
        name.Assign(StyleExists(context, focused) ? focused.GetBuffer() : u"DefaultFocus");
    } else {
        if (flags & kDrawToggled) {
            const CWideString toggled = Concat(base, u"Toggled");
            if (StyleExists(context, toggled)) name = toggled;
        }
        if (flags & kDrawDisabled) {
            const CWideString disabled = Concat(name, u"Disabled");
            if (StyleExists(context, disabled)) name = disabled;
        }
    }
    // The chosen name may itself be absent, as when neither the base nor a shared fallback is
    // defined, so "Default" is looked up as the last resort.
    int32_t index = context->FindStyleIndex(name.GetNarrowText());
    if (index < 0) index = context->FindStyleIndex("Default");
    context->SelectStyle(index, nullptr);
}

// The icons have to be placed before the text, because LayoutText reads m_iconRect. A null context
// gets through: SelectTextStyle returns at once and LayoutIcon passes on a null style.
void QorWidget::Layout(GuiDrawContext* context, uint32_t) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(m_styleIndex);
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    LayoutIcon(context, true);
    LayoutIcon(context, false);
    LayoutText(context);
    // Mirroring comes last, since LayoutText needs the first icon's unmirrored edges. Doing it
    // earlier would put the text on the wrong side of the icon.
    if (LanguageIsArabic()) {
        const int32_t width = m_rect.right - m_rect.left;
        Mirror(&m_iconRect, width);
        Mirror(&m_icon2Rect, width);
        Mirror(&m_textRect, width);
    }
}

void QorWidget::LayoutIcon(GuiDrawContext* context, bool first) {
    const CWideString& name = first ? m_icon : m_icon2;
    if (name.IsEmpty()) return;
    const int32_t step = first ? m_iconStep : m_icon2Step;
    const int32_t index = first ? m_iconIndex : m_icon2Index;
    // These flags must match the ones DrawIcon requests, or the size measured here could belong to
    // a different image variant than the one painted.
    const uint32_t flags = GetImageFlags(false) | (step == 0 ? kImageWhole : 0);
    UIGraphics& g = GetUIGraphics();
    int32_t imageW = 0, imageH = 0;
    if (!g.ImageSize(name, context ? &context->Style() : nullptr, flags, index, &imageW, &imageH)) return;
    // A nonzero step, scaled, is the width of the icon's rectangle in place of the image's full
    // width. The height comes from the image in both cases.
    const int32_t w = step != 0 ? g.ScaleX(step) : imageW;
    const int32_t h = imageH;
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(m_styleIndex);
    const int32_t ox = first ? style.icon1OffsetX : style.icon2OffsetX;
    const int32_t oy = first ? style.icon1OffsetY : style.icon2OffsetY;
    const uint8_t bits = first ? style.icon1Anchor : style.icon2Anchor;
    const int32_t W = m_rect.right - m_rect.left, H = m_rect.bottom - m_rect.top;
    // Centred unless an anchor bit says otherwise: with W = 100 and w = 40, x is 30, or 0 for west
    // and 60 for east. If opposite bits are both set, west and north win. The style's offset is
    // added afterwards.
    int32_t x = (W - w) / 2, y = (H - h) / 2;
    if (bits & StyleAnchor::kWest) x = 0;
    else if (bits & StyleAnchor::kEast) x = W - w;
    if (bits & StyleAnchor::kNorth) y = 0;
    else if (bits & StyleAnchor::kSouth) y = H - h;
    (first ? m_iconRect : m_icon2Rect) = Rect16(ox + x, oy + y, ox + x + w, oy + y + h);
}

// Only the first icon makes room for the text; the second one has no influence on it.
void QorWidget::LayoutText(GuiDrawContext*) {
    const WidgetStyle& s = WidgetStyleTable::Instance().Get(m_styleIndex);
    const ShortRect& i = m_iconRect;
    const int32_t W = m_rect.right - m_rect.left, H = m_rect.bottom - m_rect.top;
    // g and t are the left and top of the area left for the text, f and l its width and height. It
    // starts as the whole widget, and the placement cuts the icon's part away.
    int32_t g = 0, t = 0, f = W, l = H;
    switch (s.textPlacement) {
    // With H = 60 and an icon ending at 40, t is 40 and l is 20, so the text runs from 40 to 60
    // before padding.
    case TextPlacement::kBelowIcon:
        t = i.bottom;
        l = H - i.bottom;
        break;
    case TextPlacement::kAboveIcon: l = i.top; break;
    case TextPlacement::kLeftOfIcon: f = i.left; break;
    // With W = 200 and an icon ending at 50, g is 50 and f is 150, so the right edge g + f stays
    // at 200.
    case TextPlacement::kRightOfIcon:
        g = i.right;
        f = W - i.right;
        break;
    default: break;
    }
    // Padding moves all four edges inward, while the offset moves just the left and top ones. With
    // W = 100, offset 5 and padding 3, the text spans 8 to 97.
    m_textRect = Rect16(s.textOffsetX + s.textPaddingX + g, s.textOffsetY + s.textPaddingY + t, g + f - s.textPaddingX,
                        t + l - s.textPaddingY);
}

// The clip is in the parent's frame, as is the widget's rectangle. The kVisible state is not
// tested here for the widget itself; the loop below tests it for the children before calling this.
void QorWidget::Paint(GuiDrawContext* context, const ShortRect& clip) {
    if (context == nullptr) return;
    const ShortRect rect = GetRect();
    const int32_t left = rect.left > clip.left ? rect.left : clip.left;
    const int32_t top = rect.top > clip.top ? rect.top : clip.top;
    const int32_t right = rect.right < clip.right ? rect.right : clip.right;
    const int32_t bottom = rect.bottom < clip.bottom ? rect.bottom : clip.bottom;
    // An empty intersection skips the children too, as they are clipped to their parent and
    // couldn't show.
    if (right <= left || bottom <= top) return;
    // Set while the origin is still the parent's, because this intersection is in the parent's
    // frame.
    context->SetClip(Rect16(left, top, right, bottom));
    // Origins add up going down the tree: a parent at x = 100 and a rectangle starting at 20 give
    // 120. The saved value is put back at the end so that the next sibling starts from the
    // parent's origin again.
    const GuiOrigin saved = context->origin;
    context->origin = GuiOrigin{int16_t(saved.x + rect.left), int16_t(saved.y + rect.top)};
    // The same visible area moved into the widget's own frame, which is the parent's frame for its
    // children. A widget at 20..120 under a clip of 50..100 passes on 30..80.
    const ShortRect inner = Rect16(left - rect.left, top - rect.top, right - rect.left, bottom - rect.top);
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(m_styleIndex);
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    Draw(context);
    const uint32_t n = GetChildCount();
    // Children are painted after the widget's own content and in index order, so later ones cover
    // earlier ones.
    for (uint32_t i = 0; i < n; ++i) {
        QorWidget* child = Child(i);
        if (child != nullptr && (child->m_state & kVisible)) child->Paint(context, inner);
    }
    context->origin = saved;
}

// The order sets what covers what: background, first icon, second icon, then text on top.
void QorWidget::Draw(GuiDrawContext* context) {
    DrawBackground(context);
    if (!m_icon.IsEmpty()) DrawIcon(context, true);
    if (!m_icon2.IsEmpty()) DrawIcon(context, false);
    DrawText(context);
}

void QorWidget::DrawIcons(GuiDrawContext* context) {
    if (!m_icon.IsEmpty()) DrawIcon(context, true);
    if (!m_icon2.IsEmpty()) DrawIcon(context, false);
}

void QorWidget::DrawBackground(GuiDrawContext* context) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(m_styleIndex);
    // Each drawing step selects the style again, so it can be called by itself and doesn't depend
    // on what was selected before.
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    const int32_t W = m_rect.right - m_rect.left, H = m_rect.bottom - m_rect.top;
    // Drawn before the image, which fills the same rectangle and so goes over it.
    if (m_state & kPenDraw) context->DrawRectXYWH(0, 0, W, H);
    if (m_background.IsEmpty()) return;
    ImageCache* cache = GetImageCache();
    // The plain request lends the handle: nothing to release.
    ImageRef* image = cache ? cache->GetImage(m_background.GetBuffer(), GetImageFlags(true), &context->Style()) : nullptr;
    if (image != nullptr) context->DrawImage(Rect16(0, 0, W, H), image, 0, 0, 1);
}

// Uses the rectangle left by the last Layout, so that has to run after the icon, its step or the
// style changes.
void QorWidget::DrawIcon(GuiDrawContext* context, bool first) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(m_styleIndex);
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    const CWideString& name = first ? m_icon : m_icon2;
    const int32_t step = first ? m_iconStep : m_icon2Step;
    const int32_t index = first ? m_iconIndex : m_icon2Index;
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return;
    ImageRequest request;
    request.name = name.GetBuffer();
    request.flags = GetImageFlags(false) | (step == 0 ? kImageWhole : 0);
    request.index = index;
    request.style = &context->Style();
    if (ImageRef* image = cache->GetImage(request))
        context->DrawImage(first ? m_iconRect : m_icon2Rect, image, GetUIGraphics().ScaleX(step), index,
                           (m_state & kSlicedStrip) ? 1 : 0);
}

void QorWidget::DrawText(GuiDrawContext* context) {
    const WidgetStyle& style = WidgetStyleTable::Instance().Get(m_styleIndex);
    SelectTextStyle(context, style.textStyle, GetDrawState(context));
    // The text is drawn with the style chosen above; an empty text leaves that style selected in
    // the context.
    if (m_text.IsEmpty()) return;
    context->DrawWidgetText(m_textRect, m_text, this, style.textAnchor, m_autoShrink, m_textMaxLines);
}

// ---- texts and images set by name, file and key ----

uint32_t ParseNumberList(const CWideString& text, char16_t separator, int32_t* out, uint32_t room) {
    const char16_t* p = text.GetBuffer();
    const uint32_t n = text.GetLength();
    uint32_t count = 0;
    // The condition is at <= n because at becomes end + 1 after the last piece, which ends the
    // loop. Empty pieces are skipped, so "1  2" split at spaces gives two numbers.
    for (uint32_t at = 0; at <= n && count < room;) {
        uint32_t end = at;
        while (end < n && p[end] != separator)
            ++end;
        const uint32_t length = end - at;
        if (length > 0) {
            char piece[kMaxNumberChars + 1];
            // Longer pieces are cut to the buffer, leaving one place for the terminating zero.
            const uint32_t take = length < kMaxNumberChars ? length : kMaxNumberChars;
            bool hex = false;
            for (uint32_t i = 0; i < take; ++i) {
                // A character outside ASCII becomes '?', which ends the number for strtol. An x
                // anywhere in the piece selects base 16, so "0x1F" gives 31.
                piece[i] = p[at + i] < 0x80 ? char(p[at + i]) : '?';
                hex = hex || piece[i] == 'x' || piece[i] == 'X';
            }
            piece[take] = 0;
            // A piece without leading digits still counts, as the number 0, so the returned count
            // says how many pieces there were and not how many were valid.
            out[count++] = int32_t(std::strtol(piece, nullptr, hex ? 16 : 10));
        }
        at = end + 1;
    }
    return count;
}

void QorWidget::SetTextFromFile(const CWideString& fileName) {
    // The name comes from a UI document: it names a file of the info folder, never one outside it.
    const std::u16string name(fileName.GetBuffer(), fileName.GetLength());
    // The two dots are refused anywhere in the name, so even "a..b" is turned down.
    if (name.find(u"..") != std::u16string::npos || name.find(u':') != std::u16string::npos ||
        (!name.empty() && (name[0] == u'/' || name[0] == u'\\'))) {
        ShowUIConfigError(this, "QorWidget::SetTextFromFile() -- File name '%s' refused", fileName.GetNarrowText());
        // A failure clears the text instead of leaving the former one on show.
        SetText(CWideString());
        return;
    }
    // Zero-filled so that without a config store the directory is an empty string and the path is
    // the file name alone.
    char directory[kMaxPathChars + 1] = {};
    if (ConfigStore* store = GetConfigStore()) store->GetDirectory("LRInfoDir", directory, sizeof directory, true);
    std::string path = std::string(directory) + fileName.GetNarrowText();
    if (path.size() > kMaxPathChars) path.resize(kMaxPathChars);
    CWideString widePath;
    widePath.AssignNarrow(path.c_str());
    if (!FileExistsWide(widePath)) {
        ShowUIConfigError(this, "QorWidget::SetTextFromFile() -- File '%s' not found", path.c_str());
        SetText(CWideString());
        return;
    }
    uint8_t* bytes = nullptr;
    const uint32_t size = FileLoad(path.c_str(), &bytes);
    CWideString text;
    if (size >= 2) {
        // Two bytes make one unit and an odd last byte is dropped: 7 bytes give 3 units. A file
        // under 2 bytes gives an empty text.
        const uint32_t units = size / 2;
        std::u16string units16(units, u' ');
        for (uint32_t i = 0; i < units; ++i) {
            // The low byte comes first: 0x41 followed by 0x00 is 'A'.
            const char16_t unit = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            // The first unit is replaced whatever it holds, so the text begins with a space.
            // Carriage returns also become spaces, while line feeds stay and break the lines.
            units16[i] = (i == kByteOrderUnit || unit == kCarriageReturn) ? u' ' : unit;
        }
        text.Assign(units16.data(), int32_t(units));
    }
    // The characters were copied out above, so the loaded buffer can be released before the text
    // is set.
    ProgramFree(bytes);
    SetText(text);
}

// The current text serves as the pattern, so the text with the placeholder has to be set before
// this call.
void QorWidget::SetTextNumber(int32_t n) {
    SetText(FormatWithArgs(m_text, CWideString::FromInt(n)));
}

// Reads triples of widget name, property and value: "title;text;Hello;ok;visible;0" sets one text
// and hides one widget.
void QorWidget::StyleCustomization() {
    UICfgDecl* d = Decl();
    const CWideString value = d ? d->GetString(UIKeyword(UIKw::kStylecustomization), UIKeyword(UIKw::kEmptyText))
                                : CWideString();
    if (value.IsEmpty()) return;
    // The pieces between every ';'.
    std::vector<CWideString> pieces;
    const char16_t* p = value.GetBuffer();
    const uint32_t n = value.GetLength();
    // Empty pieces are kept here, unlike in ParseNumberList, since an empty value is meaningful
    // and the positions matter. A closing ';' adds an empty piece, so "a;b;c;" has four and is
    // refused.
    for (uint32_t at = 0; at <= n;) {
        uint32_t end = at;
        while (end < n && p[end] != u';')
            ++end;
        CWideString piece;
        piece.Assign(p + at, int32_t(end - at));
        pieces.push_back(piece);
        at = end + 1;
    }
    if (pieces.size() % kPiecesPerTriple != 0) {
        ShowUIConfigError(this, "StyleCustomization is malformed.");
        return;
    }
    // Triples take effect one by one: an unknown widget name stops the loop, but the changes made
    // before it remain.
    for (size_t i = 0; i < pieces.size(); i += kPiecesPerTriple) {
        QorWidget* w = FindChild(pieces[i], true);
        if (w == nullptr) {
            ShowUIConfigError(this, "StyleCustomization couldn't find widget named '%S'", pieces[i].GetBuffer());
            return;
        }
        const CWideString& property = pieces[i + 1];
        const CWideString& v = pieces[i + 2];
        // For visible and disabled, just the exact text "1" means on. The closedlg property is the
        // other way round: anything but "0" counts as 1.
        const bool one = v.EqualsText(u"1");
        // A property name that matches no branch is passed over without an error.
        if (property.EqualsText(u"text")) w->SetText(v);
        else if (property.EqualsText(u"background")) w->SetBackground(v);
        else if (property.EqualsText(u"icon")) w->SetIcon(v, 0);
        else if (property.EqualsText(u"onclick")) w->m_onClick = Host() ? Host()->GetUIFunction(v) : nullptr;
        else if (property.EqualsText(u"visible")) w->SetState(kVisible, one);
        else if (property.EqualsText(u"closedlg")) w->SetCloseDlg(v.EqualsText(u"0") ? 0 : 1);
        else if (property.EqualsText(u"disabled")) w->SetState(kDisabled, one);
        else if (property.EqualsText(u"alttext")) w->SetAltText(v);
        else if (property.EqualsText(u"rect")) {
            int32_t numbers[kMaxListNumbers];
            // Any count other than four leaves the rectangle as it was.
            if (ParseNumberList(v, u' ', numbers, kMaxListNumbers) == kRectNumbers)
                w->SetRect(numbers[0], numbers[1], numbers[2], numbers[3]);
        }
        else if (property.EqualsText(u"widget2show")) {
            // A custom widget may carry a button's kind without being one.
            auto* button = w->Kind() == WidgetKind::kButton || w->Kind() == WidgetKind::kExecButton
                               ? dynamic_cast<QorButton*>(w)
                               : nullptr;
            if (button != nullptr) button->SetPopupName(v);
        }
    }
}

CWideString GetGuiDataString(const CWideString& section, const CWideString& key) {
    UIKeywordTable::Instance();
    CWideString path = UIKeyword(UIKw::kGuidataPrefix);
    path.Append(section);
    UICfgDecl* d = UICfgMgr::Instance().FindDecl(path, false, true);
    // The default declaration counts as not found, so its values are not mistaken for the
    // section's own.
    if (d == nullptr || d == UICfgMgr::Instance().DefaultDecl()) return CWideString();
    // The key is lowered on a copy before the lookup; the section is used as given.
    CWideString lowered = key;
    lowered.MakeLower();
    return d->GetString(lowered, CWideString());
}

// The property name does double duty: it is the section to look in and the choice of what to set.
// A missing entry gives an empty value, which is still set and so clears the old one.
void QorWidget::SetGuiDataProperty(const CWideString& property, const CWideString& key) {
    const CWideString value = GetGuiDataString(property, key);
    if (property.Compare(UIKeyword(UIKw::kText), true) == 0) SetText(value);
    else if (property.Compare(UIKeyword(UIKw::kIcon), true) == 0) SetIcon(value, 0);
    else if (property.Compare(UIKeyword(UIKw::kBackground), true) == 0) SetBackground(value);
}

void QorWidget::SpeakText(const CWideString& text) {
    if (text.IsEmpty()) return;
    SpeechMgr* speech = GetSpeechMgr();
    if (speech == nullptr || !speech->ttsHelp) return;
    Utterance utterance;
    utterance.msgClass = kHelpSpeechClass;
    Language* language = GetLanguage();
    // Without a language object the text is spoken as it was passed in.
    utterance.text = language ? language->TranslateToString(text.GetNarrowText()) : text;
    speech->Say(utterance);
}
