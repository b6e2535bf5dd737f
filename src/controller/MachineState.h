// The machine-state holder: the one place through which the rest of the
// system reaches the connected controller. It owns the open driver, holds the
// last known state of the machine and serialises every driver call and every
// state update behind one lock.
//
// Fields are written under the lock (by the drivers' status decoding, and by
// SetCleared from any thread that updates without an open driver); the
// panels and the interpreter's "_hw_" parameters read single fields without
// it; the exported functions copy what they return under it.
//
// Every forwarder takes the lock, calls the driver's operation of the same
// name when a driver exists and is open, and returns its result; otherwise
// false. A driver may block under the lock while it waits for buffer space or
// for the reply of a controller that stopped answering; an emergency stop
// therefore announces itself first (IsStopRequested) so that the waiting
// driver gives up and releases the lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/PiMutex.h"
#include "core/Position9.h"

class ControllerBase;
struct DeviceLink;

class MachineState {
public:
    // Makes the hardware driver for Connect: connectionType 1 for USB (ip and
    // port 0) or 4097 for the network. Null: no driver.
    using HardwareFactory = ControllerBase* (*)(int32_t connectionType, int32_t serial, int32_t ip, int32_t port);

    // The hardware driver's factory (ControllerBrevantic::Create); while it
    // is null, type 1 with a model '1'..'4' and type 4097 connect no driver.
    // Set once before the first Connect (tests install their own drivers here).
    static HardwareFactory hardwareFactory;

    MachineState();
    // Clears the state, closes and deletes the driver.
    ~MachineState();
    MachineState(const MachineState&) = delete;
    MachineState& operator=(const MachineState&) = delete;

    // Disconnects, then opens the driver for the controller type (high half
    // of connectionPrimaryDevice) and model character (low half): type 1 with
    // model '1'..'4' and type 4097 the hardware driver, type 1 with any other
    // model nothing, every other type the simulator. On success stamps
    // connectTime, stores the driver's version and serial in the settings
    // "firmware" and "serial" and sets isOpen; a driver whose Open fails, or
    // that closed itself during Open, is deleted and the state stays cleared.
    void Connect(int32_t type, int32_t model, int32_t serial, int32_t ip, int32_t port);
    // Clears the state, closes and deletes the driver.
    void Disconnect();
    // Polls an open driver (at most every kStatusIntervalMs); without one
    // clears the state.
    void Update();
    static constexpr int32_t kStatusIntervalMs = 100;
    // How long a caller of Update with nothing else to do may wait before
    // the next call has news, at least 1 ms: the open driver's answer (the
    // time to its next poll, or the simulator's rest), kStatusIntervalMs
    // without one.
    int32_t StatusWaitMs();
    // The same, polling at once.
    void UpdateNow();
    // The driver's link or null. The caller must hold the lock for the whole
    // exchange over it.
    DeviceLink* GetDeviceLink();

    // True from the moment SetStop(true) is called until its forwarded call
    // has returned. A driver waiting under the lock checks it: while waiting
    // for buffer space on every pass (it then stops the controller over the
    // link it holds and gives up the waiting operation), and before each send
    // and each wait of an exchange (it then gives the exchange up and its
    // operation returns false; the driver stays open). The stop's own
    // exchange is exempt.
    bool IsStopRequested() const { return stopRequests.load() > 0; }
    // The holder is being destroyed: a driver gives up every exchange and
    // every wait, the stop's own too.
    bool IsClosing() const { return closing.load(); }

    // Forwarders, one per driver operation (see ControllerBase).
    bool Configure();
    bool Transfer(const uint8_t* request, uint8_t* reply);
    bool Marker(int32_t index);
    // SetStop(true) raises the stop request, then hands the driver's stop to
    // the holder's stop thread and waits for it at most kStopCallerWaitMs:
    // a controller that fell silent keeps that thread in the stop's
    // exchange (all its repetitions) but not the caller. True when the stop
    // was carried out and accepted within that time. SetStop(false) runs on
    // the caller's thread.
    bool SetStop(bool on);
    static constexpr int kStopCallerWaitMs = 300;
    bool SetPosition(int32_t index, int32_t axisMask, const int32_t steps[9]);
    bool Begin(int32_t index, const int32_t steps[9], int32_t value);
    // Waits for a free slot in the controller's buffer without holding the
    // lock, polling at the controller's cycle (cycleTime, 1 to 100 ms), once
    // a status was decoded (isValid); then the driver's End under the lock. The wait ends early (false) when the
    // driver closes or the calling thread is told to exit; a stop request
    // ends it too, the driver then deals with the stop.
    bool End();
    bool Flush(int32_t index);
    bool Discard();
    bool Move(int32_t index, const int32_t steps[9], const int16_t backlash[9], float speed, float acceleration,
              uint8_t flags);
    bool MoveBacklash(int32_t index, const int16_t backlash[9]);
    bool Probe(int32_t index, int32_t value);
    bool Delay(int32_t index, double seconds);
    bool Spindle(int32_t index, int32_t on, bool variant, float speed);
    bool SpindleCmd(int32_t index, int32_t value, bool variant);
    bool Output(int32_t index, int32_t pin, int32_t value, uint8_t variant);
    bool OutputPWM(int32_t index, int32_t channel, bool variant, double frequency, double duty);
    bool ExtOut(int32_t index, int32_t word, int32_t single, const uint8_t* bytes, uint32_t count);
    bool TXOut(int32_t index, const uint8_t* bytes, uint32_t count);
    bool I2C(int32_t index, int32_t address, const uint8_t* bytes, uint32_t count, int32_t readCount,
             uint32_t timeout);
    bool Input(int32_t index, int32_t a, int32_t b, uint32_t count);
    bool ExtIn(int32_t index, int32_t a, int32_t b, int32_t c, uint32_t count);
    bool Aux(int32_t index, int32_t a, int32_t b, uint32_t count);
    bool THC(int32_t index, int32_t value);

    // Back to the state of no connection: flags 0, positions unset, the
    // spindle values 0.
    void SetCleared();

    // The status fields a reader on another thread asks for all the time
    // (the text-command pipe), as the last status poll left them.
    struct Status
    {
        Position9 machinePosition;
        double speed = 0.0;
        double acceleration = 0.0;
        double spindleSpeed = 0.0;
        double spindleIdxRpm = 0.0;
        double spindleRpm = 0.0;
        int32_t spindleDir = 0;
        uint32_t input = 0, jog = 0, jogPot = 0, limit = 0, output = 0;
        uint32_t aux[4] = {};
        int32_t bufferAvailable = 0;
        int32_t bufferQueued = 0;
        double bufferUtil = 0.0;
        int32_t sourceIndex = -1;
    };
    // Any thread, without the lock: such a reader never holds up the engine
    // thread's next controller call, also when it is descheduled in the
    // middle of its read. It retries while a publication is being written.
    Status ReadStatus() const;
    // Publishes the fields for ReadStatus (the lock held). Update, UpdateNow,
    // Connect and SetCleared publish; whoever else writes those fields for
    // the readers to see (tests) calls it.
    void PublishStatus();

    // The description of a controller for the lists and the connection
    // settings: "USB", "NET" or "Simulation" by the type (typeAndModel's high
    // 16 bits), then ", " and the model name when the model (low 16 bits) is
    // not 0, with ", Serial: n" when the serial is above 0; our network
    // controllers add ", IP:" and the address when it is not 0.
    static std::string GetDescription(int32_t typeAndModel, int32_t serial, int32_t ip);

    // Guards every field; recursive because the drivers nest their calls.
    PiRecursiveMutex lock;

    uint8_t isOpen;             // a driver is connected and open (_hw_isinit)
    int64_t connectTime;        // ms time of the last successful connection; 0 when none
    int32_t controllerType;     // 258 hardware, 1 simulator, 0 none
    int32_t serial;             // serial number of the open controller (_hw_serial)
    int32_t firmwareVersion;    // firmware version (_hw_version)
    uint8_t firmwareOk;         // the firmware is the version the driver needs
    uint8_t isValid;            // a status block was decoded since the connection
    Position9 motorPosition;    // motor positions in axis units; unset until reported
    Position9 machinePosition;  // axis positions; unset until reported
    double motorBacklashOffset[9]; // backlash offset applied per motor, axis units
    double thcOffset[9];        // torch-height offset per motor, axis units
    Position9 probePosition;    // motor positions latched by the last probe
    double speed;               // path speed reported (_hw_speed)
    double acceleration;        // acceleration reported (_hw_accel)
    double spindleSpeed;        // spindle value reported (_hw_spindle)
    int32_t bufferAvailable;    // free motion slots (_hw_bufferavail)
    uint8_t bufferEmpty;        // the controller's motion buffer is empty
    int32_t bufferQueued;       // entries the controller holds that it has not yet executed
    double bufferUtil;          // fill ratio of the buffer, 0 to 1
    int32_t sourceIndex;        // ring index of the record being executed; -1 none
    uint8_t probeTriggered;     // probePosition was latched since last cleared
    uint32_t output;            // output bits
    uint32_t outputFreq1, outputDuty1, outputFreq2, outputDuty2, outputFreq3, outputDuty3;
    uint32_t extIn1, extIn2, extOut1, extOut2;
    uint16_t input;             // input bits
    uint16_t limit;             // limit switch bits
    uint16_t jog;               // jog input bits
    uint16_t jogPot;            // jog potentiometer value
    uint32_t ctrl;              // control input bits
    uint16_t aux1, aux2, aux3, aux4;
    uint8_t error;              // controller error input
    double spindleIdxRpm;       // spindle index sensor speed in rpm
    uint32_t spindleIdxVal;     // spindle index counter
    double spindleRpm;          // spindle encoder speed in rpm
    int8_t spindleDir;          // spindle encoder direction
    uint32_t spindleVal;        // spindle encoder counter
    double mpgRpm;              // hand wheel speed, direction and counter
    int8_t mpgDir;
    uint32_t mpgVal;
    double encRpm;              // encoder speed, direction and counter
    int8_t encDir;
    uint32_t encVal;

    // The open driver (owned), or null. A driver that closed itself after a
    // transport failure stays here, not open, until the next Connect or
    // Disconnect.
    ControllerBase* controller = nullptr;

private:
    // Runs op on the driver under the lock when it exists and is open.
    template <typename Op>
    bool CallOpen(Op op);
    void DeleteController();

    // The published status (PublishStatus, ReadStatus): a sequence count,
    // odd while a publication is being written, and the fields' bytes.
    static constexpr int kStatusWords = static_cast<int>((sizeof(Status) + 7) / 8);
    std::atomic<uint32_t> statusSequence{0};
    std::atomic<uint64_t> statusWords[kStatusWords] = {};

    // SetStop(true) calls whose driver call has not yet returned.
    std::atomic<int> stopRequests{0};
    std::atomic<bool> closing{false};

    // Waits for room in the controller's buffer without the lock (End).
    bool WaitForRoomUnlocked();

    // The stop thread ("MachineStop", started at the first SetStop(true)):
    // runs the driver's SetStop(true) for every request asked since its
    // last call, so that a caller never waits for a silent controller.
    struct StopWorker
    {
        std::mutex lock;                 // a leaf; guards the fields below
        std::condition_variable wake;
        std::condition_variable done;
        uint64_t asked = 0;              // requests handed over
        uint64_t finished = 0;           // requests covered by a finished driver call
        bool lastResult = false;
        bool exit = false;
        std::thread thread;
    };
    void StopWorkerLoop();
    std::unique_ptr<StopWorker> stopWorker;
};

// The one machine-state holder; null until the main window creates it, and in
// headless use.
extern MachineState* gMachineState;

// Waits up to ms milliseconds for the controller to report its buffer empty;
// returns at once without an open controller (nothing drains). The state's
// lock is only tried, so a caller on the message thread never waits behind a
// driver exchange. True when the buffer was seen empty or nothing is open.
bool WaitForEmptyControllerBuffer(MachineState& m, int ms);
