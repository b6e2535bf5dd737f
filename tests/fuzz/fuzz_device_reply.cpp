// The device link's replies: the fuzzer's bytes are what the controller
// answers, over USB (the scripted USB layer) or over a TCP stream (a socket
// pair filled before each command), to the status, configuration and
// information requests, any other command and the two openers.
//
// The input is a setup byte and records; a record is a tag, a length and that
// many bytes (cut at the end of the input).
//   tag bit 7 clear: one reply. Bits 0-1 its sequence byte (as given, the
//     request's, one less, one more), bit 2 its checksum made right, bit 3
//     padded with zeros to the reply length, bits 4-6 the result of the read
//     (0-3 success, 4 time-out, 5 I/O error, 6 overflow, 7 pipe). On TCP the
//     result does not apply and the sequence counts from the command's first
//     request.
//   tag bit 7 set: a command (tag & 0x7F, modulo the count of commands); the
//     bytes are its arguments. The replies before it are queued (USB) or
//     written into the stream (TCP) just before it runs.
// Setup: bit 0 TCP instead of USB; bits 1-3 the link's device kind, 5 + n.
//
// Checks: every result is a code the link documents; an accepted (duplicate)
// result leaves a reply with the code 0xAA (0xCE), the request's sequence and
// a right checksum and counts an exchange; the information and configuration
// replies are kept whole when accepted and not at all otherwise; a failed
// open and the final close leave nothing open.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "FuzzUsb.h"
#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"
#include "controller/DeviceLinkUsb.h"

namespace
{

using FuzzSupport::Record;

bool Documented(int r)
{
    switch (r)
    {
    case DevOk:
    case DevDuplicate:
    case DevErrNoLink:
    case DevErrArgument:
    case DevErrNoPacket:
    case DevErrNoReply:
    case DevErrNoTransport:
    case DevErrRefused:
        return true;
    default:
        return false;
    }
}

// The result of one exchange against the reply it left.
void CheckResult(const DeviceLink* link, int r)
{
    CHECK(Documented(r));
    if (r != DevOk && r != DevDuplicate)
        return;
    const uint8_t* reply = link->reply;
    CHECK(reply[0] == (r == DevOk ? DevReplyAccepted : DevReplyDuplicate));
    CHECK(reply[6] == link->sequence);
    CHECK(reply[7] == DevChecksum(reply, link->sequence));
}

FuzzUsbReply MakeReply(const Record& record)
{
    FuzzUsbReply reply;
    reply.sequence = record.tag & 3;
    reply.checksum = (record.tag & 4) != 0;
    reply.pad = (record.tag & 8) != 0;
    reply.result = FuzzUsbReadResult(record.tag >> 4);
    reply.bytes = record.bytes;
    return reply;
}

// The USB link over device 0 of the scripted layer, as the opener makes it.
DeviceLink* UsbLink(FuzzUsb& usb, int32_t kind)
{
    if (Usb().Init() != UsbSuccess)
        return nullptr;
    UsbDeviceHandle* handle = nullptr;
    if (usb.devices.empty() || usb.Open(reinterpret_cast<UsbDevice*>(uintptr_t{1}), &handle) != UsbSuccess)
    {
        Usb().Exit();
        return nullptr;
    }
    auto* t = static_cast<DevUsbTransport*>(std::calloc(1, sizeof(DevUsbTransport)));
    if (t == nullptr)
    {
        usb.Close(handle);
        Usb().Exit();
        return nullptr;
    }
    t->handle = handle;
    t->endpointOut = DevUsbEndpointOut;
    t->endpointIn = DevUsbEndpointIn;
    t->serial = 1234;
    t->vid = ControllerUsbVendorId;
    t->pid = ControllerUsbProductId;
    t->kind = kind;
    return DevLinkFromUsb(t);
}

// A TCP link without a socket yet; each command gets a fresh stream.
DeviceLink* TcpLink(int32_t kind)
{
    auto* t = static_cast<DevNetTransport*>(std::calloc(1, sizeof(DevNetTransport)));
    auto* link = static_cast<DeviceLink*>(std::calloc(1, sizeof(DeviceLink)));
    if (t == nullptr || link == nullptr)
    {
        std::free(t);
        std::free(link);
        return nullptr;
    }
    t->socket = -1;
    t->datagram = 0;
    link->transport = t;
    link->type = DevTransportTcp;
    link->subType = kind;
    link->serial = 1234;
    DevLinkReset(link);
    return link;
}

// Writes the replies into a new stream of the link and ends the stream, so
// that a read past them finds its end instead of waiting. Returns the
// controller's end, to be closed after the command.
int FeedStream(DeviceLink* link, const std::vector<Record>& pending)
{
    auto* t = static_cast<DevNetTransport*>(link->transport);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0)
        return -1;
    const int length = (link->replyLength >= 8 && link->replyLength <= DevPacketSize) ? link->replyLength
                                                                                     : DevPacketSize;
    for (const Record& r : pending)
    {
        std::vector<uint8_t> bytes = r.bytes;
        if ((r.tag & 8) != 0 && bytes.size() < static_cast<size_t>(length))
            bytes.resize(static_cast<size_t>(length), 0);
        if (bytes.size() > 6 && (r.tag & 3) != 0)
        {
            static const int shift[] = {0, 0, -1, 1};
            bytes[6] = static_cast<uint8_t>(link->sequence + 1 + shift[r.tag & 3]);
        }
        if (bytes.size() > 7 && (r.tag & 4) != 0)
            bytes[7] = DevChecksum(bytes.data(), bytes[6]);
        if (!bytes.empty() && write(pair[1], bytes.data(), bytes.size()) < 0)
            break;
    }
    shutdown(pair[1], SHUT_WR);
    if (t->socket >= 0)
        close(t->socket);
    t->socket = pair[0];
    return pair[1];
}

int32_t Int32(const std::vector<uint8_t>& b, size_t at)
{
    uint8_t p[4] = {};
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
        p[i] = b[at + i];
    return static_cast<int32_t>(DevGet32(p));
}

// The opener over the scripted device 0, described by the arguments. The old
// link is closed first; on failure nothing may stay open and a fresh link
// takes its place.
DeviceLink* Reopen(FuzzUsb& usb, DeviceLink* link, const std::vector<uint8_t>& args, bool bootLoader)
{
    DevClose(link);
    CHECK(usb.NothingOpen());
    FuzzedDataProvider in(args.data(), args.size());
    FuzzUsbDevice& d = usb.devices[0];
    const std::string text = in.ConsumeRandomLengthString(40);
    d.strings[3].assign(text.begin(), text.end());
    d.stringsFillBuffer = in.ConsumeBool();
    d.claimResult = in.ConsumeBool() ? UsbErrorBusy : UsbSuccess;
    d.portsResult = in.ConsumeBool() ? UsbErrorIo : 0;
    d.controlResult = in.ConsumeBool() ? UsbErrorPipe : 0;
    d.ports.assign(in.ConsumeIntegralInRange<size_t>(0, 9), 3);
    const int32_t serial = in.ConsumeBool() ? -1 : in.ConsumeIntegral<int32_t>();
    const uint8_t bus = in.ConsumeBool() ? 0 : d.bus;
    const std::vector<uint8_t> config = in.ConsumeRemainingBytes<uint8_t>();
    d.configString = config;

    DeviceLink* opened;
    if (bootLoader)
    {
        int32_t kind = -1;
        uint8_t path[8] = {};
        for (size_t i = 0; i < d.ports.size() && i < 8; ++i)
            path[i] = d.ports[i];
        opened = DevOpenBootloader(ControllerUsbVendorId, ControllerUsbProductId, bus, bus != 0 ? path : nullptr,
                                   &kind);
        CHECK(kind == 0 || (kind >= 4 && kind <= 9));
    }
    else
    {
        opened = DevOpen(DevTransportUsb, serial, 0, 0);
    }
    if (opened != nullptr)
        return opened;
    CHECK(usb.NothingOpen());
    d = FuzzUsbDevice::Controller({'0', '0', '0', '3', '0', '0', '9', '.', '0', '0', '0', '0', '1', '2', '3', '4'});
    return UsbLink(usb, 6);
}

constexpr int kCommands = 14;

// Runs one command; the link may be replaced (the openers).
DeviceLink* Run(FuzzUsb& usb, DeviceLink* link, bool tcp, int command, const std::vector<uint8_t>& args)
{
    int r = DevOk;
    const int32_t exchanges = link->commCnt;
    switch (command)
    {
    case 0: r = DevStatus(link); break;
    case 1:
    case 2:
    {
        // One exchange: only an accepted reply is kept, whole.
        uint32_t info[DevInfoWords];
        uint8_t config[DevConfigEchoSize];
        std::memcpy(info, link->info, sizeof info);
        std::memcpy(config, link->configEcho, sizeof config);
        r = command == 1 ? DevInfo(link) : DevConfigRead(link);
        uint32_t replyInfo[DevInfoWords];
        for (int i = 0; i < DevInfoWords; ++i)
            replyInfo[i] = DevGet32(link->reply + 8 + 4 * i);
        const bool infoKept = command == 1 && r == DevOk;
        const bool configKept = command == 2 && r == DevOk;
        CHECK(std::memcmp(link->info, infoKept ? replyInfo : info, sizeof info) == 0);
        CHECK(std::memcmp(link->configEcho, configKept ? link->reply + 8 : config, sizeof config) == 0);
        CHECK((r == DevOk || r == DevDuplicate) == (link->commCnt == exchanges + 1));
        break;
    }
    case 3: r = DevExtStatus(link); break;
    case 4:
    {
        const int length = args.size() > 5 ? static_cast<int>(std::min<size_t>(args.size() - 5, DevPayloadSize)) : 0;
        r = DevCommand(link, args.empty() ? 0 : args[0], Int32(args, 1) & 0xFFFF, Int32(args, 3) & 0xFFFF,
                       length > 0 ? args.data() + 5 : nullptr, length);
        break;
    }
    case 5: r = DevRestart(link); break;
    case 6:
    {
        int32_t deltas[9];
        int16_t backlash[9];
        for (int i = 0; i < 9; ++i)
        {
            deltas[i] = Int32(args, 4 * static_cast<size_t>(i));
            backlash[i] = static_cast<int16_t>(deltas[i] >> 16);
        }
        r = DevMove(link, Int32(args, 36), deltas, static_cast<uint32_t>(Int32(args, 40)), 10.0f, 100.0f,
                    Int32(args, 44), backlash, args.size() > 48 ? args[48] : 0);
        break;
    }
    case 7:
    {
        static int (*const blocks[])(DeviceLink*) = {
            DevConfigMotors,   DevConfigOutputInvert, DevConfigInputInvert, DevConfigLimitInvert,
            DevConfigJogInvert, DevConfigIo,          DevConfigCommit,      DevConfigExt,
            DevConfigRefPins,  DevConfigSpindlePins,  DevConfigThc,         DevConfigDriver,
        };
        r = blocks[(args.empty() ? 0 : args[0]) % 12](link);
        break;
    }
    case 8: r = DevSendNoReply(link); break;
    case 9:
    {
        // The reply length the old boot loader uses, the ordinary one, or a
        // damaged value that the exchange must not trust.
        const int32_t v = Int32(args, 1);
        const uint8_t which = args.empty() ? 0 : args[0] % 3;
        link->replyLength = which == 0 ? DevPacketSize : which == 1 ? 128 : v;
        return link;
    }
    case 10:
    case 11:
        if (tcp)
            return link;
        return Reopen(usb, link, args, command == 11);
    case 12:
        r = DevSetNetParams(link, Int32(args, 0), Int32(args, 4), Int32(args, 8),
                            static_cast<uint64_t>(static_cast<uint32_t>(Int32(args, 12))), 1);
        break;
    case 13:
        // The next bulk writes fail.
        for (uint8_t b : args)
            usb.outResults.push_back(b % 3 == 0 ? UsbSuccess : b % 3 == 1 ? UsbErrorTimeout : UsbErrorIo);
        return link;
    default: break;
    }
    CheckResult(link, r);
    // Every accepted or duplicate result counts an exchange.
    CHECK((r != DevOk && r != DevDuplicate) || link->commCnt != exchanges);
    return link;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::LoadDefaultSettings();
    if (size < 1)
        return 0;
    const bool tcp = (data[0] & 1) != 0;
    const int32_t kind = 5 + ((data[0] >> 1) & 7);

    std::vector<Record> records = FuzzSupport::Records(data, size, 1);
    // Replies after the last command go to a final status request.
    if (records.empty() || (records.back().tag & 0x80) == 0)
        records.push_back(Record{0x80, {}});

    FuzzUsb usb;
    usb.devices.push_back(
        FuzzUsbDevice::Controller({'0', '0', '0', '3', '0', '0', '9', '.', '0', '0', '0', '0', '1', '2', '3', '4'}));
    DeviceLink* link = tcp ? TcpLink(kind) : UsbLink(usb, kind);
    if (link == nullptr)
        return 0;

    std::vector<Record> pending;
    for (const Record& record : records)
    {
        if ((record.tag & 0x80) == 0)
        {
            if (tcp)
                pending.push_back(record);
            else
                usb.replies.push_back(MakeReply(record));
            continue;
        }
        const int peer = tcp ? FeedStream(link, pending) : -1;
        pending.clear();
        link = Run(usb, link, tcp, (record.tag & 0x7F) % kCommands, record.bytes);
        if (peer >= 0)
            close(peer);
        if (link == nullptr)
            break;
    }
    DevClose(link);
    CHECK(usb.NothingOpen());
    return 0;
}
