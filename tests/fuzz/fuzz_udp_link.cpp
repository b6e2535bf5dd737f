// The device link over UDP on 127.0.0.1: the fuzzer's bytes are datagrams
// that reach the link before an exchange, from the controller it talks to
// and from a stranger on the same host, in any order and with any sequence
// byte (the request's, an earlier or a later one).
//
// The input is records; a record is a tag, a length and that many bytes (cut
// at the end of the input).
//   tag bit 7 clear: one datagram. Bit 6 from the stranger, else from the
//     controller; bits 0-1 its sequence byte (as given, the request's, one
//     less, one more), bit 2 its checksum made right, bit 3 padded with
//     zeros to the reply length.
//   tag bit 7 set: an exchange (bits 0-1: status, information, configuration
//     read, a request without reply); the datagrams before it are sent just
//     before it runs, after those an earlier exchange left unread. The
//     exchange gives up once no datagram is waiting, instead of waiting out
//     its time-outs.
//
// Checks: every result is a code the link documents; an accepted (duplicate)
// result leaves a reply with the code 0xAA (0xCE), the request's sequence and
// a right checksum, and that reply came from the controller: the stranger's
// datagrams carry 0xEE in packet byte 8, the controller's never do.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"
#include "controller/DeviceLinkUsb.h"

namespace
{

using FuzzSupport::Record;

constexpr uint8_t kStrangerMark = 0xEE;

// A UDP socket bound to an ephemeral port of 127.0.0.1; -1 on failure.
int BoundSocket()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    {
        close(s);
        return -1;
    }
    return s;
}

int Port(int s)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// Empties a socket's queue.
void Drain(int s)
{
    uint8_t buffer[DevPacketSize + 1];
    while (recv(s, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
    {
    }
}

// The cancel hook: the exchange gives up when no datagram waits for it.
int NothingWaiting(void* argument)
{
    pollfd p{*static_cast<int*>(argument), POLLIN, 0};
    return poll(&p, 1, 0) > 0 ? 0 : 1;
}

bool Documented(int r)
{
    switch (r)
    {
    case DevOk:
    case DevDuplicate:
    case DevErrNoLink:
    case DevErrNoReply:
    case DevCancelled:
        return true;
    default:
        return false;
    }
}

// Sends the datagrams to the link's socket, built for the exchange that
// comes next (its sequence is one more than the link's).
void Send(const DeviceLink* link, int controller, int stranger, const sockaddr_in& to,
          const std::vector<Record>& pending)
{
    const int length = (link->replyLength >= 8 && link->replyLength <= DevPacketSize) ? link->replyLength
                                                                                     : DevPacketSize;
    for (const Record& r : pending)
    {
        const bool fromStranger = (r.tag & 0x40) != 0;
        std::vector<uint8_t> bytes = r.bytes;
        if ((r.tag & 8) != 0 && bytes.size() < static_cast<size_t>(length))
            bytes.resize(static_cast<size_t>(length), 0);
        if (bytes.size() > 8)
        {
            if (fromStranger)
                bytes[8] = kStrangerMark;
            else if (bytes[8] == kStrangerMark)
                bytes[8] = 0;
        }
        if (bytes.size() > 6 && (r.tag & 3) != 0)
        {
            static const int shift[] = {0, 0, -1, 1};
            bytes[6] = static_cast<uint8_t>(link->sequence + 1 + shift[r.tag & 3]);
        }
        if (bytes.size() > 7 && (r.tag & 4) != 0)
            bytes[7] = DevChecksum(bytes.data(), bytes[6]);
        sendto(fromStranger ? stranger : controller, bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

int Exchange(DeviceLink* link, int which)
{
    switch (which & 3)
    {
    case 0: return DevStatus(link);
    case 1: return DevInfo(link);
    case 2: return DevConfigRead(link);
    default:
        if (DevPacketBegin(link, 243, 0, 105) != DevOk)
            return DevErrNoPacket;
        return DevSendNoReply(link);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::LoadDefaultSettings();
    static const int controller = BoundSocket();
    static const int stranger = BoundSocket();
    CHECK(controller >= 0 && stranger >= 0);

    DevNetTransport* t = DevNetOpen(static_cast<int32_t>(htonl(INADDR_LOOPBACK)), Port(controller), true);
    CHECK(t != nullptr);
    auto* link = static_cast<DeviceLink*>(std::calloc(1, sizeof(DeviceLink)));
    CHECK(link != nullptr);
    link->transport = t;
    link->type = DevTransportUdp;
    link->subType = 6;
    link->serial = 1234;
    DevLinkReset(link);
    int linkSocket = t->socket;
    if (Port(linkSocket) == 0)
    {
        // Not bound yet (a socket that is not connected gets its port with
        // its first send): bound here, so that datagrams reach it before.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        CHECK(bind(linkSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0);
    }
    link->cancel = &NothingWaiting;
    link->cancelArgument = &linkSocket;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(Port(linkSocket)));

    std::vector<Record> records = FuzzSupport::Records(data, size, 0);
    if (records.empty() || (records.back().tag & 0x80) == 0)
        records.push_back(Record{0x80, {}});
    std::vector<Record> pending;
    for (const Record& r : records)
    {
        if ((r.tag & 0x80) == 0)
        {
            pending.push_back(r);
            continue;
        }
        Send(link, controller, stranger, to, pending);
        pending.clear();
        const int result = Exchange(link, r.tag);
        CHECK(Documented(result));
        if (result == DevOk || result == DevDuplicate)
        {
            const uint8_t* reply = link->reply;
            CHECK(reply[0] == (result == DevOk ? DevReplyAccepted : DevReplyDuplicate));
            CHECK(reply[6] == link->sequence);
            CHECK(reply[7] == DevChecksum(reply, link->sequence));
            CHECK(reply[8] != kStrangerMark);
        }
        // What was not read stays: late replies for the next exchange.
    }
    DevClose(link);
    Drain(controller);
    return 0;
}
