#include "map/SkyDrawer.h"

#include "dqorutil/CWideString.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"
#include "map/MapView.h"

void PictureLayerDrawer::OnStylesChanged() {
    m_styleIndex = StyleIndexOf(GetView(), m_styleName);
}

ImageRef* PictureLayerDrawer::FindImage(const char16_t* name) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    return cache != nullptr ? cache->GetImage(name) : nullptr;
}

bool PictureLayerDrawer::ImageSize(const char16_t* name, int16_t* size) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    return cache != nullptr && cache->GetImageSize(name, size);
}

void PictureLayerDrawer::PaintImage(MapContext* context, int32_t x, int32_t y, ImageRef* image) {
    context->DrawImageRect(Point{x, y}, image, Rect{0, 0, image->width, image->height});
}

int PictureLayerDrawer::Draw(MapContext* context) {
    m_drew = false;
    MapView* view = GetView();
    if (context == nullptr || view == nullptr || !(view->Pitch() > MapView::kPitch3D)) return 0;
    // A sheet without the style leaves the context's style as it is, and with it whatever picture
    // that names (selecting -1 would take the sheet's first entry).
    if (m_styleIndex >= 0) context->SelectStyle(m_styleIndex, nullptr);
    const char* name = context->Style().imageName;
    if (name == nullptr || name[0] == 0) return 0;
    CWideString wide;
    wide.AssignNarrow(name);
    ImageRef* image = FindImage(wide.GetBuffer());
    if (image == nullptr) return 0;
    PaintImage(context, m_x, m_y, image);
    m_drew = true;
    return 0;
}

void GradientDrawer::LoadResources(MapContext* context) {
    int16_t size[2] = {-1, -1};
    // Without the sky picture the band stays where it was.
    if (ImageSize(kSkyImage, size)) {
        m_x = 0;
        m_y = size[1];
    }
    PictureLayerDrawer::LoadResources(context);
}
