// Turn codes: the one byte that names a move through a junction, shared by the route graph (its
// edge-kind bytes), the turn-cost tables of the cost sets, the maneuvers, guidance and the lane views.
// Pure functions; no state, no locks, no failure.
//
// Layout of a turn code (unsigned 8-bit, 0..127 as an index of a turn-cost table):
//   bits 0-3  direction (kTurn*)
//   bit  4    kTurnToLowerClass: onto a road of a lower class number than the one it leaves
//   bit  5    kTurnOntoLocal: onto class 8 from another class
//   bit  6    kTurnMarked: a marked move (a ramp, or a bare 0x40 standing for a sharp turn)
// Headings are whole degrees along the direction of travel; leaving - arriving is positive to the left.
#pragma once

#include <cstdint>

// Directions (bits 0-3).
constexpr uint8_t kTurnNone = 0;
constexpr uint8_t kTurnStraight = 1;
constexpr uint8_t kTurnAround = 2;
constexpr uint8_t kTurnNotAllowed = 3; // the search never takes such an edge
constexpr uint8_t kTurnKeepRight = 4;
constexpr uint8_t kTurnRight = 5;
constexpr uint8_t kTurnSharpRight = 6;
constexpr uint8_t kTurnMergeRight = 7;
constexpr uint8_t kTurnKeepLeft = 8;
constexpr uint8_t kTurnLeft = 9;
constexpr uint8_t kTurnSharpLeft = 10;
constexpr uint8_t kTurnMergeLeft = 11;

constexpr uint8_t kTurnDirectionMask = 0x0F;
constexpr uint8_t kTurnToLowerClass = 0x10;
constexpr uint8_t kTurnOntoLocal = 0x20;
constexpr uint8_t kTurnMarked = 0x40;
// Entries of a turn-cost table: every byte a turn code can take.
constexpr uint32_t kTurnCodeCount = 128;

// Kinds of ClassifyTurnAngle.
constexpr int32_t kTurnAngleDefault = 0;
constexpr int32_t kTurnAngleNarrowStraight = 1; // straight only within 1 degree (leaving a ramp)
constexpr int32_t kTurnAngleNarrowAround = 2;   // turn-around only beyond 175 degrees

// The direction of the move from the arriving to the leaving heading (degrees 0..359), plus
// kTurnMarked when ramp is 1.
uint8_t ClassifyTurnAngle(int32_t arriving, int32_t leaving, int32_t ramp, int32_t kind);

// The lane-arrow bit of the code's direction (bits 0-3); 0 for none, not allowed and 12..15.
uint32_t TurnCodeToLaneBits(uint8_t code);
