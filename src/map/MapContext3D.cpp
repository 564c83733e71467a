/*
 * Draws landmark models with fixed-function OpenGL ES calls and lays the finished pixels over a
 * map drawn in 2D. Forms with arguments store them in members that the parameterless overrides
 * read, so drawing and texture requests share m_model. A frame runs SetProjection, which clears
 * the GL buffers, then DrawModel for each model, then EndScene, which copies the pixels back and
 * blends them in.
 */
#include "map/MapContext3D.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/LandmarkModel.h"
#include "map/MapView.h"

namespace {

// GL enumerations and values (OpenGL ES 1.x).
constexpr uint32_t kGlAlphaTest = 0x0BC0;
constexpr uint32_t kGlBlend = 0x0BE2;
constexpr uint32_t kGlTexture2D = 0x0DE1;
constexpr uint32_t kGlDepthTest = 0x0B71;
constexpr uint32_t kGlCullFace = 0x0B44;
constexpr uint32_t kGlColourAndDepth = 0x4100;
constexpr uint32_t kGlFlat = 0x1D00;
constexpr uint32_t kGlLessOrEqual = 0x0203;
constexpr uint32_t kGlCounterClockwise = 0x0901;
constexpr uint32_t kGlBack = 0x0405;
constexpr uint32_t kGlGreater = 0x0206;
constexpr float kAlphaThreshold = 0.1f;
constexpr uint32_t kGlProjection = 0x1701;
constexpr uint32_t kGlModelView = 0x1700;
constexpr uint32_t kGlVertexArray = 0x8074;
constexpr uint32_t kGlNormalArray = 0x8075;
constexpr uint32_t kGlColorArray = 0x8076;
constexpr uint32_t kGlTexCoordArray = 0x8078;
constexpr uint32_t kGlShort = 0x1402;
constexpr uint32_t kGlFloat = 0x1406;
constexpr uint32_t kGlUnsignedByte = 0x1401;
constexpr uint32_t kGlTriangles = 4;
constexpr uint32_t kGlMagFilter = 0x2800;
constexpr uint32_t kGlMinFilter = 0x2801;
constexpr float kGlLinear = 9729.0f;
constexpr uint32_t kGlTextureEnv = 0x2300;
constexpr uint32_t kGlTextureEnvMode = 0x2200;
constexpr float kGlReplace = 7681.0f;
constexpr uint32_t kGlRgba = 0x1908;
// Magenta 0.996, 0, 0.996 with alpha 0: the scratch surface's key colour.
constexpr int32_t kClearMagenta = 0xFF00;
constexpr int32_t kFixedOne = 0x10000;
// The model is drawn at 90 % about the centre of its footprint.
constexpr float kModelShrink = 0.9f;
constexpr int32_t kMicroDegreesPerMetre = 9;

// Converts whole units to 16.16 fixed point: -3 becomes -196608. The result is 32 bits wide, so
// units must stay within -32768 to 32767.
int32_t Fx(int64_t units) {
    return int32_t(units * kFixedOne);
}

int32_t Even(int32_t v) {
    return v & 1 ? v - 1 : v;
}

int32_t EvenUp(int32_t v) {
    return v & 1 ? v + 1 : v;
}

} // namespace

// The functions are loaded first because InitSurface calls through m_gl. A view that is not 3D at
// this moment gets no GL state until InitSurface is called.
MapContext3D::MapContext3D(MapView* view, CQorSurfaceMgr* manager, glfn::LibrarySource& source)
    : MapContext(view), m_manager(manager) {
    ConfigStore* store = GetConfigStore();
    m_softwareGL = store == nullptr || store->GetInt("User Settings", "UseSoftwareOpenGL") != 0;
    m_glUnavailable = glfn::LoadGLFunctions(m_softwareGL, &m_gl, source) != 0;
    if (Is3D()) InitSurface();
}

// Is3D reads the view, so the view must outlive this context or be detached with SetView(nullptr)
// first.
MapContext3D::~MapContext3D() {
    if (!m_glUnavailable && m_initialised && Is3D()) {
        // The GL objects belong to the surface: deletes and state changes free nothing unless current.
        if (CQorSurfaceMgr* manager = Manager()) manager->MakeAccelerationCurrent(true);
        for (uint32_t state : {kGlAlphaTest, kGlBlend, kGlTexture2D, kGlDepthTest, kGlCullFace})
            m_gl.Disable(state);
        m_gl.Clear(kGlColourAndDepth);
    }
    ProgramFree(m_rgba);
}

CQorSurfaceMgr* MapContext3D::Manager() const {
    return m_manager != nullptr ? m_manager : GetSurfaceMgr();
}

// The frame size is set only here, so this has to run again when the view's rectangle changes. The
// surface must be current before InitGLState, since GL calls act on the current context.
int MapContext3D::InitSurface() {
    if (m_glUnavailable) return -1;
    const MapView* view = View();
    m_frameWidth = view != nullptr ? view->ScreenRect().right - view->ScreenRect().left : 0;
    m_frameHeight = view != nullptr ? view->ScreenRect().bottom - view->ScreenRect().top : 0;
    m_frameRect = {0, 0, m_frameWidth, m_frameHeight};
    CQorSurfaceMgr* manager = Manager();
    if (manager == nullptr || !manager->MakeAccelerationCurrent(true)) return -1;
    InitGLState();
    m_initialised = true;
    return 0;
}

int MapContext3D::SetProjection(int32_t a1, int32_t eyeHeight, int32_t farDistance, int32_t farWidth, int32_t a5,
                                int32_t a6) {
    m_unused1 = a1;
    m_eyeHeight = eyeHeight;
    m_farDistance = farDistance;
    m_farWidth = farWidth;
    m_unused5 = a5;
    m_unused6 = a6;
    return SetProjection();
}

int MapContext3D::SetProjection() {
    if (m_glUnavailable) return -1;
    ApplyProjection();
    return 0;
}

// Keeps pointers, not copies, so model and placement must live until the drawing is done.
// MarkModelArea needs m_model set first.
int MapContext3D::DrawModel(LandmarkModel* model, const ModelPlacement* placement, int32_t worldX, int32_t worldY) {
    if (m_glUnavailable) return -1;
    m_model = model;
    m_placement = placement;
    // The software renderer draws in the order given; without the depth order the models are drawn
    // as they come (hardware path: only their screen boxes are read back).
    if (!m_softwareGL) MarkModelArea(worldX, worldY);
    return DrawModel();
}

int MapContext3D::DrawModel() {
    if (m_glUnavailable) return -1;
    if (m_model == nullptr || m_placement == nullptr) return 0;
    RenderModel();
    return 0;
}

int MapContext3D::RequestTexture(const TextureSource* source, LandmarkModel* model) {
    m_textureSource = source;
    m_model = model;
    return RequestTexture();
}

int MapContext3D::RequestTexture() {
    if (m_glUnavailable) return -1;
    return CreateTexture();
}

int MapContext3D::RequestTextureRelease(LandmarkModel* model) {
    m_model = model;
    return RequestTextureRelease();
}

int MapContext3D::RequestTextureRelease() {
    if (m_glUnavailable) return -1;
    return DeleteTexture();
}

int MapContext3D::EndScene() {
    if (m_glUnavailable) return -1;
    // The scratch surface is cleared before the copy so that pixels outside the areas read back
    // hold the key colour and drop out of the blit.
    ClearScratch();
    CopyFrame();
    if (Scratch() != nullptr && Target() != nullptr) {
        const int32_t alpha = Style().alpha;
        Target()->Blt(nullptr, Scratch(), nullptr, kScratchBlendFlags, &alpha);
    }
    return 0;
}

int MapContext3D::InitGLState() {
    m_gl.GetError();
    m_gl.ShadeModel(kGlFlat);
    // Empty pixels must carry the key colour, or the blit in EndScene would paint the background
    // over the map.
    m_gl.ClearColorx(kClearMagenta, 0, kClearMagenta, 0);
    m_gl.ClearDepthx(kFixedOne);
    m_gl.Enable(kGlDepthTest);
    // glClear obeys the depth mask, so depth writes must be on before the clear below.
    m_gl.DepthMask(1);
    m_gl.DepthFunc(kGlLessOrEqual);
    m_gl.FrontFace(kGlCounterClockwise);
    m_gl.Enable(kGlCullFace);
    m_gl.CullFace(kGlBack);
    m_gl.Clear(kGlColourAndDepth);
    m_gl.GetError();
    m_gl.Enable(kGlAlphaTest);
    // Drops nearly transparent fragments before they write colour or depth, so what lies behind
    // shows through: an alpha byte of 25 (0.098) fails, 26 (0.102) passes.
    m_gl.AlphaFunc(kGlGreater, kAlphaThreshold);
    m_gl.Enable(kGlTexture2D);
    m_gl.GetError();
    return 0;
}

// Fits the frustum to flat ground eyeHeight below the eye: the bottom edge meets it at distance
// eyeHeight, the top edge at farDistance, where the view is farWidth wide. With h 300, d 1200 and
// w 800, half is 100 and top 75. A zero distance returns before the divisions and leaves the
// buffers uncleared.
int MapContext3D::ApplyProjection() {
    m_gl.Viewport(0, 0, m_frameWidth, m_frameHeight);
    m_gl.MatrixMode(kGlProjection);
    m_gl.LoadIdentity();
    const int64_t h = m_eyeHeight, d = m_farDistance, w = m_farWidth;
    if (d == 0) return 0;
    // Integer divisions, truncating toward zero.
    const int64_t half = (w * h) / (2 * d);
    const int64_t top = (h * h) / d;
    m_gl.Frustumx(Fx(-half), Fx(half), Fx(-h), Fx(-top), Fx(h), Fx(d));
    m_gl.MatrixMode(kGlModelView);
    m_gl.LoadIdentity();
    m_gl.Translatex(0, Fx(-h), 0);
    // Wipes the previous frame's models; a projection set between two models would erase the
    // first.
    m_gl.Clear(kGlColourAndDepth);
    m_gl.GetError();
    return 0;
}

// GL applies the last matrix call to the vertices first: centre the footprint, scale, shift back,
// turn about y, z and x, then move to the placement. ApplyProjection must have left the model-view
// matrix selected, because the push precedes MatrixMode.
int MapContext3D::RenderModel() {
    const LandmarkModel* m = m_model;
    const ModelPlacement* p = m_placement;
    if (m == nullptr || p == nullptr) return 0;
    const int16_t* box = m->Box();
    m_gl.PushMatrix();
    const int16_t cx = int16_t((box[0] + box[3]) / 2), cz = int16_t((box[2] + box[5]) / 2);
    m_gl.MatrixMode(kGlModelView);
    m_gl.LoadIdentity();
    m_gl.Translatex(Fx(p->x), Fx(int64_t(p->height) - m_eyeHeight), Fx(p->z));
    m_gl.Rotatef(p->angleX, 1, 0, 0);
    m_gl.Rotatef(p->angleZ, 0, 0, 1);
    m_gl.Rotatef(p->angleY, 0, 1, 0);
    // y is not shifted, so the model shrinks towards height 0 and stays on the ground. With x from
    // 10 to 30 and scale 1, the corner at 30 lands on 29.
    m_gl.Translatex(Fx(cx), 0, Fx(cz));
    m_gl.Scalef(p->scaleX * kModelShrink, p->scaleY * kModelShrink, p->scaleZ * kModelShrink);
    m_gl.Translatex(Fx(-cx), 0, Fx(-cz));
    m_gl.GetError();
    if (m->textureName != 0) m_gl.BindTexture(kGlTexture2D, m->textureName);
    m_gl.Color4f(m->Colour()[0], m->Colour()[1], m->Colour()[2], 1.0f);
    m_gl.GetError();
    const struct {
        const void* data;
        uint32_t state;
    } arrays[] = {{m->CornerPositions(), kGlVertexArray},
                  {m->CornerTexCoords(), kGlTexCoordArray},
                  {m->CornerNormals(), kGlNormalArray},
                  {m->CornerColours(), kGlColorArray}};
    if (arrays[0].data) {
        m_gl.EnableClientState(kGlVertexArray);
        m_gl.VertexPointer(3, kGlShort, 0, arrays[0].data);
    }
    if (arrays[1].data) {
        m_gl.EnableClientState(kGlTexCoordArray);
        m_gl.TexCoordPointer(3, kGlFloat, 0, arrays[1].data);
    }
    if (arrays[2].data) {
        m_gl.EnableClientState(kGlNormalArray);
        m_gl.NormalPointer(kGlFloat, 0, arrays[2].data);
    }
    if (arrays[3].data) {
        m_gl.EnableClientState(kGlColorArray);
        m_gl.ColorPointer(3, kGlUnsignedByte, 0, arrays[3].data);
    }
    m_gl.GetError();
    m_gl.DrawArrays(kGlTriangles, 0, int32_t(m->Corners()));
    m_gl.GetError();
    // An array left enabled would be read again for a next model that has none of its own.
    for (const auto& a : arrays)
        if (a.data) m_gl.DisableClientState(a.state);
    m_gl.PopMatrix();
    m_gl.GetError();
    return 0;
}

void MapContext3D::MarkModelArea(int32_t worldX, int32_t worldY) {
    const MapView* view = View();
    if (view == nullptr || m_model == nullptr) return;
    // Micro-degrees of longitude in a metre at the model's latitude (whole degrees); 9 at the poles.
    const double cosine = std::fabs(std::cos(double(worldY / 1000000) * 3.14159265358979323846 / 180.0));
    // A degree of longitude shrinks with the cosine of the latitude, so a metre east spans more
    // micro-degrees: at 48 degrees, 9 / 0.669 is about 13.45, cut to 13.
    const int32_t s = cosine > 0.0 ? int32_t(kMicroDegreesPerMetre / cosine) : kMicroDegreesPerMetre;
    const int16_t* box = m_model->Box();
    int32_t left = 32767, top = 32767, right = -32768, bottom = -32768;
    for (int corner = 0; corner < 8; ++corner) {
        const int32_t x = box[corner & 1 ? 3 : 0];
        const int32_t height = box[corner & 2 ? 4 : 1];
        const int32_t z = box[corner & 4 ? 5 : 2];
        // Multiplying before dividing keeps the fraction: 13 * 100 / 9 is 144. z needs no
        // conversion, as 9 units a metre already match latitude, and it points south.
        const GeoPoint world{int32_t(worldX + int64_t(s) * x / kModelUnitDivisor), int32_t(worldY - z)};
        GeoPoint screen{0, 0};
        view->ProjectRaisedPoint3D(world, &screen, height);
        left = std::min(left, screen.x);
        right = std::max(right, screen.x);
        top = std::min(top, screen.y);
        bottom = std::max(bottom, screen.y);
    }
    Rect r{std::max(left, m_frameRect.left), std::max(top, m_frameRect.top), std::min(right, m_frameRect.right),
           std::min(bottom, m_frameRect.bottom)};
    if (r.right < r.left || r.bottom < r.top) return; // wholly off the frame
    m_dirtyRects.Append(r);
}

// The software path reads the entire frame, rounded down to even sizes; the hardware path reads
// only the marked rectangles, rounded up. The list is also emptied when there is no manager, so
// old boxes do not reach the next frame.
int MapContext3D::CopyFrame() {
    CQorSurfaceMgr* manager = Manager();
    Surface* scratch = Scratch(); // the manager refuses a read without one
    if (manager == nullptr) {
        m_dirtyRects.SetCount(0);
        return 0;
    }
    if (m_softwareGL) {
        manager->ReadAccelerationRows(scratch, 0, 0, Even(m_frameWidth), Even(m_frameHeight), Even(m_frameHeight));
        return 0;
    }
    for (uint32_t i = 0; i < m_dirtyRects.Count(); ++i) {
        const Rect& r = m_dirtyRects[i];
        manager->ReadAccelerationRows(scratch, r.left, r.top, EvenUp(r.right - r.left), EvenUp(r.bottom - r.top),
                                      m_frameHeight);
    }
    m_dirtyRects.SetCount(0);
    return 0;
}

// Answers 0 whether or not an image was uploaded. GenTextures overwrites textureName, so an
// earlier texture of the model must be released first; the name exists even when the image is then
// refused.
int MapContext3D::CreateTexture() {
    const TextureSource* source = m_textureSource;
    if (source == nullptr || m_model == nullptr) return 0;
    m_gl.GetError();
    m_gl.GetError();
    m_gl.GenTextures(1, &m_model->textureName);
    m_gl.BindTexture(kGlTexture2D, m_model->textureName);
    m_gl.TexParameterf(kGlTexture2D, kGlMagFilter, kGlLinear);
    // Only level 0 is supplied. The default minifying filter expects mipmaps, and with it GL would
    // treat the texture as incomplete and not apply it.
    m_gl.TexParameterf(kGlTexture2D, kGlMinFilter, kGlLinear);
    m_gl.TexEnvf(kGlTextureEnv, kGlTextureEnvMode, kGlReplace);
    const int32_t w = source->width, h = source->height;
    // Sides beyond what any landmark image has are refused, and the size is reckoned in 64 bits.
    if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide || source->colour == nullptr ||
        source->alpha == nullptr)
        return 0;
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    // The buffer is kept between textures and only grows. After a failed allocation its size is 0,
    // so the next request tries again.
    if (bytes > m_rgbaBytes) {
        ProgramFree(m_rgba);
        m_rgba = static_cast<uint8_t*>(AllocBlock(size_t(bytes), "landmark texels", true, false));
        m_rgbaBytes = m_rgba != nullptr ? bytes : 0;
        if (m_rgba == nullptr) return 0;
    }
    uint8_t* texel = m_rgba;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x, texel += 4) {
            uint32_t c = 0, a = 0;
            source->colour->GetPixel(x, y, &c);
            source->alpha->GetPixel(x, y, &a);
            texel[0] = uint8_t(c & 0xFF);
            texel[1] = uint8_t((c >> 8) & 0xFF);
            texel[2] = uint8_t((c >> 16) & 0xFF);
            texel[3] = uint8_t((a >> 8) & 0xFF);
        }
    // GL copies the texels, so m_rgba can serve the next texture at once.
    m_gl.TexImage2D(kGlTexture2D, 0, int32_t(kGlRgba), w, h, 0, kGlRgba, kGlUnsignedByte, m_rgba);
    return 0;
}

int MapContext3D::DeleteTexture() {
    m_gl.GetError();
    if (m_model != nullptr) m_gl.DeleteTextures(1, &m_model->textureName);
    return 0;
}
