// Where the program lives and how another program is started. The program's folder is the folder of
// the file the running process was started from. The program composes device paths, so it answers
// the folder as the device mounts it ("<program-files folder>\<folder name>\", platform/fs); the
// host folder is there only for the calls that take host paths: starting a program, loading a
// library and the heap's report when memory has run out. A loaded library's folder is its host folder.
#pragma once

#include <cstddef>
#include <cstdint>

// Codes of LaunchProgram.
constexpr int kLaunchNoCommandLine = -2012;
constexpr int kLaunchFailed = -2003;

// Room GetProgramDirectorySlash needs in its buffer.
constexpr int32_t kProgramDirectorySlashBytes = 257;

// The folder of the module's file, ending with its separator, into buffer (size bytes with the
// terminator); module is a handle from dlopen (its host folder), or null for the running program (its
// device path). Answers the length written; 0 with an empty buffer when the name cannot be found or
// its folder does not fit: a cut folder name would name another folder.
int32_t GetProgramDirectory(void* module, char* buffer, int32_t size);

// The running program's host folder, ending with its separator, on the same terms. Allocates nothing.
int32_t GetProgramHostDirectory(char* buffer, int32_t size);

// The running program's folder with a trailing separator, into a buffer of at least
// kProgramDirectorySlashBytes.
void GetProgramDirectorySlash(char* buffer);

// Makes the running program's file name read as fileName instead of the process's own (tests run
// the code as if the program were installed in a folder of their choosing); null goes back to the
// process's own file. The text is copied, and the device mounts the file's folder as the program's.
void SetProgramFileName(const char* fileName);

// Program-directory sources in the shapes of the heap's memory report (the host folder with the
// trailing separator, answering the length) and of the module's autotest results (the device path
// without it; the text stays valid on the calling thread until its next call).
size_t ProgramDirectoryForHeap(char* buffer, size_t size);
const char* ProgramDirectoryWithoutSeparator();

// Ensures a trailing separator: blanks at the end are removed and a separator appended unless the
// text already ends with one. size is the buffer's size (negative: unbounded); when the separator does
// not fit, nothing is appended.
void TrimTrailingBlanks(char* text, int32_t size);
// The same on UTF-16 text; size counts characters and is never unbounded.
void TrimTrailingBlanksW(char16_t* text, int32_t size);

// Starts the program at the host path programPath (GetProgramHostDirectory for one beside this
// program) with commandLine as its one argument, exactly as given: no shell
// and no splitting, so nothing in the text can change what runs. An empty command line passes no
// argument. The program runs with this one's environment and inherits no open file besides the
// standard three; it is not waited for. 0 when started, kLaunchNoCommandLine for a null command line,
// kLaunchFailed when it could not be started. The second argument has no effect.
int LaunchProgram(const char* commandLine, const void* unused, const char* programPath);
