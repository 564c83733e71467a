// The 3D map context's OpenGL ES entry points: which library they come from, in which order they are
// looked up and what a missing one does, over libraries of the test's own; then the product's
// software library for real (Mesa, skipped without libGLESv1_CM).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "map/GLFunctions.h"

namespace {

// Libraries by name, each with the entry points it lacks; every request logged.
class RecordingSource final : public glfn::LibrarySource {
public:
    std::map<std::string, std::set<std::string>> libraries; // name -> missing entry points
    std::vector<std::string> log;

    bool Load(const char* library) override {
        log.push_back(std::string("load ") + library);
        return libraries.count(library) != 0;
    }
    void* Entry(const char* library, const char* name) override {
        log.push_back(std::string(library) + " " + name);
        auto it = libraries.find(library);
        if (it == libraries.end() || it->second.count(name)) return nullptr;
        return &marker;
    }
    bool Asked(const std::string& line) const {
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }

private:
    int marker = 0;
};

const std::string kSoftware = glfn::kSoftwareLibrary;
const std::string kDevice = glfn::kDeviceLibrary;

TEST(GLFunctionsTest, TheLibraryIsTheDevicesOnlyWhenSoftwareIsNotAskedForAndItIsComplete) {
    const struct {
        const char* what;
        bool useSoftware;
        bool deviceThere;
        bool deviceHasClearDepth;
        const std::string* chosen;
    } cases[] = {
        {"software asked for", true, true, true, &kSoftware},
        {"the device's library lacks glClearDepthx", false, true, false, &kSoftware},
        {"no device library", false, false, false, &kSoftware},
        {"the device's library is complete", false, true, true, &kDevice},
    };
    for (const auto& c : cases) {
        RecordingSource source;
        source.libraries[kSoftware] = {};
        if (c.deviceThere) source.libraries[kDevice] = c.deviceHasClearDepth ? std::set<std::string>{} : std::set<std::string>{"glClearDepthx"};
        glfn::Table table{};
        const char* library = nullptr;
        EXPECT_EQ(glfn::LoadGLFunctions(c.useSoftware, &table, source, &library), 0) << c.what;
        EXPECT_EQ(std::string(library ? library : ""), *c.chosen) << c.what;
        if (c.useSoftware) EXPECT_FALSE(source.Asked("load " + kDevice)) << "the device's library is never opened";
        void* const* slots = reinterpret_cast<void* const*>(&table);
        for (uint32_t i = 0; i < glfn::kNameCount; ++i) EXPECT_NE(slots[i], nullptr) << c.what << " slot " << i;
    }
}

TEST(GLFunctionsTest, TheNamesAreLookedUpInOrderAndTheFirstMissingOneEndsTheLoad) {
    RecordingSource source;
    source.libraries[kSoftware] = {};
    glfn::Table table{};
    ASSERT_EQ(glfn::LoadGLFunctions(true, &table, source), 0);
    std::vector<std::string> names;
    for (const std::string& line : source.log)
        if (line.rfind(kSoftware + " ", 0) == 0) names.push_back(line.substr(kSoftware.size() + 1));
    ASSERT_EQ(names.size(), glfn::kLookupCount);
    EXPECT_EQ(names.front(), "glClearDepthx");
    EXPECT_EQ(names[35], "glGenTextures");
    EXPECT_EQ(names[36], "glBindTexture") << "looked up again";
    EXPECT_EQ(names[37], "glTexParameterf") << "looked up again";
    EXPECT_EQ(names.back(), "glAlphaFunc");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), glfn::kNameCount);

    // Without glAlphaFunc the load fails; what was found stays.
    RecordingSource partial;
    partial.libraries[kSoftware] = {"glAlphaFunc"};
    glfn::Table kept{};
    EXPECT_EQ(glfn::LoadGLFunctions(true, &kept, partial), -1);
    EXPECT_NE(kept.TexEnvx, nullptr);
    EXPECT_EQ(kept.AlphaFunc, nullptr);
    RecordingSource none;
    EXPECT_EQ(glfn::LoadGLFunctions(false, &kept, none), -1) << "no library at all";
    EXPECT_EQ(glfn::LoadGLFunctions(true, nullptr, none), -1);
}

// The product's software library is served by Mesa: every name is there.
TEST(GLFunctionsTest, TheSoftwareLibraryHasEveryName) {
    void* probe = dlopen("libGLESv1_CM.so.1", RTLD_NOW | RTLD_LOCAL);
    if (probe == nullptr) GTEST_SKIP() << "libGLESv1_CM.so.1 is not installed";
    dlclose(probe);
    glfn::Table table{};
    ASSERT_EQ(glfn::LoadGLFunctions(true, &table), 0);
    void* const* slots = reinterpret_cast<void* const*>(&table);
    for (uint32_t i = 0; i < glfn::kNameCount; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

} // namespace
