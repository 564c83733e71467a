// The picture box of the documents ("thumbnail"): one picture file (the first icon name, a device path)
// or bytes handed in, scaled once to fit inside the box less its border and drawn centred, with a frame
// around it when "pendraw" is on. The base's background, icons and text are not drawn.
//
// A picture that fails to decode leaves an empty handle: nothing is drawn and nothing is tried again
// until the icon or the size changes. User-interface thread only.
#pragma once

#include <cstdint>

#include "widgets/QorWidget.h"

struct ImageRef;

class QorThumbnail : public QorWidget {
public:
    explicit QorThumbnail(const CWideString& declPath);
    ~QorThumbnail() override;

    void SetIcon(const CWideString& name, int32_t second) override;
    void SetRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void Layout(GuiDrawContext* context, uint32_t flags) override;
    void Draw(GuiDrawContext* context) override;

    void LoadFile(const CWideString& name);
    void SetImageData(const uint8_t* data, uint32_t size);
    // Fills the kept handle with source stretched to fit the box less the border on each side.
    void ScaleToFit(const ImageRef* source);

    // Whether a scaled picture is held, its size and where it is drawn in the widget's frame.
    bool HasPicture() const;
    ShortRect PictureRect() const;
    int32_t BorderWidth() const { return m_border; }

private:
    void ReleaseImage();
    // Two handles: the kept one and a scratch one decode fills; false when the pool had none.
    bool TakeHandles(ImageRef** kept, ImageRef** decoded);
    void FinishLoad(ImageRef* decoded, int result);

    ImageRef* m_image = nullptr;
    int32_t m_border = 0;
};
