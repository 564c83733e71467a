#include "platform/imaging/ImagingFactory.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::imaging {

namespace {

constexpr int kOpaqueAlpha = 255;

thread_local int t_initialised = 0;

struct Rgb {
    uint32_t r, g, b;
};

Rgb Unpack(uint16_t pixel, bool rgb555) {
    const uint32_t p = pixel;
    if (rgb555) return {((p >> 10) & 0x1F) << 3, ((p >> 5) & 0x1F) << 3, (p & 0x1F) << 3};
    return {((p >> 11) & 0x1F) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3};
}

uint16_t Pack(const Rgb& c, bool rgb555) {
    if (rgb555) return uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3);
    return uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
}

class PixbufImage final : public IImage {
public:
    explicit PixbufImage(GdkPixbuf* pixbuf) : m_pixbuf(pixbuf) {}

    int32_t GetImageInfo(ImageInfo* info) override {
        if (info == nullptr) return kNullPointer;
        info->width = uint32_t(gdk_pixbuf_get_width(m_pixbuf));
        info->height = uint32_t(gdk_pixbuf_get_height(m_pixbuf));
        return kOk;
    }

    int32_t Draw(display::HDC dc, const ImageRect* destination, const ImageRect* source) override {
        display::DcBitmap target;
        if (destination == nullptr) return kNullPointer;
        if (!display::GetDcBitmap(dc, &target)) return kInvalidArgument;
        const int imageWidth = gdk_pixbuf_get_width(m_pixbuf), imageHeight = gdk_pixbuf_get_height(m_pixbuf);
        ImageRect from = source != nullptr ? *source : ImageRect{0, 0, imageWidth, imageHeight};
        from.left = std::max(from.left, 0);
        from.top = std::max(from.top, 0);
        from.right = std::min(from.right, imageWidth);
        from.bottom = std::min(from.bottom, imageHeight);
        const int dw = destination->right - destination->left, dh = destination->bottom - destination->top;
        if (from.right <= from.left || from.bottom <= from.top || dw <= 0 || dh <= 0) return kInvalidArgument;

        GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(m_pixbuf, from.left, from.top, from.right - from.left,
                                                   from.bottom - from.top);
        if (part == nullptr) return kOutOfMemory;
        GdkPixbuf* scaled = (dw == from.right - from.left && dh == from.bottom - from.top)
                                ? GDK_PIXBUF(g_object_ref(part))
                                : gdk_pixbuf_scale_simple(part, dw, dh, GDK_INTERP_BILINEAR);
        g_object_unref(part);
        if (scaled == nullptr) return kOutOfMemory;
        Blit(scaled, target, destination->left, destination->top);
        g_object_unref(scaled);
        return kOk;
    }

    uint32_t Release() override {
        if (--m_references > 0) return m_references;
        g_object_unref(m_pixbuf);
        delete this;
        return 0;
    }

private:
    static void Blit(GdkPixbuf* picture, const display::DcBitmap& target, int left, int top) {
        const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
        const int channels = gdk_pixbuf_get_n_channels(picture), stride = gdk_pixbuf_get_rowstride(picture);
        const bool alpha = gdk_pixbuf_get_has_alpha(picture);
        const guint8* pixels = gdk_pixbuf_read_pixels(picture);
        for (int y = std::max(0, -top); y < h && top + y < target.height; ++y) {
            const guint8* row = pixels + size_t(y) * size_t(stride);
            uint16_t* out = target.bits + size_t(top + y) * size_t(target.stride);
            for (int x = std::max(0, -left); x < w && left + x < target.width; ++x) {
                const guint8* p = row + size_t(x) * size_t(channels);
                Rgb c{p[0], p[1], p[2]};
                const uint32_t a = alpha ? p[3] : kOpaqueAlpha;
                uint16_t& d = out[left + x];
                if (a != kOpaqueAlpha) {
                    const Rgb under = Unpack(d, target.rgb555);
                    c = {(c.r * a + under.r * (kOpaqueAlpha - a)) / kOpaqueAlpha,
                         (c.g * a + under.g * (kOpaqueAlpha - a)) / kOpaqueAlpha,
                         (c.b * a + under.b * (kOpaqueAlpha - a)) / kOpaqueAlpha};
                }
                d = Pack(c, target.rgb555);
            }
        }
    }

    ~PixbufImage() override = default;
    GdkPixbuf* m_pixbuf;
    uint32_t m_references = 1;
};

class PixbufFactory final : public IImagingFactory {
public:
    int32_t CreateImageFromBuffer(const void* data, uint32_t size, BufferDisposal, IImage** image) override {
        if (image == nullptr) return kNullPointer;
        *image = nullptr;
        if (data == nullptr || size == 0) return kInvalidArgument;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (loader == nullptr) return kOutOfMemory;
        GError* error = nullptr;
        bool read = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(data), size, &error);
        if (error != nullptr) g_clear_error(&error);
        // Closing tells the loader the data is complete; it must be closed even after a failed write.
        bool closed = gdk_pixbuf_loader_close(loader, &error);
        if (error != nullptr) g_clear_error(&error);
        GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (pixbuf != nullptr) g_object_ref(pixbuf);
        g_object_unref(loader);
        if (pixbuf == nullptr) return kFail;
        // One layout for Draw: 8-bit samples, three or four channels.
        if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
            g_object_unref(pixbuf);
            return kFail;
        }
        auto* made = new (std::nothrow) PixbufImage(pixbuf);
        if (made == nullptr) {
            g_object_unref(pixbuf);
            return kOutOfMemory;
        }
        *image = made;
        return kOk;
    }

    uint32_t Release() override {
        if (--m_references > 0) return m_references;
        delete this;
        return 0;
    }

private:
    ~PixbufFactory() override = default;
    uint32_t m_references = 1;
};

} // namespace

bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

int32_t CoInitializeEx(void*, uint32_t) {
    ++t_initialised;
    return kOk;
}

void CoUninitialize() {
    if (t_initialised > 0) --t_initialised;
}

int32_t CoCreateInstance(const Guid& classId, void*, uint32_t context, const Guid& interfaceId, void** object) {
    if (object == nullptr) return kNullPointer;
    *object = nullptr;
    if (t_initialised == 0) return kFail;
    if (!(classId == kClsidImagingFactory) || !(context & kClassContextInProcessServer)) return kClassNotRegistered;
    if (!(interfaceId == kIidImagingFactory)) return kNoInterface;
    auto* factory = new (std::nothrow) PixbufFactory;
    if (factory == nullptr) return kOutOfMemory;
    *object = static_cast<IImagingFactory*>(factory);
    return kOk;
}

} // namespace platform::imaging
