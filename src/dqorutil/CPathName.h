// A file path taken apart into its directory and its file name, and put together again. Slash and
// backslash both separate; the directory part is empty or ends in a separator.
#pragma once

#include "dqorutil/CWideString.h"

class CPathName {
public:
    CPathName() = default;
    // The last component becomes the file name, also when the path ends in a separator.
    explicit CPathName(const CWideString& path);
    CPathName(const CWideString& directory, const CWideString& fileName);

    // The directory, followed by the file name when withFileName is set (the full path).
    CWideString GetDirectory(bool withFileName) const;
    // The file name; without withExtension, everything from its last '.' on is left out.
    CWideString GetFileName(bool withExtension) const;
    // The text after the last '.' of the file name; empty when it has none.
    CWideString GetExtension() const;

    void SetDirectory(const CWideString& directory);
    void SetFileName(const CWideString& fileName) { m_fileName = fileName; }
    void ClearFileName() { m_fileName = CWideString(); }
    // Replaces the extension; a missing leading '.' is supplied, an empty extension removes the old one.
    void SetExtension(const CWideString& extension);

    // Without a file name: whether the directory exists as a directory; otherwise whether the full path
    // exists as a file (false while there is no file-system object).
    bool Exists() const;

private:
    CWideString m_directory;
    CWideString m_fileName;
};
