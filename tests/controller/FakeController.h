#pragma once
// A stand-in controller for tests: one packet core that answers the device
// link's requests, behind three transports: a UDP server and a TCP server on
// 127.0.0.1 (an ephemeral port each, each on its own thread) and the USB
// endpoints 0x01/0x81 of a FakeUsb device (FakeUsb.h).
//
// The core checks the header and the checksum of every request (others are
// recorded as Invalid and not answered), answers a request carrying the same
// sequence number as the last executed one with 0xCE, and otherwise executes
// it and answers 0xAA with:
//   1/0 and 2/1   the information block (kind, serial, version, ..., slots)
//   1/255         the information block, the version at payload 64 and the
//                 boot-loader version at 68
//   1/1           the status block
//   1/2, 2/2..13  the configuration echo: word 0 is the cycle length in ticks
//                 once block 2 came (0 before)
//   1/3           the extended-status block (clears the waiting flag)
//   anything else the status block
// A payload set with SetReply for a command and sub-command replaces these.
// Every accepted reply carries the waiting flag in byte 5.
//
// With SetRunMotion the core also runs what it executes, as a controller
// whose motion takes no time (see there); with SetLossyLink it stands behind
// a network that drops, repeats and corrupts packets in both directions.
//
// Every public function may be called from any thread; the hook runs with
// the core's (recursive) lock held and may call the setters.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

enum class FakeTransport
{
    Usb,
    Udp,
    Tcp,
    Direct, // Handle called by a test
};

// Scripted faults, each applied to one request (see Script).
enum class FakeFault
{
    None,
    DropRequest,        // ignored: not executed, not answered
    DropReply,          // executed, not answered
    DuplicateReply,     // the reply goes out twice
    CorruptReply,       // the reply goes out with byte 2 changed, so its checksum fails
    WrongSequenceFirst, // a copy with the next sequence number first, then the reply
    BadChecksumFirst,   // a copy with a wrong checksum first, then the reply
    UnknownCodeFirst,   // a valid copy with the code 0x55 first, then the reply
    LongFirst,          // a copy one byte longer (free slots 0xBEEF) first, then the reply
    ShortFirst,         // a copy one byte shorter first, then the reply
    RepeatCC,           // answered 0xCC, not executed
    RepeatCD,           // answered 0xCD, not executed
    Split,              // the reply in two writes, the second after the split delay
    SplitAcrossResend,  // the first half now, the rest just before the answer to the next request
};

struct FakeRequest
{
    enum class Outcome
    {
        Executed,  // answered (or meant to be answered) 0xAA
        Duplicate, // answered 0xCE
        Repeat,    // answered 0xCC or 0xCD
        Dropped,   // DropRequest, or the controller is silent
        Invalid,   // wrong length, header or checksum
    };

    std::vector<uint8_t> bytes; // the request as received
    FakeTransport transport = FakeTransport::Direct;
    Outcome outcome = Outcome::Invalid;

    int Command() const { return bytes.size() > 1 ? bytes[1] : -1; }
    int Argument() const { return bytes.size() > 3 ? bytes[2] | (bytes[3] << 8) : -1; }
    int Sub() const { return bytes.size() > 5 ? bytes[4] | (bytes[5] << 8) : -1; }
    int Sequence() const { return bytes.size() > 6 ? bytes[6] : -1; }
    // Payload fields, offsets from packet byte 8.
    uint8_t U8(int offset) const;
    uint16_t U16(int offset) const;
    uint32_t U32(int offset) const;
    int32_t I32(int offset) const { return static_cast<int32_t>(U32(offset)); }
    int16_t I16(int offset) const { return static_cast<int16_t>(U16(offset)); }
    float F32(int offset) const;
};

// Bytes the transport sends, after waiting delayMs.
struct FakeChunk
{
    std::vector<uint8_t> bytes;
    int delayMs = 0;
};

class FakeController
{
public:
    FakeController();
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    // --- identity and state ---
    // The information block: kind (6..9), serial, firmware version and the
    // motion slots of the buffer; bootVersion goes with 1/255.
    void SetIdentity(uint32_t kind, uint32_t serial, uint32_t version, uint32_t slots = 128, uint32_t bootVersion = 0);
    // Bytes 12..35 of the information block (DHCP, MAC, IP, mask, port).
    void SetNetInfo(uint8_t dhcp, uint64_t mac, uint32_t ip, uint32_t mask, uint32_t port);
    // Reply length: 512, or 128 to stand for the old boot loader.
    void SetReplyLength(int length);

    // The status block (204 bytes) sent with status replies.
    void SetFreeSlots(uint16_t slots);
    void SetSourceIndex(int32_t index);
    void SetFlags(uint32_t flags); // bit 0 stop, bit 1 event
    void SetSteps(const int32_t steps[9]);
    void SetBacklash(const int16_t backlash[9]);
    void SetStatusBytes(int offset, const std::vector<uint8_t>& bytes);
    std::array<uint8_t, 204> Status() const;
    uint16_t FreeSlots() const;

    // Byte 5 of accepted replies (an extended-status block is waiting); the
    // answer to 1/3 sets it back to 0.
    void SetReplyByte5(uint8_t value);
    // The extended-status block sent with 1/3; also sets byte 5 to 1.
    void SetExtStatus(const std::vector<uint8_t>& block);

    // A fixed reply payload for command/sub (replaces the built-in answer).
    void SetReply(int command, int sub, const std::vector<uint8_t>& payload);
    void ClearReplies();

    // Called for every executed request before its reply is built.
    using Hook = std::function<void(const FakeRequest&)>;
    void SetHook(Hook hook);

    // Cycle ticks of the last configuration block 2 (0 before one came).
    uint32_t CycleTicks() const;

    // --- faults ---
    // Faults for the next requests with a valid header and checksum, one each.
    void Script(const std::vector<FakeFault>& faults);
    // For each request without a scripted fault: with the probability, one of
    // the kinds, drawn from a generator seeded with seed.
    void SetRandomFaults(uint32_t seed, double probability, const std::vector<FakeFault>& kinds);
    // Silent: every request is recorded as Dropped and nothing is answered.
    void SetSilent(bool silent);
    // For each request with a valid header and checksum and without a
    // scripted fault: the fault the filter returns for it (None: handled as
    // usual). A null filter: off. Runs with the core's lock held.
    using FaultFilter = std::function<FakeFault(const FakeRequest&)>;
    void SetFaultFilter(FaultFilter filter);
    // Every request is executed and answered only with n copies with a wrong
    // checksum (0: off).
    void SetInvalidReplies(int n);
    // The wait before the second half of a Split reply.
    void SetSplitDelayMs(int ms);
    // The next request is not taken for a repetition of the last one.
    void ForgetSequence();
    // A lossy network in front of the controller, for requests without a
    // scripted fault: each request and each reply is, independently and with
    // these probabilities, dropped, repeated (delivered twice in a row) or
    // corrupted (a header byte changed, so that its checksum fails), drawn
    // from a generator seeded with seed. A dropped request is recorded as
    // Dropped; a repeated one is handled twice (the copy as a Duplicate); a
    // corrupted one is recorded as Invalid. All three 0: off.
    void SetLossyLink(uint32_t seed, double drop, double repeat, double corrupt);

    // --- motion ---
    // On (off at construction), executed requests also act, at once and
    // before the hook sees them, as on a controller whose motion takes no time:
    //   32/0     a move, single segment or batch: its step deltas are added
    //            to the executed step counts and to the status positions
    //            (with backlash amounts, the positions also follow their
    //            change, and the status backlash becomes the amounts)
    //   16/0     the status positions of the axes in the mask (word 1) become
    //            the given steps
    //   3/1      stop flag on, and the motion buffer is emptied: free slots
    //            become the information block's slots - 1
    //   3/2      stop flag off
    // Commands that wait their turn in the motion buffer (16, 26/128, 31, 32,
    // 48, 64, 66, 68, 72 to 77, 80 and 240) make their index (payload word 0)
    // the executing source index. While the stop flag is on, moves are
    // answered but not run.
    void SetRunMotion(bool on);
    // The step deltas of the moves run so far, per motor, and their segments.
    std::array<int64_t, 9> ExecutedSteps() const;
    int64_t ExecutedSegments() const;
    // The nine status positions.
    std::array<int32_t, 9> Steps() const;

    // --- record ---
    std::vector<FakeRequest> Requests() const;
    // The executed requests; command/sub -1 match any.
    std::vector<FakeRequest> Executed(int command = -1, int sub = -1) const;
    size_t RequestCount() const;
    void ClearRecord();
    // Waits until at least n requests were recorded; false after timeoutMs.
    bool WaitForRequests(size_t n, int timeoutMs) const;

    // --- transports ---
    // Start a server on 127.0.0.1 and return its port (0 on failure).
    int StartUdp();
    int StartTcp();
    void StopServers();
    // 127.0.0.1 as the settings hold an address (network byte order).
    static int32_t LoopbackIp();

    // The packet core: handles one request and returns what goes back.
    std::vector<FakeChunk> Handle(const uint8_t* data, size_t length, FakeTransport via);

private:
    std::vector<FakeChunk> HandleOne(const uint8_t* data, size_t length, FakeTransport via);
    void RunMotion(const FakeRequest& r);
    void AddSteps(const int32_t delta[9], const int16_t* backlash);
    // One direction of the lossy link: 0 through, 1 dropped, 2 repeated, 3 corrupted.
    int LossyFate();
    std::vector<uint8_t> BuildPayload(const uint8_t* request);
    std::vector<uint8_t> MakeReply(uint8_t code, const uint8_t* request, const std::vector<uint8_t>& payload) const;
    FakeFault NextFault();
    void UdpLoop();
    void TcpLoop();
    void Wake();

    mutable std::recursive_mutex lock;
    mutable std::condition_variable_any recorded;

    std::array<uint32_t, 9> info{};
    std::array<uint8_t, 24> netInfo{};
    uint32_t bootVersion = 0;
    int replyLength = 512;
    std::array<uint8_t, 204> status{};
    std::array<uint8_t, 204> extStatus{};
    uint8_t replyByte5 = 0;
    uint32_t cycleTicks = 0;
    std::map<std::pair<int, int>, std::vector<uint8_t>> replies;
    Hook hook;

    std::deque<FakeFault> script;
    std::mt19937 random;
    double faultProbability = 0;
    std::vector<FakeFault> faultKinds;
    bool silent = false;
    FaultFilter faultFilter;
    int invalidReplies = 0;
    int splitDelayMs = 150;
    int lastSequence = -1;
    std::vector<uint8_t> deferred;
    std::mt19937 lossyRandom;
    double lossyDrop = 0, lossyRepeat = 0, lossyCorrupt = 0;
    bool runMotion = false;
    std::array<int64_t, 9> executedSteps{};
    int64_t executedSegments = 0;

    std::vector<FakeRequest> record;

    int wakePipe[2] = {-1, -1};
    int udpSocket = -1;
    int tcpListen = -1;
    std::thread udpThread;
    std::thread tcpThread;
};

// A device link's cancel hook for the tests (DeviceLink::cancel, with the
// object as its argument): raised once the controller has recorded at least
// `after` requests.
struct CancelAfter
{
    const FakeController* controller;
    size_t after;

    static int Hook(void* argument)
    {
        const auto* self = static_cast<const CancelAfter*>(argument);
        return self->controller->RequestCount() >= self->after ? 1 : 0;
    }
};

// A responder for network discovery: a UDP socket on 127.0.0.1 (an
// ephemeral port, its own thread). Every datagram it receives is recorded and
// answered, to its sender, with the reply of each of its controllers (their
// packet core, so a discovery request gets their information block), then
// with the extra datagrams a test builds from the request. Silent: requests
// are recorded and not answered.
class FakeDiscoveryResponder
{
public:
    FakeDiscoveryResponder();
    ~FakeDiscoveryResponder();
    FakeDiscoveryResponder(const FakeDiscoveryResponder&) = delete;
    FakeDiscoveryResponder& operator=(const FakeDiscoveryResponder&) = delete;

    void AddController(FakeController* controller);
    // Extra datagrams for a request (called on the responder's thread).
    using Extra = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>& request)>;
    void SetExtra(Extra extra);
    void SetSilent(bool silent);
    // Only the first n datagrams are answered (the later ones are recorded).
    void SetAnswerLimit(size_t n);

    // Starts the socket and its thread; the port, or 0 on failure.
    int Start();
    void Stop();

    // Datagrams received so far, and the last one.
    size_t Requests() const;
    std::vector<uint8_t> LastRequest() const;
    std::vector<std::vector<uint8_t>> AllRequests() const;
    // Waits until at least n datagrams were received; false after timeoutMs.
    bool WaitForRequests(size_t n, int timeoutMs) const;

private:
    void Loop();

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<FakeController*> controllers;
    Extra extra;
    bool silent = false;
    size_t answerLimit = SIZE_MAX;
    std::vector<std::vector<uint8_t>> received;
    int socketFd = -1;
    int wakePipe[2] = {-1, -1};
    std::thread thread;
};
