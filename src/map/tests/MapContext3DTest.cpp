// The OpenGL ES map context over a recording GL library of the test's own (the 41 entry points log
// their calls): what a missing entry point leaves, the camera's calls, and how a model is drawn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "grfxengine/DisplaySurface.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/GLFunctions.h"
#include "map/LandmarkModel.h"
#include "map/MapContext3D.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/TestDisplayContext.h"

namespace {

// Global because the entry points are plain functions without an object to log into. The fixture
// empties it, and tests empty it again between steps to look at one operation alone.
std::vector<std::string> g_calls;

// One overload for each argument type that the entry points log, so the calls become texts that a
// test can compare in full.
std::string Arg(int32_t v) {
    return std::to_string(v);
}
std::string Arg(uint32_t v) {
    return std::to_string(v);
}
std::string Arg(float v) {
    char text[32];
    // Six significant digits without trailing zeros: the float nearest to 0.9 prints as 0.9 and 1
    // prints as 1, so the expected texts stay short.
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}
// Only whether there is a pointer is logged, as the address differs from run to run.
std::string Arg(const void* p) {
    return p ? "ptr" : "null";
}
template <class... A> void Log(const char* name, A... args) {
    // The arguments follow the name, each after a space, in the order of the call: a comma fold
    // runs from left to right. glViewport(0, 0, 320, 240) becomes "Viewport 0 0 320 240".
    std::string line = name;
    ((line += " " + Arg(args)), ...);
    g_calls.push_back(line);
}

using F = float;
using I = int32_t;
using U = uint32_t;
// The plus sign turns each lambda into a function pointer, which can then be cast to the void* a
// library lookup returns; that works only while the lambdas capture nothing. glGetError reports no
// error and logs nothing, so the expected lists do not depend on how often errors are asked for.
// Some entries log only their name, as their values are not under test.
const std::map<std::string, void*>& Entries() {
    static const std::map<std::string, void*> entries = {
        {"glClearDepthx", reinterpret_cast<void*>(+[](I d) { Log("ClearDepthx", d); })},
        {"glClearColorx", reinterpret_cast<void*>(+[](I r, I g, I b, I a) { Log("ClearColorx", r, g, b, a); })},
        {"glColor4x", reinterpret_cast<void*>(+[](I, I, I, I) { Log("Color4x"); })},
        {"glTranslatex", reinterpret_cast<void*>(+[](I x, I y, I z) { Log("Translatex", x, y, z); })},
        {"glFrustumx", reinterpret_cast<void*>(+[](I l, I r, I b, I t, I n, I f) { Log("Frustumx", l, r, b, t, n, f); })},
        {"glTexParameterf", reinterpret_cast<void*>(+[](U t, U p, F v) { Log("TexParameterf", t, p, v); })},
        {"glDisable", reinterpret_cast<void*>(+[](U c) { Log("Disable", c); })},
        {"glClear", reinterpret_cast<void*>(+[](U m) { Log("Clear", m); })},
        {"glGetError", reinterpret_cast<void*>(+[]() -> U { return 0; })},
        {"glShadeModel", reinterpret_cast<void*>(+[](U m) { Log("ShadeModel", m); })},
        {"glEnable", reinterpret_cast<void*>(+[](U c) { Log("Enable", c); })},
        {"glDepthMask", reinterpret_cast<void*>(+[](uint8_t f) { Log("DepthMask", I(f)); })},
        {"glDepthFunc", reinterpret_cast<void*>(+[](U f) { Log("DepthFunc", f); })},
        {"glFrontFace", reinterpret_cast<void*>(+[](U m) { Log("FrontFace", m); })},
        {"glCullFace", reinterpret_cast<void*>(+[](U m) { Log("CullFace", m); })},
        {"glLightfv", reinterpret_cast<void*>(+[](U, U, const F*) { Log("Lightfv"); })},
        {"glLightModelfv", reinterpret_cast<void*>(+[](U, const F*) { Log("LightModelfv"); })},
        {"glBlendFunc", reinterpret_cast<void*>(+[](U, U) { Log("BlendFunc"); })},
        {"glViewport", reinterpret_cast<void*>(+[](I x, I y, I w, I h) { Log("Viewport", x, y, w, h); })},
        {"glMatrixMode", reinterpret_cast<void*>(+[](U m) { Log("MatrixMode", m); })},
        {"glLoadIdentity", reinterpret_cast<void*>(+[]() { Log("LoadIdentity"); })},
        {"glPushMatrix", reinterpret_cast<void*>(+[]() { Log("PushMatrix"); })},
        {"glRotatef", reinterpret_cast<void*>(+[](F a, F x, F y, F z) { Log("Rotatef", a, x, y, z); })},
        {"glScalef", reinterpret_cast<void*>(+[](F x, F y, F z) { Log("Scalef", x, y, z); })},
        {"glBindTexture", reinterpret_cast<void*>(+[](U t, U n) { Log("BindTexture", t, n); })},
        {"glColor4f", reinterpret_cast<void*>(+[](F r, F g, F b, F a) { Log("Color4f", r, g, b, a); })},
        {"glEnableClientState", reinterpret_cast<void*>(+[](U a) { Log("EnableClientState", a); })},
        {"glVertexPointer", reinterpret_cast<void*>(+[](I n, U t, I s, const void* p) { Log("VertexPointer", n, t, s, p); })},
        {"glTexCoordPointer", reinterpret_cast<void*>(+[](I n, U t, I s, const void* p) { Log("TexCoordPointer", n, t, s, p); })},
        {"glNormalPointer", reinterpret_cast<void*>(+[](U t, I s, const void* p) { Log("NormalPointer", t, s, p); })},
        {"glColorPointer", reinterpret_cast<void*>(+[](I n, U t, I s, const void* p) { Log("ColorPointer", n, t, s, p); })},
        {"glMaterialfv", reinterpret_cast<void*>(+[](U, U, const F*) { Log("Materialfv"); })},
        {"glDrawArrays", reinterpret_cast<void*>(+[](U m, I f, I n) { Log("DrawArrays", m, f, n); })},
        {"glDisableClientState", reinterpret_cast<void*>(+[](U a) { Log("DisableClientState", a); })},
        {"glPopMatrix", reinterpret_cast<void*>(+[]() { Log("PopMatrix"); })},
        {"glGenTextures", reinterpret_cast<void*>(+[](I n, U* names) {
             Log("GenTextures", n);
             // Only the first name is filled in, which is enough for requests of one texture. The
             // test looks for this number in the model afterwards.
             names[0] = 77;
         })},
        {"glTexImage2D", reinterpret_cast<void*>(+[](U, I, I, I w, I h, I, U, U, const void* p) {
             // Writes two lines, the size and then the bytes, so a test finds an upload in the
             // last two entries.
             Log("TexImage2D", w, h);
             const auto* t = static_cast<const uint8_t*>(p);
             std::string texels = "texels";
             // Four bytes a texel. They are copied into the log at once, since the caller may free
             // its buffer as soon as the call returns.
             for (I i = 0; i < w * h * 4; ++i) texels += " " + std::to_string(t[i]);
             g_calls.push_back(texels);
         })},
        {"glDeleteTextures", reinterpret_cast<void*>(+[](I n, const U* names) { Log("DeleteTextures", n, names[0]); })},
        {"glTexEnvf", reinterpret_cast<void*>(+[](U, U, F v) { Log("TexEnvf", v); })},
        {"glTexEnvx", reinterpret_cast<void*>(+[](U, U, I) { Log("TexEnvx"); })},
        {"glAlphaFunc", reinterpret_cast<void*>(+[](U f, F r) { Log("AlphaFunc", f, r); })},
    };
    return entries;
}

// The product's library with the recording entry points, less those named missing.
class RecordingGl final : public glfn::LibrarySource {
public:
    // Names to be withheld. Fill it before the context is built, because the context looks up its
    // functions then.
    std::set<std::string> missing;
    // Any other library fails to load, so the context has to try on until it reaches the one with
    // this name.
    bool Load(const char* library) override { return std::string(library) == glfn::kSoftwareLibrary; }
    void* Entry(const char*, const char* name) override {
        // A withheld name and an unknown one both answer null, as a real lookup does.
        if (missing.count(name)) return nullptr;
        auto it = Entries().find(name);
        return it == Entries().end() ? nullptr : it->second;
    }
};

// A surface manager whose GL surface is always current and whose read-backs are logged.
class RecordingManager final : public CQorSurfaceMgr {
public:
    // Sets the base class's own flag, the one CreateMapContext goes by when it chooses the kind of
    // context.
    void SetActive(bool on) { m_accelerationActive.store(on ? 1 : 0); }
    std::vector<std::string> reads;
    // Counts how often the GL surface is made current: the test expects one call for building the
    // context and one for destroying it.
    int currentCalls = 0;
    Surface* CreateSurface() override { return nullptr; }
    int OpenDevice(uint32_t) override { return 0; }
    int CloseDevice() override { return 0; }
    int CreateScreenSurface() override { return 0; }
    int ReleaseScreenSurface() override { return 0; }
    int QueryPixelFormat() override { return kPixelFormat565; }
    int Reserved() override { return 0; }
    int MapPointToDisplay(RectPoint*) override { return 0; }
    int GetDpi() override { return 96; }
    int Present() override { return 0; }
    bool MakeAccelerationCurrent(bool) override {
        ++currentCalls;
        return true;
    }
    // Notes the rectangle as "x,y WxH of total" and reports success; no pixels are copied, so the
    // surface is never touched.
    int ReadAccelerationRows(Surface*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t total) override {
        reads.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                        std::to_string(h) + " of " + std::to_string(total));
        return 0;
    }
};

// Two triangles of a wall with texture coordinates, as the landmark set holds them; half is the
// wall's half width in model units.
LandmarkModel* Wall(int16_t half = 10) {
    // The block is put together in a vector first, header and then tables, because its final size
    // is known only at the end. The header has to agree with the tables that follow: four points,
    // four texture coordinates and two triangles.
    std::vector<uint8_t> b(LandmarkModel::kHeaderBytes, 0);
    // memcpy writes the value at any offset without asking for alignment.
    auto put16 = [&](uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put16(4, 2);
    put32(8, 1);
    put32(16, 1);
    put16(20, 4);
    put32(24, 1);
    put16(28, 4);
    put32(32, 1);
    const float colour[3] = {0.5f, 0.25f, 1.0f};
    // These three come back in the draw test as the first values of "Color4f 0.5 0.25 1 1".
    std::memcpy(&b[64], colour, sizeof colour);
    // x runs from -half to half and z from 4 to 8, so the footprint's centre is x 0, z 6; the draw
    // test relies on that. The casts are needed because -half is an int, which braces would not
    // narrow.
    const int16_t positions[12] = {int16_t(-half), 0, 4, half, 0, 4, half, 30, 8, int16_t(-half), 30, 8};
    const float tex[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Two triangles sharing the edge from point 0 to point 2. The same six indexes are written
    // twice, once for the points and once for the texture coordinates.
    const uint16_t index[6] = {0, 1, 2, 0, 2, 3};
    auto table = [&](const void* data, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        b.insert(b.end(), p, p + bytes);
        // Rounds the end up to a multiple of four so that the next table starts aligned. The
        // tables here take 24, 48, 12 and 12 bytes and are even already; one of 10 bytes would get
        // two more.
        b.resize((b.size() + 3) / 4 * 4, 0);
    };
    table(positions, sizeof positions);
    table(tex, sizeof tex);
    table(index, sizeof index);
    table(index, sizeof index);
    // The vector dies with this function, so the bytes move to a heap block for the model to be
    // built on.
    auto* block = static_cast<uint8_t*>(AllocBlock(b.size(), nullptr, true, false));
    std::memcpy(block, b.data(), b.size());
    return LandmarkModel::Build(block, uint32_t(b.size()), 1, 1);
}

class MapContext3DTest : public ::testing::Test {
protected:
    // The log is global and would otherwise still hold the calls of the test before. The context
    // is left to each test, since the withheld names and the manager must be settled before it is
    // built.
    MapContext3DTest() { g_calls.clear(); }
    MapView view{MapViewSettings{}};
    RecordingGl gl;
};

// One absent function is enough to refuse all work, even for operations that would not need it.
// Half a library is not used in part: each operation answers -1 and GL is not called once.
TEST_F(MapContext3DTest, WithoutAnEntryPointEveryOperationAnswersMinusOneAndCallsNothing) {
    gl.missing = {"glAlphaFunc"};
    MapContext3D context(&view, nullptr, gl);
    ASSERT_TRUE(context.GLUnavailable());
    LandmarkModel* model = Wall();
    ModelPlacement placement;
    TextureSource texture;
    EXPECT_EQ(context.InitSurface(), -1);
    EXPECT_EQ(context.SetProjection(0, 1000, 100000, 80000, 0, 0), -1);
    EXPECT_EQ(context.DrawModel(model, &placement, 7427700, 43739300), -1);
    EXPECT_EQ(context.EndScene(), -1);
    EXPECT_EQ(context.RequestTexture(&texture, model), -1);
    EXPECT_EQ(context.RequestTextureRelease(model), -1);
    // front() is reached only when the check fails, and then the list is not empty.
    EXPECT_TRUE(g_calls.empty()) << g_calls.front();
    HeapDelete(model);
}

TEST_F(MapContext3DTest, TheCameraIsTheFrustumOfTheEyeHeightAndTheFarPlane) {
    MapContext3D context(&view, nullptr, gl);
    ASSERT_FALSE(context.GLUnavailable());
    // Far distance 0: the viewport and an identity projection only.
    EXPECT_EQ(context.SetProjection(0, 1000, 0, 80000, 0, 0), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Viewport 0 0 0 0", "MatrixMode 5889", "LoadIdentity"}));
    g_calls.clear();
    // With eye height 1000, near 1000, far 100000 and 80000 across at the far plane, the half
    // width at the near plane is 40000 x 1000 / 100000 = 400. The ground lies 1000 below the eye,
    // so the bottom is -1000 at the near plane, and the far ground shows at -1000 x 1000 / 100000
    // = -10, the top.
    EXPECT_EQ(context.SetProjection(0, 1000, 100000, 80000, 0, 0), 0);
    // 16.16 fixed point, as the x functions of OpenGL ES take it. The shift is done unsigned
    // because a negative number may not be shifted portably, and the low 32 bits are kept: -10
    // gives -655360, and 100000 wraps to -2036334592.
    auto fixed = [](int64_t v) { return std::to_string(int32_t(uint32_t(uint64_t(v) << 16))); };
    const std::string frustum = "Frustumx " + fixed(-400) + " " + fixed(400) + " " + fixed(-1000) + " " + fixed(-10) +
                                " " + fixed(1000) + " " + fixed(100000);
    // 5888 is GL_MODELVIEW: the scene is lowered by the eye height, so the eye itself stays at the
    // origin. 16640 is the colour and the depth bit together, so both are cleared in one call.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Viewport 0 0 0 0", "MatrixMode 5889", "LoadIdentity", frustum,
                                                 "MatrixMode 5888", "LoadIdentity", "Translatex 0 " + fixed(-1000) + " 0",
                                                 "Clear 16640"}));
}

TEST_F(MapContext3DTest, AModelIsTurnedXZYShrunkAboutItsFootprintAndDrawnFromItsArrays) {
    MapContext3D context(&view, nullptr, gl);
    LandmarkModel* model = Wall();
    ASSERT_NE(model, nullptr);
    // Given by hand, so the drawing has a texture to bind without an upload first.
    model->textureName = 5;
    ModelPlacement placement;
    placement.x = 3;
    placement.height = 0;
    placement.z = -200;
    placement.angleY = 30;
    // Has to come before DrawModel, which takes the eye height from it. Its own calls are cleared
    // from the log afterwards.
    context.SetProjection(0, 1000, 100000, 80000, 0, 0);
    g_calls.clear();
    EXPECT_EQ(context.DrawModel(model, &placement, 7427700, 43739300), 0);
    // The first Translatex is 3, 0 - 1000 and -200 in 16.16. GL applies the last matrix call to a
    // point first: the wall goes back by its centre 6 (393216), shrinks, and returns, so z 8
    // becomes 2 x 0.9 + 6 = 7.8 and the middle stays put; the turns about Y, Z and X follow.
    // Without the pair of shifts it would shrink towards the model's origin and move. The two
    // triangles arrive as six points in a row, hence DrawArrays and no indexes.
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "PushMatrix", "MatrixMode 5888", "LoadIdentity",
                           "Translatex 196608 -65536000 -13107200", "Rotatef 0 1 0 0", "Rotatef 0 0 0 1",
                           "Rotatef 30 0 1 0", "Translatex 0 0 393216", "Scalef 0.9 0.9 0.9",
                           "Translatex 0 0 -393216", "BindTexture 3553 5", "Color4f 0.5 0.25 1 1",
                           "EnableClientState 32884", "VertexPointer 3 5122 0 ptr", "EnableClientState 32888",
                           "TexCoordPointer 3 5126 0 ptr", "DrawArrays 4 0 6", "DisableClientState 32884",
                           "DisableClientState 32888", "PopMatrix"}));
    g_calls.clear();
    // Deletes the texture by the name stored in the model, 5.
    EXPECT_EQ(context.RequestTextureRelease(model), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"DeleteTextures 1 5"}));
    HeapDelete(model);
}

// Pitched, the context makes the GL surface current at once and sets GL up; a model as wide as the
// view marks the whole frame (clamped), read back with its odd sides one wider. The software path
// reads the whole frame, its odd sides one narrower; the destructor makes the surface current first.
TEST_F(MapContext3DTest, TheGlFrameIsReadBackWhereModelsWereDrawn) {
    // Odd sides on purpose: the two paths round them in opposite directions, which even sides
    // would not show.
    maptest::Frame(view, 321, 241, maptest::kMonacoX, maptest::kMonacoY, 4000, 3000);
    // Pitched before the context is built, because the constructor decides by it whether to make
    // the GL surface current.
    view.SetPerspective(8);
    LandmarkModel* model = Wall(20000);
    ModelPlacement placement;
    for (const bool software : {false, true}) {
        // Set before the context is built, which reads it to choose between the two paths.
        GetConfigStore()->SetInt("user\\User Settings", "UseSoftwareOpenGL", software ? 1 : 0);
        // A new manager in each round, so calls and read-backs start from nothing. It stands
        // outside the inner block because the context still calls it while being destroyed, and
        // the count is checked after that.
        RecordingManager manager;
        {
            g_calls.clear();
            MapContext3D context(&view, &manager, gl);
            ASSERT_FALSE(context.GLUnavailable());
            EXPECT_EQ(context.SoftwareGL(), software) << "the product's library after no device one: hardware";
            EXPECT_EQ(manager.currentCalls, 1);
            ASSERT_FALSE(g_calls.empty());
            EXPECT_EQ(g_calls.front(), "ShadeModel 7424") << "GL set up once current";
            EXPECT_EQ(context.DrawModel(model, &placement, maptest::kMonacoX, maptest::kMonacoY), 0);
            // The software path takes the whole frame with the last odd column and row left out:
            // 321 x 241 becomes 320 x 240.
            std::string read = "0,0 320x240 of 240";
            if (!software) {
                ASSERT_EQ(context.DirtyRects().Count(), 1u);
                const Rect r = context.DirtyRects()[0];
                EXPECT_EQ(r.left, 0);
                EXPECT_EQ(r.right, 321) << "wider than the frame: clamped";
                // Only the limits are checked, since the height of the marked area depends on the
                // projection; the expected read-back is built from the actual rectangle.
                EXPECT_TRUE(r.top >= 0 && r.top < r.bottom && r.bottom <= 241) << r.top << " " << r.bottom;
                const int32_t tall = r.bottom - r.top;
                // 321 columns are read as 322. The height gets one more only if it is odd: 101
                // would be read as 102, 100 as 100. The total stays the frame's own 241.
                read = "0," + std::to_string(r.top) + " 322x" + std::to_string(tall + (tall & 1)) + " of 241";
            }
            // Ending the scene reads the marked area back once and empties the list, so the next
            // frame starts without marks.
            EXPECT_EQ(context.EndScene(), 0);
            EXPECT_EQ(manager.reads, std::vector<std::string>{read});
            EXPECT_EQ(context.DirtyRects().Count(), 0u);
        }
        EXPECT_EQ(manager.currentCalls, 2) << "current again for the deletes";
    }
    HeapDelete(model);
}

// A view gets the OpenGL ES context only while the manager's acceleration is up.
TEST_F(MapContext3DTest, TheContextIsTheOpenGlOneOnlyWhileTheAccelerationIsUp) {
    RecordingManager manager;
    for (const bool active : {false, true}) {
        manager.SetActive(active);
        // The recording library is not passed here, so only the kind of context is tested and
        // nothing is drawn with it.
        MapContext* context = CreateMapContext(&view, &manager);
        ASSERT_NE(context, nullptr);
        // Both casts are checked in each round, so the answer is exactly one of the two kinds and
        // neither passes for the other.
        EXPECT_EQ(dynamic_cast<MapContext3D*>(context) != nullptr, active);
        EXPECT_EQ(dynamic_cast<MapContext2D*>(context) != nullptr, !active);
        // The caller owns the context that CreateMapContext returns.
        HeapDelete(context);
    }
}

// A texel takes red, green and blue from the colour image and its alpha from the alpha image's green
// (colours 0xBBGGRR, all exact in the surfaces' 16 bits).
TEST_F(MapContext3DTest, ATextureTakesItsAlphaFromTheAlphaImagesGreen) {
    // Static, so the display outlives the surfaces made from its context.
    static testsupport::TestDisplayContext display;
    Surface* colour = DisplaySurface565::New(display.Context());
    Surface* alpha = DisplaySurface565::New(display.Context());
    ASSERT_EQ(colour->Create(0, 2, 1), 0);
    ASSERT_EQ(alpha->Create(0, 2, 1), 0);
    // These surfaces keep five bits of red and blue and six of green, so 0xF8 and 0xFC are the
    // largest values that come back unchanged; 0xFF would not.
    colour->SetPixel(0, 0, 0x0000F8); // red
    colour->SetPixel(1, 0, 0xF80000); // blue
    alpha->SetPixel(0, 0, 0x00FC00);  // green: opaque
    alpha->SetPixel(1, 0, 0xF88000);  // blue with some green: that green is the alpha
    MapContext3D context(&view, nullptr, gl);
    LandmarkModel* model = Wall();
    // Both images have the size given here, one row of two texels.
    const TextureSource source{colour, alpha, 2, 1};
    EXPECT_EQ(context.RequestTexture(&source, model), 0);
    EXPECT_EQ(model->textureName, 77u);
    // Guards the index below: size() is unsigned, and with fewer than two entries size() - 2 would
    // wrap to a huge number.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[g_calls.size() - 2], "TexImage2D 2 1");
    // Red, green, blue, alpha for each texel: 248 0 0 with the alpha image's green 252, then 0 0
    // 248 with its green 0x80 = 128. The alpha image's blue in the second pixel has no effect, and
    // the values are not stretched to 255.
    EXPECT_EQ(g_calls.back(), "texels 248 0 0 252 0 0 248 128");
    // Sides past what a texture may have upload nothing.
    g_calls.clear();
    const TextureSource huge{colour, alpha, 0, 70000};
    // Leaving out the upload is not an error: the answer is still 0.
    EXPECT_EQ(context.RequestTexture(&huge, model), 0);
    // rfind from position 0 matches only at the start of the text, so this asks whether the call's
    // name is TexImage2D.
    for (const std::string& call : g_calls) EXPECT_EQ(call.rfind("TexImage2D", 0), std::string::npos);
    HeapDelete(model);
    delete colour;
    delete alpha;
}

} // namespace
