#pragma once
// The interface of every controller driver: the hardware driver and the
// simulated controller implement it. MachineState owns the one open driver
// and calls every operation with its lock held.
//
// Operations the base implements return false (or null) and do nothing;
// Open, Close, Update and IsOpen every driver must implement. Arrays of nine
// are indexed by motor 0..8 (X Y Z A B C U V W). The first int32 of most
// operations is the ring index of the motion record the command came from
// (-1 for commands outside the ring). A "variant" flag selects the unbuffered
// form of a command: it takes effect at once instead of in motion order.

#include <cstdint>

struct DeviceLink;

class ControllerBase
{
public:
    ControllerBase() = default;
    virtual ~ControllerBase() = default;
    ControllerBase(const ControllerBase&) = delete;
    ControllerBase& operator=(const ControllerBase&) = delete;

    int32_t GetType() const { return type; }
    int32_t GetVersion() const { return version; }
    int32_t GetRequiredVersion() const { return requiredVersion; }
    int32_t GetSerial() const { return serial; }

    virtual DeviceLink* GetDeviceLink() { return nullptr; }
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool Update(int32_t intervalMs) = 0;
    virtual bool IsOpen() = 0;
    // How long a caller with nothing else to do may wait before
    // Update(intervalMs) has something new to report, in milliseconds (at
    // least 1): a driver that polls its controller answers with the time to
    // its next poll, so that waiting keeps the polling rate. 1 here: such a
    // caller keeps looking every millisecond.
    virtual int32_t StatusWaitMs(int32_t intervalMs) { return 1; }
    virtual bool Configure() { return false; }
    virtual bool Transfer(const uint8_t* request, uint8_t* reply) { return false; }
    virtual bool Marker(int32_t index) { return false; }
    virtual bool SetStop(bool on) { return false; }
    virtual bool SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9]) { return false; }
    virtual bool Begin(int32_t index, const int32_t steps[9], int32_t value) { return false; }
    virtual bool End() { return false; }
    virtual bool Flush(int32_t index) { return false; }
    virtual bool Discard() { return false; }
    virtual bool Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed,
                      float acceleration, uint8_t flags)
    {
        return false;
    }
    virtual bool MoveBacklash(int32_t index, const int16_t backlash[9]) { return false; }
    virtual bool Probe(int32_t index, int32_t value) { return false; }
    virtual bool Delay(int32_t index, double seconds) { return false; }
    virtual bool Spindle(int32_t index, int32_t on, bool variant, float speed) { return false; }
    virtual bool SpindleCmd(int32_t index, int32_t value, bool variant) { return false; }
    virtual bool Output(int32_t index, int32_t pin, int32_t value, uint8_t variant) { return false; }
    virtual bool OutputPWM(int32_t index, int32_t channel, bool variant, double frequency, double duty)
    {
        return false;
    }
    virtual bool ExtOut(int32_t index, int32_t word, int32_t single, const uint8_t* bytes, uint32_t count)
    {
        return false;
    }
    virtual bool TXOut(int32_t index, const uint8_t* bytes, uint32_t count) { return false; }
    virtual bool I2C(int32_t index, int32_t address, const uint8_t* bytes, uint32_t count, int32_t readCount,
                     uint32_t timeout)
    {
        return false;
    }
    virtual bool Input(int32_t index, int32_t a, int32_t b, uint32_t count) { return false; }
    virtual bool ExtIn(int32_t index, int32_t a, int32_t b, int32_t c, uint32_t count) { return false; }
    virtual bool Aux(int32_t index, int32_t a, int32_t b, uint32_t count) { return false; }
    virtual bool THC(int32_t index, int32_t value) { return false; }

protected:
    int32_t type = 0;            // 258 the hardware controllers, 1 the simulator
    int32_t version = 0;         // firmware version as a date number
    int32_t requiredVersion = 0; // the version this driver expects
    int32_t serial = 0;
};
