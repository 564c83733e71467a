// The map context of a view on an OpenGL ES surface manager: the 2D map is drawn as by the 2D
// context, and the landmark models go over it through GL. A pitched frame sets the camera
// (SetProjection), draws each model (DrawModel: textured, unlit triangles in 16.16 fixed point with the
// fixed-function pipeline) and lays what GL drew over the map (EndScene: the GL pixels read back into
// the key-coloured scratch surface, blitted with the key colour left out). Textures are made from a
// landmark's image pair and deleted again through the texture requests.
//
// The GL functions come from glfn::LoadGLFunctions at every construction; without them every back end
// operation answers -1 and the 2D map is drawn unchanged. GL errors are read and ignored.
// Threads: the frame's calls come on the view's drawing thread; the texture requests from the landmark
// layer, on that thread or from its destructor. No lock: textureReleased is for other threads.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "map/GLFunctions.h"
#include "map/MapContext.h"

class CQorSurfaceMgr;
class LandmarkModel;
class Surface;

// Where and how a model is drawn: its origin relative to the camera (model units), angles in degrees
// about x, y and z, scale factors.
struct ModelPlacement {
    int16_t x = 0;
    int16_t height = 0;
    int16_t z = 0;
    float angleX = 0, angleY = 0, angleZ = 0;
    float scaleX = 1, scaleY = 1, scaleZ = 1;
};

// A landmark's image pair: red, green and blue from the colour image, alpha from the alpha image's
// green, width x height texels.
struct TextureSource {
    Surface* colour = nullptr;
    Surface* alpha = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

class MapContext3D : public MapContext {
public:
    static constexpr int16_t kModelUnitDivisor = 9;
    static constexpr int32_t kMaxTextureSide = 2048;

    // The manager makes the GL surface current and reads its rows back (null: the program's).
    MapContext3D(MapView* view, CQorSurfaceMgr* manager = nullptr,
                 glfn::LibrarySource& source = glfn::RegistrySource());
    ~MapContext3D() override;

    // The forms with their arguments; each stores them and runs its slot.
    int SetProjection(int32_t a1, int32_t eyeHeight, int32_t farDistance, int32_t farWidth, int32_t a5, int32_t a6);
    int DrawModel(LandmarkModel* model, const ModelPlacement* placement, int32_t worldX, int32_t worldY);
    int RequestTexture(const TextureSource* source, LandmarkModel* model);
    int RequestTextureRelease(LandmarkModel* model);

    int InitSurface() override;
    int SetProjection() override;
    int DrawModel() override;
    int EndScene() override;
    int RequestTexture() override;
    int RequestTextureRelease() override;
    int InitGLState() override;
    int ApplyProjection() override;
    int RenderModel() override;
    int CopyFrame() override;
    int CreateTexture() override;
    int DeleteTexture() override;

    bool GLUnavailable() const { return m_glUnavailable; }
    bool SoftwareGL() const { return m_softwareGL; }
    const CDynArray<Rect>& DirtyRects() const { return m_dirtyRects; }
    // The box of the model's eight bounding corners on the screen, clamped to the frame, appended to
    // the dirty rectangles (the hardware path reads back only those).
    void MarkModelArea(int32_t worldX, int32_t worldY);

private:
    CQorSurfaceMgr* Manager() const;

    CQorSurfaceMgr* m_manager;
    glfn::Table m_gl{};
    LandmarkModel* m_model = nullptr;
    const ModelPlacement* m_placement = nullptr;
    int32_t m_eyeHeight = 0;
    int32_t m_unused5 = 0, m_unused6 = 0, m_unused1 = 0;
    int32_t m_farDistance = 0;
    int32_t m_farWidth = 0;
    CDynArray<Rect> m_dirtyRects{8};
    Rect m_frameRect = {0, 0, 0, 0};
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
    const TextureSource* m_textureSource = nullptr;
    uint8_t* m_rgba = nullptr;
    uint64_t m_rgbaBytes = 0;
    bool m_glUnavailable = false;
    bool m_softwareGL = true;
    bool m_initialised = false;
};
