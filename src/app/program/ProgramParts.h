// What the navigator's start registers before its window opens: the speech players, the screens and
// their functions, the list sources, the search sessions and the live-service clients. The program and
// the tests that run the program in their own process register the same, so a test meets the screens a
// driver meets.
#pragma once

void RegisterProgramParts();
