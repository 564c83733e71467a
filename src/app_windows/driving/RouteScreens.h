// The route screens' share of the handler registry: the confirmation page, the shortcuts, the route
// calculation screen and the start of guidance, handed over as the functions of the registry's
// "Route and trip screens" names.
#pragma once

#include <cstdint>

struct UIFunctionEntry;

// This library's functions of the route screens' names.
const UIFunctionEntry* RouteScreenFunctions(uint32_t* count);
// Hands them to the registry, installs the guidance start of the route preview entry and the address
// wizard's hand-over of its stop (RegisterDrivingScreen calls it).
void RegisterRouteScreens();
