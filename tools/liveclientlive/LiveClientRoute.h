// liveclient --live's route and traffic steps (LiveClientSteps.h):
//   route <lat,lon> <lat,lon> [--image WxH] [--out <png>]
//                            the Live module's route request for a trip of the two stops: "summary
//                            <answers>", "maneuver <i> <name> <miles>" per maneuver the server sent,
//                            "image <bytes> bytes" (written to the file with --out), or "no response"
//   traffic <lat,lon> <lat,lon> [--ahead <miles>]
//                            the trip planned over the --set map, traffic asked along its route, the
//                            answer applied to the alert manager's traffic type: "event <i> <type> <dir>
//                            "<road>" "<event>" "<location>" <miles>" per event taken (miles from the
//                            first stop), then "traffic <n> events"; "no traffic" for "No Traffic"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ToolTripSet;

bool IsLiveRouteStep(const std::string& word);
// A traffic step's trip planned over the map, its shape read: run before the run's settings replace the
// map's folders. The trip's id, -1 for no route or bad usage.
int32_t PlanTrafficTrip(const std::vector<std::string>& words, ToolTripSet& map);
// The step's exit status (0, 1 failed, 2 bad usage); map is the --set map (null without one), plannedTrip
// what PlanTrafficTrip gave for a traffic step.
int RunLiveRouteStep(const std::vector<std::string>& words, ToolTripSet* map, int32_t plannedTrip);
