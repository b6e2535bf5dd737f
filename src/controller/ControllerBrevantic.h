#pragma once
// The driver of the maker's own controllers, reached over USB or the network
// through one device link.
//
// It opens and configures the controller from the settings, polls its status
// into gMachineState, turns each motion step into a move command (packing
// short moves into batches of up to 20 segments per packet) and maps each
// input/output operation to one device command.
//
// Threads and locks: every operation runs on the caller's thread with the
// MachineState lock held (MachineState's forwarders take it). An operation
// that needs room in the controller's motion buffer polls the status until a
// slot is free, keeping the lock; on every pass it checks the stop request
// (MachineState::IsStopRequested), and when one is raised it sends the
// emergency stop over its link at once and gives up the operation.
// Once open, the link's cancel hook also asks for the stop request before
// each send and each wait of an exchange, so that an exchange with a
// controller that stopped answering (up to 12 x 12 waits of 100 ms) does not
// keep an emergency stop waiting for the lock: the exchange is given up and
// its operation returns false, the driver staying open. The emergency stop's
// own exchange (3/1) is never given up that way. Every exchange and the wait
// for buffer space also end when the calling thread is told to exit
// (juce::Thread::currentThreadShouldExit: the engine's thread being stopped)
// or the machine state is being destroyed, so that no thread waiting here
// ever has to be killed.
//
// Failures: any other negative result of the link closes the driver, which
// clears the machine state; the operation then returns false. Arguments that
// the commands cannot carry are refused (false) before anything is sent.

#include <cstdint>

#include "controller/ControllerBase.h"

class ControllerBrevantic : public ControllerBase
{
public:
    static constexpr int32_t kType = 258;
    static constexpr int32_t kRequiredVersion = 20180110;
    static constexpr int32_t kConnectionUsb = 1;
    static constexpr int32_t kConnectionNetwork = 4097;
    static constexpr int kBatchSize = 504;          // payload of a move packet
    static constexpr int kBatchHeader = 16;
    static constexpr int kSegmentSize = 24;         // a batch segment without backlash
    static constexpr int kSegmentBacklashSize = 44; // with backlash
    static constexpr int kMaxSegments = 20;
    static constexpr int kMaxBacklashSegments = 11;
    static constexpr int32_t kShortDeltaMax = 32000; // largest step delta of a batch segment
    static constexpr uint8_t kShortFlagsMax = 31;    // larger move flags are never batched

    // A USB controller with this serial (-1: the first found).
    explicit ControllerBrevantic(int32_t serial);
    // A network controller at address (network byte order) and port.
    ControllerBrevantic(int32_t serial, int32_t ipAddress, int32_t port);
    ~ControllerBrevantic() override;

    // MachineState's hardware factory: connectionType 1 USB, 4097 network;
    // null for any other type.
    static ControllerBase* Create(int32_t connectionType, int32_t serial, int32_t ip, int32_t port);

    DeviceLink* GetDeviceLink() override { return link; }
    bool Open() override;
    bool Close() override;
    bool Update(int32_t intervalMs) override;
    // The time until Update(intervalMs) polls again.
    int32_t StatusWaitMs(int32_t intervalMs) override;
    bool IsOpen() override { return link != nullptr; }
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
    bool MoveBacklash(int32_t index, const int16_t backlash[9]) override { return false; }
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

    // Decodes the link's last status into gMachineState (ControllerStatus.h);
    // clears it without a link.
    void DecodeStatus();

    int32_t GetConnectionType() const { return connectionType; }
    int32_t GetModel() const { return model; }

    // Step period of a move in 204 MHz ticks for a largest step delta of
    // maxSteps and a controller cycle of cycleTicks (integer arithmetic,
    // a division by 0 gives 0).
    static uint32_t StepPeriod(uint32_t cycleTicks, int64_t maxSteps);

    // The spindle's fraction of its speed range and the output pair
    // (frequency in Hz, duty in percent) for a speed, from the settings.
    // Within the range the override scales the fraction; at or below the
    // range's lowest speed the fraction is 0 whatever the override, so the
    // override cannot change the output there, and an override up that takes
    // the fraction past 1 is cut at the range's top (overrideLimit).
    struct SpindleOutput
    {
        float speed;     // |speed|
        float fraction;  // 0..1
        double frequency;
        double duty;
        double override;   // the spindle override the fraction was computed with
        int overrideLimit; // -1: turning at or below the lowest speed of a valid range; 1: the override
                           // takes a turning speed past the range's top; 0: the override acts
    };
    static SpindleOutput ComputeSpindle(bool on, float speed);

private:
    // Polls until the controller has a free motion slot. False when the link
    // failed (the driver is then closed) or a stop was requested (the
    // emergency stop has then been sent).
    bool WaitForSpace();
    // After a command: a cancelled exchange gives false, any other negative
    // result closes the driver (false); otherwise the status that came with
    // the reply is decoded (true).
    bool Finish(int result);
    // The link's cancel hook: a stop is requested and this is not the stop's
    // own exchange; or the calling thread is told to exit, or the machine
    // state is being destroyed (ExitRequested), which gives up every
    // exchange, the stop's own too.
    static int CancelForStop(void* driver);
    static bool ExitRequested();
    // 3/1 over the link, never cancelled by the stop request.
    int SendStop();
    // Waits for space, then runs send(link) and finishes with its result.
    template <typename Send>
    bool SendWithStatus(Send send);
    // Adds a short segment to the batch, flushing first when the batch is
    // full or belongs to another record, flags or form.
    bool Batch(int32_t index, uint8_t flags, const uint8_t* segment, float speed, float acceleration,
               bool withBacklash);
    void ClearBatch();
    // Says in the log and on the status line that the override does not act
    // on a spindle command the output cannot follow; once per change of the
    // speed or the override, not for every command of the same pair.
    void TellOverrideLimit(bool on, const SpindleOutput& out);

    DeviceLink* link = nullptr;
    int32_t ipAddress = 0;      // network byte order; 0 for USB
    int32_t port = 0;           // 0 for USB
    // The serial number asked for (-1: any). Kept apart from the reported
    // serial, which Close resets, so that the driver can open again.
    int32_t requestedSerial = -1;
    int32_t connectionType = 0; // 1 USB, 4097 network; 0 while closed
    int32_t model = 0;          // '1'..'4' from the device kind; 0 while closed
    int64_t lastStatusTime = 0; // ms of the last decoded status
    int32_t lastSteps[9] = {};
    int32_t lastBacklash[9] = {};
    uint8_t batch[kBatchSize] = {};
    uint8_t batchCount = 0;
    // The stop's own exchange is in progress (read by CancelForStop on the
    // same thread).
    bool sendingStop = false;

    // The key of the last batched segment.
    int32_t lastBatchIndex = 0;
    int32_t lastBatchFlags = 0;
    uint8_t lastBatchForm = 0;

    // The speed and override of the last command that turned the spindle
    // (TellOverrideLimit).
    float spindleSpeedSeen = -1.0f;
    double spindleOverrideSeen = -1.0;
};
