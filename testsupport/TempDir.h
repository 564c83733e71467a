// A fresh folder under the system's temporary directory, removed with everything in it at the end of
// the test.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a name inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes bytes to a file inside the folder, creating parent folders; returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    // The whole content of a file inside the folder ("" when missing).
    std::string Read(const std::string& name) const;

private:
    std::string m_path;
};

} // namespace testsupport
