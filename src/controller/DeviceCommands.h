#pragma once
// The controller commands: one builder per command of the device link. Each
// builder begins the packet, fills the payload, runs DevTransfer and keeps
// what the reply carries; it returns the link's result code (DeviceLink.h).
//
// Payload offsets count from packet byte 8; numbers are little-endian; bytes
// not written are 0. Replies:
// - status: on 0 the first 204 payload bytes go to link->status; when reply
//   byte 5 is not 0, command 1/3 follows at once and on 0 its block goes to
//   link->extStatus with extStatusPending set. The result is that of the last
//   transfer.
// - config: on 0 the first 112 payload bytes go to link->configEcho.
// - info: on 0 the first 36 payload bytes go to link->info.
// A duplicate reply (1) is returned as it is and copies nothing.
//
// Arguments a to d are passed through unchanged. A refusal (-151) happens
// before anything is sent: counts outside 0..480, missing data, doubles that
// do not fit their integer field (NaN, infinite, out of range), commands
// outside their pair, and the motion commands while the controller is not
// configured (configEcho word 0 outside 1..102000000).

#include "controller/DeviceLink.h"

#include <cstdint>

constexpr int DevDataMax = 480;            // byte payload of the I/O commands
constexpr uint32_t DevCycleTicksMax = 102000000; // cycle length of 0.5 s in 204 MHz ticks

// True when the controller accepted a configuration (cycle ticks 1..102000000).
bool DevIsConfigured(const DeviceLink* link);

int DevInfo(DeviceLink* link);       // 1/0, info
int DevStatus(DeviceLink* link);     // 1/1, status
int DevConfigRead(DeviceLink* link); // 1/2, config
int DevExtStatus(DeviceLink* link);  // 1/3, extended status

// 2/1: 0 uint8 dhcp; 1-6 MAC low byte first; 8 int32 ip; 12 mask; 16 port. Info reply.
int DevSetNetParams(DeviceLink* link, int32_t ip, int32_t mask, int32_t port, uint64_t mac, uint8_t dhcp);

// Configuration blocks 2/2 to 2/13 from gSettings; config replies.
int DevConfigMotors(DeviceLink* link);
int DevConfigOutputInvert(DeviceLink* link);
int DevConfigInputInvert(DeviceLink* link);
int DevConfigLimitInvert(DeviceLink* link);
int DevConfigJogInvert(DeviceLink* link);
int DevConfigIo(DeviceLink* link);
int DevConfigCommit(DeviceLink* link);
int DevConfigExt(DeviceLink* link);
int DevConfigRefPins(DeviceLink* link);
int DevConfigSpindlePins(DeviceLink* link);
int DevConfigThc(DeviceLink* link);
int DevConfigDriver(DeviceLink* link);

// 3/1 (on) or 3/2 (release): the emergency stop.
int DevSetStop(DeviceLink* link, bool on);
// 16/0: 0 a; 4 b; 8-43 nine step positions.
int DevSetPosition(DeviceLink* link, int32_t a, int32_t b, const int32_t steps[9]);
// 26/128 (configured): 0 a; 4 cycle ticks; 8-43 nine step positions; 44 c.
int DevBegin(DeviceLink* link, int32_t a, const int32_t steps[9], int32_t c);
// 26/129: 0 int32 -1.
int DevEnd(DeviceLink* link);
// 31/0: 0 a; 4 b.
int DevProbe(DeviceLink* link, int32_t a, int32_t b);
// 32/0 single segment (configured): 0 index; 4 flags; 8 float speed; 12 float
// acceleration; 16 period; 20 nine int32 deltas; 56 nine int16 backlash (0
// when null); 76 largest absolute delta.
int DevMove(DeviceLink* link, int32_t index, const int32_t deltas[9], uint32_t period, float speed,
            float acceleration, int32_t maxSteps, const int16_t backlash[9], uint8_t flags);
// Any command with up to 504 payload bytes (configured); status reply.
int DevCommand(DeviceLink* link, int command, int argument, int subCommand, const uint8_t* data, int length);
// 48/0, only when seconds > 0: 0 a; 4 milliseconds (2000000000 above 2000000 s).
int DevDelay(DeviceLink* link, int32_t a, double seconds);
// 64/0 or 65/0: 0 a; 4 b; 8 c.
int DevOutput(DeviceLink* link, int command, int32_t a, int32_t b, int32_t c);
// 64/1 or 65/1: 0 a; 4 b; 8 round(frequency x 10); 12 round(duty x 1000).
int DevOutputPWM(DeviceLink* link, int command, int32_t a, int32_t b, double frequency, double duty);
// 66/0 or 67/0: 0 a; 8 uint8 on; 12 float speed; 16 float fraction;
// 20 round(outA x 10); 24 round(outB x 1000).
int DevSpindle(DeviceLink* link, int command, int32_t a, uint8_t on, float speed, float fraction, double outA,
               double outB);
// 68/s or 69/s, s 0..255: 0 a.
int DevSpindleCmd(DeviceLink* link, int command, int32_t a, int sub);
// 72/0: 0 a; 4 b; 8 single; 12 n; from 24 one byte (single) or the n bytes.
int DevExtOut(DeviceLink* link, int32_t a, int32_t b, int32_t single, const uint8_t* bytes, int32_t n);
// 73/0: 0 a; 12 n; from 24 the n bytes.
int DevTXOut(DeviceLink* link, int32_t a, const uint8_t* bytes, int32_t n);
// 74/0: 0 a; 8 b; 12 n; 16 c; 20 d; from 24 the n bytes.
int DevI2C(DeviceLink* link, int32_t a, int32_t b, const uint8_t* bytes, int32_t n, int32_t c, int32_t d);
// 75/0: 0 a; 8 b; 16 c; 20 n.
int DevInput(DeviceLink* link, int32_t a, int32_t b, int32_t c, int32_t n);
// 76/0: 0 a; 4 b; 8 c; 16 d; 20 n.
int DevExtIn(DeviceLink* link, int32_t a, int32_t b, int32_t c, int32_t d, int32_t n);
// 77/0: 0 a; 8 b; 16 c; 20 n.
int DevAux(DeviceLink* link, int32_t a, int32_t b, int32_t c, int32_t n);
// 80/0: 0 a; 4 uint8 b.
int DevTHC(DeviceLink* link, int32_t a, uint8_t b);
// 239/0: the controller restarts; only the result code.
int DevRestart(DeviceLink* link);
// 240/0: 0 a.
int DevMarker(DeviceLink* link, int32_t a);

// Opens a controller waiting in its boot loader (or a controller for which
// the boot loader is to be started) among the USB devices with these ids.
// A non-zero bus number or port path takes only the device at exactly that
// place. *kind receives the device kind found, 0 when none (kind may be
// null). Null when nothing usable was found or the exchange failed.
DeviceLink* DevOpenBootloader(uint16_t vendorId, uint16_t productId, uint8_t busNumber, const uint8_t portPath[8],
                              int32_t* kind);
