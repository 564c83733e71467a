// The OpenGL ES 1.x entry points the 3D map context draws with, looked up by name at run time, never
// linked: from the product's software renderer "libGLES_CM_QOR", or from the device's own
// "\Windows\libGLES_CM" when software rendering is not asked for (User Settings\UseSoftwareOpenGL 0)
// and that library has glClearDepthx. 41 names, looked up in the table's order (glBindTexture and
// glTexParameterf a second time after glGenTextures); the first one missing ends the load, the entries
// found until then staying filled. glColor4x, glLightfv, glLightModelfv, glBlendFunc, glMaterialfv and
// glTexEnvx must be there though nothing calls them. Calls ending in x take 16.16 fixed point.
// A table is filled on the thread that makes the context and read on the map's drawing thread after.
#pragma once

#include <cstdint>

namespace glfn {

using Fixed = int32_t;
using Enum = uint32_t;

struct Table {
    void (*ClearDepthx)(Fixed);
    void (*ClearColorx)(Fixed, Fixed, Fixed, Fixed);
    void (*Color4x)(Fixed, Fixed, Fixed, Fixed);
    void (*Translatex)(Fixed, Fixed, Fixed);
    void (*Frustumx)(Fixed, Fixed, Fixed, Fixed, Fixed, Fixed);
    void (*TexParameterf)(Enum, Enum, float);
    void (*Disable)(Enum);
    void (*Clear)(uint32_t);
    Enum (*GetError)();
    void (*ShadeModel)(Enum);
    void (*Enable)(Enum);
    void (*DepthMask)(uint8_t);
    void (*DepthFunc)(Enum);
    void (*FrontFace)(Enum);
    void (*CullFace)(Enum);
    void (*Lightfv)(Enum, Enum, const float*);
    void (*LightModelfv)(Enum, const float*);
    void (*BlendFunc)(Enum, Enum);
    void (*Viewport)(int32_t, int32_t, int32_t, int32_t);
    void (*MatrixMode)(Enum);
    void (*LoadIdentity)();
    void (*PushMatrix)();
    void (*Rotatef)(float, float, float, float);
    void (*Scalef)(float, float, float);
    void (*BindTexture)(Enum, uint32_t);
    void (*Color4f)(float, float, float, float);
    void (*EnableClientState)(Enum);
    void (*VertexPointer)(int32_t, Enum, int32_t, const void*);
    void (*TexCoordPointer)(int32_t, Enum, int32_t, const void*);
    void (*NormalPointer)(Enum, int32_t, const void*);
    void (*ColorPointer)(int32_t, Enum, int32_t, const void*);
    void (*Materialfv)(Enum, Enum, const float*);
    void (*DrawArrays)(Enum, int32_t, int32_t);
    void (*DisableClientState)(Enum);
    void (*PopMatrix)();
    void (*GenTextures)(int32_t, uint32_t*);
    void (*TexImage2D)(Enum, int32_t, int32_t, int32_t, int32_t, int32_t, Enum, Enum, const void*);
    void (*DeleteTextures)(int32_t, const uint32_t*);
    void (*TexEnvf)(Enum, Enum, float);
    void (*TexEnvx)(Enum, Enum, Fixed);
    void (*AlphaFunc)(Enum, float);
};

constexpr uint32_t kNameCount = 41;
// The lookups in order, with the two repeated names: 43.
constexpr uint32_t kLookupCount = 43;
// The name of lookup i (0 .. kLookupCount - 1).
const char* LookupName(uint32_t i);

constexpr const char* kSoftwareLibrary = "libGLES_CM_QOR";
constexpr const char* kDeviceLibrary = "\\Windows\\libGLES_CM";

// Where the libraries and their entry points come from: the utility module's library registry, or a
// test's own.
class LibrarySource {
public:
    virtual ~LibrarySource() = default;
    // Whether the named library loads (silently).
    virtual bool Load(const char* library) = 0;
    // The entry point of a loaded library, or null (silently).
    virtual void* Entry(const char* library, const char* name) = 0;
};
LibrarySource& RegistrySource();

// Fills table; 0, or -1 at the first library or name missing. library (may be null) gets the name of
// the library chosen.
int LoadGLFunctions(bool useSoftware, Table* table, LibrarySource& source = RegistrySource(),
                    const char** library = nullptr);

} // namespace glfn
