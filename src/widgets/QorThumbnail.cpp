/*
 * Decodes one picture into a scratch handle, scales it once into the kept handle m_image and draws
 * that copy centred in the box. LoadFile and SetImageData share this path, and FinishLoad ends it.
 * A non-null m_image means that a load was already tried, so both do nothing until ReleaseImage
 * clears it. A new icon name or box size does that, and the next Layout, which Draw runs first,
 * loads again from the icon name.
 */
#include "widgets/QorThumbnail.h"

#include "dqorutil/Rounding.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/UICfgDecl.h"
#include "widgets/UIKeywordTable.h"
#include "widgets/WidgetStyle.h"

using namespace WidgetState;

QorThumbnail::QorThumbnail(const CWideString& declPath) : QorWidget(WidgetKind::kThumbnail, declPath) {
    m_border = Decl()->GetInt(UIKeyword(UIKw::kBorderwidth), 0);
    // The stored rectangle is still zero here, so ScaleToFit stops at H <= 0 and the kept handle
    // stays unfilled. The first SetRect with another size drops that handle, and the next Layout
    // loads the picture at its real size.
    if (!Icon().IsEmpty()) LoadFile(Icon());
}

QorThumbnail::~QorThumbnail() {
    ReleaseImage();
}

void QorThumbnail::ReleaseImage() {
    if (m_image != nullptr) m_image = ImageRef::Release(m_image);
}

bool QorThumbnail::HasPicture() const {
    // The handle alone proves nothing: after a failed decode or scaling it is held but unfilled.
    return m_image != nullptr && m_image->bitmap != nullptr && m_image->width > 0 && m_image->height > 0;
}

ShortRect QorThumbnail::PictureRect() const {
    if (!HasPicture()) return ShortRect{0, 0, 0, 0};
    const ShortRect& r = StoredRect();
    const int32_t W = r.right - r.left, H = r.bottom - r.top;
    // In the widget's own frame: a picture 61 wide in a box 100 wide starts at (100 - 61) >> 1 =
    // 19.
    const int32_t x = (W - m_image->width) >> 1, y = (H - m_image->height) >> 1;
    return ShortRect{int16_t(x), int16_t(y), int16_t(x + m_image->width), int16_t(y + m_image->height)};
}

bool QorThumbnail::TakeHandles(ImageRef** kept, ImageRef** decoded) {
    ImageCache* cache = GetImageCache();
    if (cache == nullptr) return false;
    *kept = cache->NewImageRef();
    *decoded = cache->NewImageRef();
    if (*kept != nullptr && *decoded != nullptr) return true;
    if (*kept != nullptr) ImageRef::Release(*kept);
    if (*decoded != nullptr) ImageRef::Release(*decoded);
    return false;
}

void QorThumbnail::FinishLoad(ImageRef* decoded, int result) {
    if (result == 0) ScaleToFit(decoded);
    ImageRef::Release(decoded);
    // Asked for after a failure too, since an earlier picture may still be on screen.
    SetState(kNeedsRedraw, true);
}

void QorThumbnail::LoadFile(const CWideString& name) {
    if (m_image != nullptr || name.IsEmpty()) return;
    ImageRef* decoded = nullptr;
    if (!TakeHandles(&m_image, &decoded)) return;
    FinishLoad(decoded, ImageRef::LoadFromFile(decoded, name.GetBuffer()));
}

// The widget keeps only the scaled copy, not the bytes. After a change of size the caller has to
// hand them in again.
void QorThumbnail::SetImageData(const uint8_t* data, uint32_t size) {
    if (m_image != nullptr || data == nullptr || size == 0) return;
    ImageRef* decoded = nullptr;
    if (!TakeHandles(&m_image, &decoded)) return;
    FinishLoad(decoded, ImageRef::LoadFromMemory(decoded, data, size));
}

void QorThumbnail::ScaleToFit(const ImageRef* source) {
    if (m_image == nullptr || source == nullptr) return;
    const int32_t w = source->width, h = source->height;
    if (w < 1 || h < 1) return;
    const ShortRect& r = StoredRect();
    const int32_t W = r.right - r.left, H = r.bottom - r.top;
    if (H <= 0) return;
    const int64_t b2 = int64_t(m_border) * 2;
    int64_t scaledW = 0, scaledH = 0;
    // The box 100 by 80 with border 2 has the ratio 1.25. A picture of 200 by 100 (2.0) takes the
    // width, 96, and becomes 48 high; one of 100 by 200 (0.5) takes the height, 76, and becomes 38
    // wide.
    if (double(w) / double(h) < double(W) / double(H)) {
        scaledH = int64_t(H) - b2;
        scaledW = RoundToInt(double(scaledH) * w / h);
    } else {
        scaledW = int64_t(W) - b2;
        scaledH = RoundToInt(double(scaledW) * h / w);
    }
    // A border of half the box or more leaves no room: nothing to draw.
    if (scaledW < 1 || scaledH < 1 || scaledW > INT16_MAX || scaledH > INT16_MAX) return;
    ImageRef::MakeScaled(m_image, source, int32_t(scaledW), int32_t(scaledH));
}

void QorThumbnail::SetIcon(const CWideString& name, int32_t second) {
    // Compared before the base call, which overwrites Icon(). The second icon is not drawn here,
    // so its change keeps the picture.
    const bool changed = second == 0 && !name.Equals(Icon());
    QorWidget::SetIcon(name, second);
    if (changed) ReleaseImage();
}

void QorThumbnail::SetRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    const ShortRect& r = StoredRect();
    // A mere move keeps the scaled picture. The test must precede the base call, which stores the
    // new rectangle.
    if (w != r.right - r.left || h != r.bottom - r.top) ReleaseImage();
    QorWidget::SetRect(x, y, w, h);
}

void QorThumbnail::Layout(GuiDrawContext*, uint32_t) {
    if (m_image == nullptr) LoadFile(Icon());
}

void QorThumbnail::Draw(GuiDrawContext* context) {
    Layout(context, 0);
    if (context == nullptr || !HasPicture()) return;
    ImageRef* image = m_image;
    // An own reference keeps the image alive until the drawing calls are done.
    ImageRef::AddRef(image);
    const ShortRect at = PictureRect();
    if (TestState(kPenDraw, false)) {
        const WidgetStyle& style = WidgetStyleTable::Instance().Get(LayoutStyleIndex());
        SelectTextStyle(context, style.textStyle, GetDrawState(context));
        // The frame lies outside the picture: 96 by 48 with border 2 gives 100 by 52, starting 2
        // pixels further left and up.
        context->DrawRectXYWH(at.left - m_border, at.top - m_border, image->width + 2 * m_border,
                              image->height + 2 * m_border);
    }
    context->DrawImage(at, image, 0, 0, 1);
    ImageRef::Release(image);
}
