/*
 * Finds networked controllers by sending a UDP request over and over and turning the answers into
 * controller list entries. Start stores the port and adapter and launches run, which binds the
 * socket, copies the target and loops: BuildRequest fills a packet with a fresh sequence number,
 * and DecodeReply filters what comes back before it reaches the list. Start writes its settings
 * only while no thread runs, so they need no lock; the target has one because it may be set at any
 * time.
 */
#include "controller/NetEnum.h"

#include "controller/ControllerInfo.h"
#include "controller/ControllerList.h"
#include "controller/DeviceLink.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr int kCycleSleepMs = 250;
constexpr int kWaitMs = 100;

// Adds bytes 0 to 6 and keeps the low 8 bits; byte 7 holds the result and stays out of the sum.
// Seven bytes of 0xFF add up to 1785, which gives 249.
uint8_t Sum7(const uint8_t* p)
{
    unsigned sum = 0;
    for (int i = 0; i < 7; ++i)
        sum += p[i];
    return static_cast<uint8_t>(sum);
}
} // namespace

std::string IpToString(uint32_t address)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu, (address >> 16) & 0xFFu,
                  (address >> 24) & 0xFFu);
    return buf;
}

uint32_t IpFromString(const std::string& text)
{
    return static_cast<uint32_t>(inet_addr(text.c_str()));
}

std::string MacToString(uint64_t mac)
{
    std::string text;
    for (int i = 0; i < 6; ++i)
    {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>((mac >> (8 * i)) & 0xFFu));
        if (i > 0)
            text += ':';
        text += buf;
    }
    return text;
}

NetEnum::NetEnum(ControllerList* ownerList) : juce::Thread("NetEnum"), owner(ownerList) {}

NetEnum::~NetEnum()
{
    // The thread works on this object's members, so it must have ended before they are destroyed;
    // the base class destructor would run too late.
    StopAndJoin();
}

void NetEnum::StopAndJoin()
{
    // Every wait of the thread is short (a cycle's sleep ends on the exit
    // request, a socket wait lasts 100 ms), so it is waited for until it has
    // ended, never killed.
    if (isThreadRunning())
        stopThread(-1);
    (void)finished.load(std::memory_order_acquire);
}

bool NetEnum::Start(uint32_t portNumber, uint32_t adapter)
{
    if (isThreadRunning())
        return true;
    StopAndJoin(); // a thread that ended by itself
    finished.store(false, std::memory_order_relaxed);
    port = portNumber;
    adapterAddress = adapter;
    startThread(juce::Thread::Priority::normal);
    return true;
}

// Must not be called on the discovery thread itself, for example from the list's listener, because
// that thread would wait for its own end.
void NetEnum::Stop()
{
    StopAndJoin();
}

void NetEnum::SetBroadcastTarget(const std::string& host, int targetPortNumber)
{
    std::lock_guard<std::mutex> guard(targetLock);
    targetHost = host;
    targetPort = targetPortNumber;
}

void NetEnum::BuildRequest(uint8_t* out, uint8_t sequence)
{
    std::memset(out, 0, NetEnumPacketSize);
    out[0] = DevRequestHeader;
    out[1] = 1;
    out[4] = 0xFF;
    out[6] = sequence;
    out[7] = Sum7(out);
}

bool NetEnum::DecodeReply(const uint8_t* data, int length, uint8_t sequence, ControllerInfo& info)
{
    // The length test stands first, so a short datagram is turned away before its bytes are read.
    // The sequence test drops late answers to an earlier cycle's request.
    if (length != NetEnumPacketSize || data[0] != DevReplyAccepted || data[1] != 1 || data[6] != sequence ||
        data[7] != Sum7(data))
        return false;
    const uint32_t kind = DevGet32(data + 8);
    if (kind < 6 || kind > 9)
        return false;
    info = ControllerInfo();
    info.valid = 1;
    info.type = ControllerTypeNet;
    // Kinds 6 to 9 become the characters '1' to '4', so kind 8 is stored as '3', which is 51.
    info.model = static_cast<int32_t>('1' + (kind - 6));
    info.serial = static_cast<int32_t>(DevGet32(data + 12));
    info.version = static_cast<int32_t>(DevGet32(data + 16));
    info.dhcp = data[20];
    for (int i = 0; i < 6; ++i)
        info.macAddress |= static_cast<uint64_t>(data[21 + i]) << (8 * i);
    info.ipAddress = DevGet32(data + 28);
    info.netmask = DevGet32(data + 32);
    info.port = DevGet32(data + 36);
    info.ident = "IP:" + IpToString(info.ipAddress) + ":" + std::to_string(info.port) +
                 " MAC:" + MacToString(info.macAddress);
    return true;
}

void NetEnum::run()
{
    // Declared before the socket and so destroyed after it: the flag is set on every way out of
    // run, once the later locals are gone.
    struct Finish
    {
        std::atomic<bool>& flag;
        ~Finish() { flag.store(true, std::memory_order_release); }
    } finish{finished};
    juce::DatagramSocket socket(true);
    const int bindPort = static_cast<int>(port);
    const bool bound = port <= 65535 && (adapterAddress != 0
                                             ? socket.bindToPort(bindPort, juce::String(IpToString(adapterAddress)))
                                             : socket.bindToPort(bindPort));
    if (!bound)
    {
        socket.shutdown();
        return;
    }
    std::string host;
    int toPort;
    {
        std::lock_guard<std::mutex> guard(targetLock);
        host = targetHost;
        toPort = targetPort != 0 ? targetPort : socket.getBoundPort();
    }
    const juce::String hostText(host);
    ControllerList* list = owner != nullptr ? owner : gControllerList;

    uint8_t sequence = 0;
    bool failed = false;
    while (!failed && !threadShouldExit())
    {
        // Sleeping first also paces the continue paths below, which would otherwise spin. The
        // check after it keeps a stop request from being followed by another broadcast.
        wait(kCycleSleepMs);
        if (threadShouldExit())
            break;
        sequence = static_cast<uint8_t>(sequence + 1);
        BuildRequest(request, sequence);

        const int writable = socket.waitUntilReady(false, kWaitMs);
        if (writable < 0)
            break;
        if (writable == 0)
            continue;
        const int sent = socket.write(hostText, toPort, request, NetEnumPacketSize);
        if (sent < 0)
            break;
        if (sent == 0)
            continue;

        // The 100 ms wait starts afresh after each datagram, so steady traffic prolongs this loop;
        // on a quiet network a whole cycle takes about 350 ms.
        while (!threadShouldExit())
        {
            const int readable = socket.waitUntilReady(true, kWaitMs);
            if (readable < 0)
            {
                // The break leaves only the inner loop, so the flag carries the error to the outer
                // one.
                failed = true;
                break;
            }
            if (readable == 0)
                break;
            const int got = socket.read(reply, static_cast<int>(sizeof reply), false);
            if (got < 0)
            {
                failed = true;
                break;
            }
            ControllerInfo info;
            if (DecodeReply(reply, got, sequence, info) && list != nullptr)
                list->Add(info);
        }
    }
    socket.shutdown();
}
