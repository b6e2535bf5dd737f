#pragma once
// A controller driver that owns another driver, forwards every operation to
// it and records what that driver accepted: moves, backlash take-ups,
// position sets and dwells with their ring slot, their steps and the wall
// time, and the begin and the end of each job. gcode-run --engine wraps the
// driver that MachineState::Connect makes for the configured controller in
// one, so that its summary sees the commands the engine sent; SimRecorder is
// the one for the simulated controller.
//
// The identity fields (type, version, required version, serial) follow the
// owned driver's after construction and after every Open and Close.
//
// Threads: operations run with the MachineState lock held (as every driver's);
// Entries and MoveCount may be read from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "controller/ControllerBase.h"

class MachineState;

namespace EngineDriver
{

class DriverRecorder : public ControllerBase
{
public:
    enum Kind
    {
        KindMove = 1,
        KindBacklash = 2,
        KindSetPosition = 3,
        KindDelay = 4,
        KindBegin = 5,
        KindEnd = 6,
    };

    struct Entry
    {
        int kind = 0;
        int slot = -1;
        int32_t steps[9] = {};   // moves: the target; begin: the start; set position: the values
        int16_t backlash[9] = {};
        uint8_t flags = 0;
        double seconds = 0;      // dwells
        int64_t wallMs = 0;      // when the driver took it
        // Moves and begin: the axis positions their steps were rounded
        // from, when the caller named them (CommandedPosition).
        bool hasPosition = false;
        double position[9] = {};
    };

    // While one lives, the moves and begins this thread hands the driver
    // record p (nine axis positions; null: none) as the positions their
    // steps were rounded from. The output of the planner's steps names each
    // step's position around the call that sends it.
    class CommandedPosition
    {
    public:
        explicit CommandedPosition(const double* p);
        ~CommandedPosition();
        CommandedPosition(const CommandedPosition&) = delete;
        CommandedPosition& operator=(const CommandedPosition&) = delete;

    private:
        const double* previous;
    };

    explicit DriverRecorder(std::unique_ptr<ControllerBase> driver);
    ~DriverRecorder() override;

    std::vector<Entry> Entries() const;
    // The entries from index first on (none when there are no more).
    std::vector<Entry> EntriesFrom(size_t first) const;
    size_t MoveCount() const;
    void Clear();

    ControllerBase& Driver() { return *inner; }

    DeviceLink* GetDeviceLink() override;
    bool Open() override;
    bool Close() override;
    bool Update(int32_t intervalMs) override;
    bool IsOpen() override;
    bool Configure() override;
    bool Transfer(const uint8_t* request, uint8_t* reply) override;
    bool Marker(int32_t index) override;
    bool SetStop(bool on) override;
    bool SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9]) override;
    bool Begin(int32_t index, const int32_t steps[9], int32_t value) override;
    bool End() override;
    bool Flush(int32_t index) override;
    bool Discard() override;
    bool Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed, float acceleration,
              uint8_t flags) override;
    bool MoveBacklash(int32_t index, const int16_t backlash[9]) override;
    bool Probe(int32_t index, int32_t value) override;
    bool Delay(int32_t index, double seconds) override;
    bool Spindle(int32_t index, int32_t on, bool variant, float speed) override;
    bool SpindleCmd(int32_t index, int32_t value, bool variant) override;
    bool Output(int32_t index, int32_t pin, int32_t value, uint8_t variant) override;
    bool OutputPWM(int32_t index, int32_t channel, bool variant, double frequency, double duty) override;
    bool ExtOut(int32_t index, int32_t word, int32_t single, const uint8_t* bytes, uint32_t count) override;
    bool TXOut(int32_t index, const uint8_t* bytes, uint32_t count) override;
    bool I2C(int32_t index, int32_t address, const uint8_t* bytes, uint32_t count, int32_t readCount,
             uint32_t timeout) override;
    bool Input(int32_t index, int32_t a, int32_t b, uint32_t count) override;
    bool ExtIn(int32_t index, int32_t a, int32_t b, int32_t c, uint32_t count) override;
    bool Aux(int32_t index, int32_t a, int32_t b, uint32_t count) override;
    bool THC(int32_t index, int32_t value) override;

private:
    void Record(Entry e); // stamped with the wall time as it is kept
    void TakeIdentity();

    std::unique_ptr<ControllerBase> inner;
    mutable std::mutex lock;
    std::vector<Entry> entries;
    size_t moves = 0;
};

// Connects ms as the program does (MachineState::Connect with type, model,
// serial, ip and port), the driver it makes wrapped in a DriverRecorder: a
// SimRecorder with its simulator's thread for the simulator's types. The
// recorder, or null when the connection failed.
DriverRecorder* ConnectRecording(MachineState& ms, int32_t type, int32_t model, int32_t serial, int32_t ip,
                                 int32_t port);

} // namespace EngineDriver
