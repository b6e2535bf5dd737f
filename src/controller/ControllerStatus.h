#pragma once
// The controller's status block and its decoding into the machine state.
//
// Every status reply carries the 204-byte status block; the device link keeps
// the last one in DeviceLink::status and the last extended-status block in
// DeviceLink::extStatus (with extStatusPending set until it is decoded).
// Offsets below count from reply payload byte 0; numbers are little-endian.

#include <cstdint>

struct DeviceLink;

namespace StatusBlock
{
constexpr int FreeSlots = 0;      // uint16 free motion slots in the controller
constexpr int SourceIndex = 4;    // int32 ring index of the record being executed
constexpr int Flags = 8;          // uint32, FlagStop and FlagEvent
constexpr int Steps = 12;         // nine int32 motor positions in steps
constexpr int Backlash = 48;      // nine int16 backlash offsets in steps
constexpr int ThcOffset = 68;     // int32 torch-height offset in steps
constexpr int Speed = 72;         // float path speed
constexpr int Acceleration = 76;  // float
constexpr int Spindle = 80;       // float spindle value
constexpr int Output = 84;        // uint32 output bits
constexpr int PwmFreq = 88;       // three uint32
constexpr int PwmDuty = 100;      // three uint32
constexpr int ExtOut = 112;       // two uint32
constexpr int ExtIn = 120;        // two uint32
constexpr int Limit = 128;        // uint16
constexpr int Input = 130;        // uint16
constexpr int Jog = 132;          // uint16
constexpr int JogPot = 134;       // uint16
constexpr int Ctrl = 136;         // uint32; bits 14, 15, 16 are aux1, aux3, error
constexpr int Aux2 = 140;         // uint16
constexpr int Aux4 = 142;         // uint16
constexpr int SpindleIdxRpm = 144; // int32 rpm x 100
constexpr int SpindleIdxVal = 148; // uint32
constexpr int SpindleRpm = 152;   // int32 rpm x 100
constexpr int SpindleDir = 156;   // int8
constexpr int SpindleVal = 160;   // uint32
constexpr int MpgRpm = 164;       // int32 rpm x 100
constexpr int MpgDir = 168;       // int8
constexpr int MpgVal = 172;       // uint32
constexpr int EncRpm = 176;       // int32 rpm x 100
constexpr int EncDir = 180;       // int8
constexpr int EncVal = 184;       // uint32

constexpr uint32_t FlagStop = 1u << 0;  // the controller's emergency stop is active
constexpr uint32_t FlagEvent = 1u << 1; // the controller reports an awaited event

// The size the controllers' buffer counts are relative to.
constexpr int ReferenceSlots = 128;
} // namespace StatusBlock

namespace ExtStatusBlock
{
constexpr int Code = 4;       // uint32
constexpr int TotalSize = 8;  // uint16 bytes of all values
constexpr int ValueSize = 10; // uint16 bytes of one value
constexpr int Values = 12;    // up to 192 bytes
constexpr uint32_t ProbeCode = 100001; // nine int32 motor steps latched by the probe
} // namespace ExtStatusBlock

// Event codes raised in the motion engine.
constexpr int ControllerEventAwaited = 122;
constexpr int ControllerEventProbe = 201;

// Free motion slots of a status block.
uint16_t StatusFreeSlots(const uint8_t* status);

// Decodes the link's last status block (and a pending extended-status block)
// into gMachineState, under its lock:
// - the stop flag raises the engine's hard stop (unless a hard stop is
//   already under way) and switches the machine interpreter's spindle, mist
//   and flood states off; a clear flag releases the hard stop;
// - positions in axis units through motorStepsPerUnit, axis positions through
//   the current kinematics model (all NaN when it has none or refuses them);
// - the buffer figures against deviceBuffer and the link's slot count; the
//   path speed reads 0 while the buffer is empty (the block may still
//   carry the last move's);
// - a pending extended block with the probe code latches probePosition;
// - the event flag posts 201 (probe latched) or 122 to a busy engine that has
//   no code pending.
// The engine hears of the stop flag and the event flag through
// ControllerEvents (controller/ControllerEvents.h).
// Without a link the machine state is cleared. Without gMachineState or a
// subscribed engine their parts are skipped.
//
// The interpreter's states are written without its shared lock: that lock is
// taken before the machine-state lock, never inside it.
void DecodeControllerStatus(DeviceLink* link);
