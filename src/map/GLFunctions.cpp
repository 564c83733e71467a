/*
 * Turns one static list of names and slot offsets into a filled table of OpenGL ES function
 * pointers. LoadGLFunctions settles on a library, then walks the list and copies each address into
 * its slot, stopping at the first one missing. Libraries are reached only through LibrarySource,
 * so the same walk runs on the stateless registry-backed source here or on one the caller
 * supplies.
 */
#include "map/GLFunctions.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "dqorutil/LibraryRegistry.h"

namespace glfn {

namespace {

// Each lookup and the slot it fills, in the order they are made.
struct Lookup {
    const char* name;
    size_t offset;
};

// Name and offset come from one token, so they cannot drift apart: ClearDepthx gives
// "glClearDepthx" and the offset of Table::ClearDepthx.
#define TROVELA_GL_LOOKUP(field) {"gl" #field, offsetof(Table, field)}
// The first entry is also the probe for the device's library, so moving it changes which device
// libraries are accepted. A repeated name fills the same slot again.
const Lookup kLookups[] = {
    TROVELA_GL_LOOKUP(ClearDepthx),     TROVELA_GL_LOOKUP(ClearColorx),     TROVELA_GL_LOOKUP(Color4x),
    TROVELA_GL_LOOKUP(Translatex),      TROVELA_GL_LOOKUP(Frustumx),        TROVELA_GL_LOOKUP(TexParameterf),
    TROVELA_GL_LOOKUP(Disable),         TROVELA_GL_LOOKUP(Clear),           TROVELA_GL_LOOKUP(GetError),
    TROVELA_GL_LOOKUP(ShadeModel),      TROVELA_GL_LOOKUP(Enable),          TROVELA_GL_LOOKUP(DepthMask),
    TROVELA_GL_LOOKUP(DepthFunc),       TROVELA_GL_LOOKUP(FrontFace),       TROVELA_GL_LOOKUP(CullFace),
    TROVELA_GL_LOOKUP(Lightfv),         TROVELA_GL_LOOKUP(LightModelfv),    TROVELA_GL_LOOKUP(BlendFunc),
    TROVELA_GL_LOOKUP(Viewport),        TROVELA_GL_LOOKUP(MatrixMode),      TROVELA_GL_LOOKUP(LoadIdentity),
    TROVELA_GL_LOOKUP(PushMatrix),      TROVELA_GL_LOOKUP(Rotatef),         TROVELA_GL_LOOKUP(Scalef),
    TROVELA_GL_LOOKUP(BindTexture),     TROVELA_GL_LOOKUP(Color4f),         TROVELA_GL_LOOKUP(EnableClientState),
    TROVELA_GL_LOOKUP(VertexPointer),   TROVELA_GL_LOOKUP(TexCoordPointer), TROVELA_GL_LOOKUP(NormalPointer),
    TROVELA_GL_LOOKUP(ColorPointer),    TROVELA_GL_LOOKUP(Materialfv),      TROVELA_GL_LOOKUP(DrawArrays),
    TROVELA_GL_LOOKUP(DisableClientState), TROVELA_GL_LOOKUP(PopMatrix),    TROVELA_GL_LOOKUP(GenTextures),
    TROVELA_GL_LOOKUP(BindTexture),     TROVELA_GL_LOOKUP(TexParameterf),   TROVELA_GL_LOOKUP(TexImage2D),
    TROVELA_GL_LOOKUP(DeleteTextures),  TROVELA_GL_LOOKUP(TexEnvf),         TROVELA_GL_LOOKUP(TexEnvx),
    TROVELA_GL_LOOKUP(AlphaFunc),
};
#undef TROVELA_GL_LOOKUP
static_assert(std::size(kLookups) == kLookupCount, "every lookup listed");
// The load copies a void* into each slot byte for byte, so Table may hold nothing but function
// pointers of that size.
static_assert(sizeof(Table) == kNameCount * sizeof(void*), "one slot a name");

class Registry final : public LibrarySource {
public:
    bool Load(const char* library) override { return LoadModule(library, 0) != nullptr; }
    void* Entry(const char* library, const char* name) override { return LoadModuleOrReport(library, name, 0); }
};

} // namespace

const char* LookupName(uint32_t i) {
    return i < kLookupCount ? kLookups[i].name : nullptr;
}

LibrarySource& RegistrySource() {
    static Registry registry;
    return registry;
}

int LoadGLFunctions(bool useSoftware, Table* table, LibrarySource& source, const char** library) {
    if (table == nullptr) return -1;
    // The software library is the fallback when the probe fails, but there is no way back later: a
    // device library that passes and then lacks another name ends the load with -1.
    const char* name = kSoftwareLibrary;
    // The device's library only when it is complete enough to have the first entry point.
    if (!useSoftware && source.Load(kDeviceLibrary) && source.Entry(kDeviceLibrary, kLookups[0].name) != nullptr)
        name = kDeviceLibrary;
    // Written before the load, so the caller learns the choice even when loading then fails.
    if (library != nullptr) *library = name;
    if (!source.Load(name)) return -1;
    auto* bytes = reinterpret_cast<unsigned char*>(table);
    for (const Lookup& lookup : kLookups) {
        void* entry = source.Entry(name, lookup.name);
        if (entry == nullptr) return -1;
        std::memcpy(bytes + lookup.offset, &entry, sizeof entry);
    }
    return 0;
}

} // namespace glfn
