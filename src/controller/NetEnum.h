#pragma once
// NetEnum: network discovery of our controllers. Its thread "NetEnum" binds a
// UDP socket (broadcasting enabled) to the discovery port, optionally on one
// adapter's address, and then, once per cycle: sleeps 250 ms, broadcasts a
// discovery request (the device link's packet: command 1, sub-command 255,
// the cycle's sequence number) and collects the replies until 100 ms pass
// without a datagram. Every valid reply goes to the controller list as an
// entry of type 4097. A socket error ends the thread; discovery then stays
// off until it is started again.
//
// The broadcast goes to "255.255.255.255" at the bound port unless another
// target was set (tests aim it at a responder on the loopback address).
//
// Threads: the thread is the only user of the socket and its buffers; Start,
// Stop and IsRunning run on the message thread. The list's Add (and with it
// the list's listener) runs on "NetEnum".

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class ControllerList;
struct ControllerInfo;

// Size of the discovery request and of a valid reply.
constexpr int NetEnumPacketSize = 512;

class NetEnum : public juce::Thread
{
public:
    // Hands what it finds to the owner list (gControllerList when null).
    explicit NetEnum(ControllerList* owner = nullptr);
    // Stops the thread, waiting up to 2500 ms.
    ~NetEnum() override;
    NetEnum(const NetEnum&) = delete;
    NetEnum& operator=(const NetEnum&) = delete;

    // While the thread runs: true, nothing changes. Otherwise stores the port
    // and the adapter address (first octet in the lowest byte; 0 all
    // adapters), starts the thread and returns true.
    bool Start(uint32_t port, uint32_t adapterAddress);
    // Asks the thread to stop and waits up to 2500 ms.
    void Stop();
    bool IsRunning() const { return isThreadRunning(); }

    // Where the requests go: host and port; port 0 means the bound port.
    // Taken at the next start of the thread.
    void SetBroadcastTarget(const std::string& host, int port);

    // The discovery request of a sequence number (512 bytes).
    static void BuildRequest(uint8_t* request, uint8_t sequence);
    // A valid reply to the request of the sequence number made into an entry:
    // exactly 512 bytes, 0xAA, command 1, the sequence, the checksum and a
    // controller kind 6..9. False for anything else.
    static bool DecodeReply(const uint8_t* data, int length, uint8_t sequence, ControllerInfo& info);

private:
    void run() override;
    // Waits for the thread (up to 2500 ms) and makes what it did visible here.
    void StopAndJoin();

    ControllerList* owner;
    // Set by the thread as its last step; read after the thread has ended,
    // so that everything it did happens before what the caller does next.
    std::atomic<bool> finished{true};
    uint32_t port = 0;
    uint32_t adapterAddress = 0;
    std::mutex targetLock;
    std::string targetHost = "255.255.255.255";
    int targetPort = 0;
    // One byte more than a reply, so that a longer datagram shows as such.
    uint8_t request[NetEnumPacketSize] = {};
    uint8_t reply[NetEnumPacketSize + 1] = {};
};

// "192.168.0.10": the four bytes from the lowest to the highest, in decimal.
std::string IpToString(uint32_t address);
// The address of a dotted text (inet_addr; INADDR_NONE for bad text).
uint32_t IpFromString(const std::string& text);
// "0:1A:2B:C:4D:5E": the six bytes from the lowest, hexadecimal without
// leading zeros, upper case.
std::string MacToString(uint64_t mac);
