// The program's global objects: every module object made in one known order before the program does
// any work, none of them initialised, and destroyed in the reverse of the order they were really made
// in once main has returned.
//
// A row's make calls the module's Instance() and nothing else; Instance() makes the modules the module
// depends on first, so a module may be made at an earlier row than its own, by the first row that
// needs it. That keeps every module alive until the modules depending on it are gone, which the order
// of the rows alone could not (the first rows depend on modules listed far below them). Among modules
// that do not depend on each other the rows' order holds. The order really built is in each module's
// construction number (CModule::ConstructionNumber).
//
// Making reads no file, setting or environment variable and starts no thread: a module initialises at
// the first call of one of its accessors, as ever.
#pragma once

#include <cstddef>
#include <span>

class CModule;

struct GlobalObjectRow {
    // The module's own name (its GetName()).
    const char* name;
    // Instance(), nothing more.
    CModule& (*make)();
    // The module's first accessor, which initialises it; null for a module that has none of its own
    // outside the program's start (the application object starts with its window).
    void (*use)();
};

// The rows in the order they are made.
std::span<const GlobalObjectRow> GlobalObjectTable();

// Runs every row's make, in order. The first call in main; later calls make nothing new.
void ConstructGlobalObjects();
