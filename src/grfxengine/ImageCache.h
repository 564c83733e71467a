// The image cache: named images shared by every screen, loaded once in the variants of the current
// display class. So far it holds only what the surface manager calls when the display opens: the
// display class the catalogue follows. Loading, variants and the memory budget come with the cache's
// own work.
//
// Lock: none yet; the surface manager calls it with its own lock held, on the user-interface thread.
#pragma once

class ImageCache {
public:
    ImageCache() = default;
    virtual ~ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The catalogue follows the surface manager's current layout class.
    virtual void SetDisplayClass() {}
};
