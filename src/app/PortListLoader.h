// The program's list of HTTP ports for the web-service clients' fallback (GetTcpPortList), filled
// from the setting TCP\Ports ("80;9880;8080": numbers separated by ";") when the first web address of
// the run asks for it (event 82). Only ports 1 to 65535 are taken; anything else in the text is
// skipped.
#pragma once

#include <cstdint>

constexpr char kTcpPortsSection[] = "TCP";
constexpr char kTcpPortsKey[] = "Ports";

// Appends the ports of the setting to the list; how many were appended.
uint32_t PortListLoader_Load();
// Appends the ports of text (as the setting holds them) to the list; how many.
uint32_t PortListLoader_Append(const char* text);
// The loader listens for event 82 on the utility module's bus from now on (once, however often it is
// called).
void PortListLoader_Subscribe();
