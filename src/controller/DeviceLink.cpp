// The device link: packets, sequencing, the USB and network exchanges and
// opening and closing a connection.

#include "controller/DeviceLink.h"

#include "controller/DeviceCommands.h"
#include "controller/DeviceLinkUsb.h"
#include "controller/UsbApi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The counters wrap around instead of overflowing.
void CountAdd(int32_t& counter, int32_t n)
{
    // Unsigned arithmetic makes the wrap well defined, where signed overflow would be undefined:
    // 2147483647 + 1 becomes -2147483648.
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

// Packet lengths within the buffers: a damaged length field never makes a
// transfer read or write outside them.
int RequestLength(const DeviceLink* link)
{
    // A length below 8 could not hold the packet header and one above 512 would overrun the
    // buffer. Both fall back to the full size: 128 stays 128, while 0 and 600 become 512.
    return (link->requestLength >= 8 && link->requestLength <= DevPacketSize) ? link->requestLength : DevPacketSize;
}

int ReplyLength(const DeviceLink* link)
{
    // The result serves twice: as the number of bytes to read and as the exact length ReplyCode
    // demands.
    return (link->replyLength >= 8 && link->replyLength <= DevPacketSize) ? link->replyLength : DevPacketSize;
}

unsigned TimeoutMs(int32_t ms)
{
    // Zero and negative settings become 1 ms. Converted directly, -1 would turn into a wait of
    // 4294967295 ms.
    return ms > 0 ? static_cast<unsigned>(ms) : 1u;
}

// Once per transfer: the next sequence number and the checksum.
void NextSequence(DeviceLink* link)
{
    // Wraps from 255 to 0. The repeated sends of one exchange must keep the same number, because
    // that is how the controller recognises a request it has already executed.
    link->sequence = static_cast<uint8_t>(link->sequence + 1);
    link->request[6] = link->sequence;
    // Needs the finished header, since bytes 0 to 5 enter the sum; the payload does not. Command 1
    // with argument and sub-command 0 and sequence 1 gives 0xBB + 1 + 1 = 0xBD.
    link->request[7] = DevChecksum(link->request, link->sequence);
}

// The reply code of a valid reply (exactly the reply length, the request's
// sequence, a correct checksum), or -1.
int ReplyCode(const DeviceLink* link, const uint8_t* reply, int length)
{
    // Checked first, so that the bytes read below are known to have been received.
    if (length != ReplyLength(link))
        return -1;
    // The sequence comparison is what discards a late reply to an earlier exchange.
    if (reply[6] != link->sequence || reply[7] != DevChecksum(reply, link->sequence))
        return -1;
    // A code lies in 0..255 and so cannot be confused with -1.
    return reply[0];
}

// The attempt index counts from 0 and the reads from 1. Success on the second read after the third
// send adds 1 to commCnt, 2 to retriesSendCnt and 1 to retriesReadCnt.
void CountSuccess(DeviceLink* link, int repeatedSends, int readsOfLastPhase)
{
    CountAdd(link->commCnt, 1);
    CountAdd(link->retriesSendCnt, repeatedSends);
    CountAdd(link->retriesReadCnt, readsOfLastPhase - 1);
}

// The owner's cancel hook, asked before each send and each wait.
bool Cancelled(const DeviceLink* link)
{
    return link->cancel != nullptr && link->cancel(link->cancelArgument) != 0;
}

// What a valid reply means for the exchange.
enum class Outcome
{
    // Ends the exchange with DevOk.
    Accepted,
    // Ends the exchange with DevDuplicate; the request was executed, but by an earlier send.
    Duplicate,
    // Ends the read phase, so that the same packet is sent again if sends are left.
    Repeat,
    // Uses up one read; the exchange goes on listening without sending again.
    Ignore,
};

// Sorts a received packet by its reply code and stores it in link->reply. Ignored packets are not
// stored, so stray data never overwrites the last valid reply.
Outcome Classify(DeviceLink* link, const uint8_t* data, int length)
{
    const int code = ReplyCode(link, data, length);
    if (code < 0)
        return Outcome::Ignore;
    if (code != DevReplyAccepted && code != DevReplyDuplicate && code != DevReplyRepeat && code != DevReplyRepeat2)
        return Outcome::Ignore;
    // The length equals ReplyLength here, at most 512, so the copy fits. A request to repeat is
    // stored too, so link->reply holds an answer only once the exchange has ended with DevOk or
    // DevDuplicate.
    std::memcpy(link->reply, data, static_cast<size_t>(length));
    if (code == DevReplyAccepted)
        return Outcome::Accepted;
    if (code == DevReplyDuplicate)
        return Outcome::Duplicate;
    return Outcome::Repeat;
}

// The result of an exchange that received an accepted or a duplicate reply
// on this attempt (repeated sends before it) after reads in its last phase.
int Conclude(DeviceLink* link, Outcome o, int attempt, int reads)
{
    // A duplicate counts as a completed transfer as well, so it raises both commCnt and
    // duplicateCnt.
    CountSuccess(link, attempt, reads);
    if (o == Outcome::Duplicate)
    {
        CountAdd(link->duplicateCnt, 1);
        return DevDuplicate;
    }
    return DevOk;
}

// Sends a request on the connected UDP socket. An error the network
// reported for an earlier datagram (the controller's port or host was not
// reachable then) is pending on the socket and would fail this send; it was
// already waited out as a missing reply, so it is cleared first.
ssize_t SendDatagram(int socket, const uint8_t* request)
{
    int pending = 0;
    socklen_t length = sizeof pending;
    // Reading SO_ERROR also clears it. The value itself is not needed.
    getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length);
    return send(socket, request, DevPacketSize, MSG_NOSIGNAL);
}

// Waits up to ms for the socket to become readable.
bool WaitReadable(int socket, int ms)
{
    pollfd p{};
    p.fd = socket;
    p.events = POLLIN;
    const int r = poll(&p, 1, ms);
    // Hang-up and error count as readable, so that the caller's recv meets the condition. A
    // time-out (0) and a failed poll (-1) both give false.
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Serial text of the four controller kinds: the first 8 characters.
int32_t KindFromSerialText(const char* text)
{
    static const struct
    {
        const char* prefix;
        int32_t kind;
    } kinds[] = {{"0003009.", 6}, {"0003004.", 7}, {"000300e.", 8}, {"000300d.", 9}};
    // Only the prefix is compared; the serial digits follow from character 8. A text of
    // "0003009.00001234" gives kind 6.
    for (const auto& k : kinds)
        if (std::strncmp(text, k.prefix, 8) == 0)
            return k.kind;
    // 0 stands for "not a controller" and makes DevUsbOpen pass over the device.
    return 0;
}

void FreeNet(DevNetTransport* t)
{
    if (t == nullptr)
        return;
    if (t->socket >= 0)
        close(t->socket);
    // The address is a separate allocation made by DevNetOpen and owned by the transport.
    std::free(t->address);
    std::free(t);
}

} // namespace

int DevPacketBegin(DeviceLink* link, int command, int argument, int subCommand)
{
    if (link == nullptr)
        return DevErrNoPacket;
    if (command < 0 || command > 255)
        return DevErrArgument;
    // Clears the old payload too, so this call must come before the payload is written. Bytes 6
    // and 7 stay 0 until the transfer fills them in.
    std::memset(link->request, 0, sizeof link->request);
    link->request[0] = DevRequestHeader;
    link->request[1] = static_cast<uint8_t>(command);
    // Argument and sub-command travel as their low 16 bits: -1 is sent as 0xFFFF.
    DevPut16(link->request + 2, static_cast<uint16_t>(argument));
    DevPut16(link->request + 4, static_cast<uint16_t>(subCommand));
    return DevOk;
}

// Up to 4 sends, each followed by up to 12 reads. With the 10 ms time-outs of DevLinkReset a
// silent controller costs about 4 x (10 + 12 x 10) = 520 ms.
int DevTransferUsb(DeviceLink* link)
{
    if (link == nullptr || link->type != DevTransportUsb)
        return DevErrNoLink;
    auto* t = static_cast<DevUsbTransport*>(link->transport);
    if (t == nullptr || t->handle == nullptr)
        return DevErrNoTransport;
    // Stands before the loop so that all repetitions carry one sequence number.
    NextSequence(link);
    const int requestLength = RequestLength(link);
    const int replyLength = ReplyLength(link);
    UsbApi& usb = Usb();
    for (int attempt = 0; attempt < DevUsbSends; ++attempt)
    {
        if (Cancelled(link))
            return DevCancelled;
        int transferred = 0;
        int r = usb.BulkTransfer(t->handle, t->endpointOut, link->request, requestLength, &transferred,
                                 TimeoutMs(link->requestTimeout));
        // A failed or partial write uses up the attempt, and no reply is awaited for it.
        if (r != UsbSuccess || transferred != requestLength)
            continue;
        for (int reads = 1; reads <= DevUsbReads; ++reads)
        {
            if (Cancelled(link))
                return DevCancelled;
            uint8_t buffer[DevPacketSize];
            transferred = 0;
            r = usb.BulkTransfer(t->handle, t->endpointIn, buffer, replyLength, &transferred,
                                 TimeoutMs(link->responseTimeout));
            if (r != UsbSuccess && r != UsbErrorTimeout)
                break; // any other error ends the read phase
            // A time-out or a reply of the wrong length costs one read; the next one may still
            // bring the answer.
            if (r != UsbSuccess || transferred != replyLength)
                continue;
            const Outcome o = Classify(link, buffer, transferred);
            if (o == Outcome::Accepted || o == Outcome::Duplicate)
                return Conclude(link, o, attempt, reads);
            if (o == Outcome::Repeat)
                break;
        }
    }
    // Reached only when all sends are used up: 3 of the 4 were repetitions. The reads are not
    // counted on this path.
    CountAdd(link->retriesSendCnt, DevUsbSends - 1);
    CountAdd(link->errorTransferCnt, 1);
    return DevErrNoReply;
}

// Up to 12 sends with 12 waits of 100 ms each, so a silent controller can hold the caller for
// about 14.4 s unless the cancel hook ends the exchange.
int DevTransferNet(DeviceLink* link)
{
    if (link == nullptr || (link->type != DevTransportUdp && link->type != DevTransportTcp))
        return DevErrNoLink;
    auto* t = static_cast<DevNetTransport*>(link->transport);
    if (t == nullptr)
        return DevErrNoTransport;
    // DevOpen sets 5 before the first transfer; afterwards the kind comes from the controller's
    // information block.
    if (link->subType < 5 || link->subType > 9)
        return DevErrArgument;
    NextSequence(link);
    const int replyLength = ReplyLength(link);
    for (int attempt = 0; attempt < DevNetSends; ++attempt)
    {
        if (Cancelled(link))
            return DevCancelled;
        ssize_t sent;
        // Network requests always have the full 512 bytes, whatever requestLength says.
        // MSG_NOSIGNAL turns a write to a closed TCP connection into an error return instead of a
        // SIGPIPE signal.
        if (t->datagram)
            sent = SendDatagram(t->socket, link->request);
        else
            sent = send(t->socket, link->request, DevPacketSize, MSG_NOSIGNAL);
        // Unlike a failed USB write, a failed send ends the exchange at once and changes no
        // counter.
        if (sent != DevPacketSize)
            return DevErrNoLink;
        int reads = 0;
        while (reads < DevNetReads)
        {
            if (Cancelled(link))
                return DevCancelled;
            // Counted before the wait, so that silent waits use up the limit as well.
            ++reads;
            if (!WaitReadable(t->socket, DevNetWaitMs))
                continue;
            const uint8_t* data;
            int length;
            uint8_t datagram[DevPacketSize + 1];
            if (t->datagram)
            {
                // One byte more than a reply, so that a longer datagram shows.
                const ssize_t n = recv(t->socket, datagram, sizeof datagram, MSG_DONTWAIT);
                // Covers a recv error (-1) and datagrams that are too short or too long.
                if (n != replyLength)
                    continue;
                data = datagram;
                length = static_cast<int>(n);
            }
            else
            {
                // The stream: the next replyLength bytes form the reply,
                // however they arrive.
                t->pendingLength = std::clamp(t->pendingLength, 0, replyLength);
                // Asks only for the missing bytes and so never reads into the following reply:
                // with 200 of 512 bytes held, it requests 312.
                const ssize_t n = recv(t->socket, t->pending + t->pendingLength,
                                       static_cast<size_t>(replyLength - t->pendingLength), MSG_DONTWAIT);
                if (n <= 0)
                    continue;
                t->pendingLength += static_cast<int32_t>(n);
                // The part received stays in pending, and the next wait continues from there.
                if (t->pendingLength < replyLength)
                    continue;
                // Reset before the reply is judged, so that an ignored reply is dropped whole and
                // the next one starts at byte 0. The bytes stay valid in pending until the next
                // recv.
                t->pendingLength = 0;
                data = t->pending;
                length = replyLength;
            }
            const Outcome o = Classify(link, data, length);
            if (o == Outcome::Accepted || o == Outcome::Duplicate)
                return Conclude(link, o, attempt, reads);
            if (o == Outcome::Repeat)
                break;
        }
        // Adds the reads of a phase that brought no final answer; Conclude counts those of the
        // successful phase.
        CountAdd(link->retriesReadCnt, reads);
    }
    CountAdd(link->retriesSendCnt, DevNetSends - 1);
    return DevErrNoReply;
}

int DevTransfer(DeviceLink* link)
{
    if (link == nullptr)
        return DevErrNoLink;
    // The type also decides what link->transport points to, so the two must always be set
    // together.
    switch (link->type)
    {
    case DevTransportUsb:
        return DevTransferUsb(link);
    case DevTransportUdp:
    case DevTransportTcp:
        return DevTransferNet(link);
    default:
        return DevErrNoLink;
    }
}

int DevSendNoReply(DeviceLink* link)
{
    if (link == nullptr)
        return DevErrNoLink;
    // Over the network this is a complete exchange that does wait for a reply and returns its
    // result.
    if (link->type == DevTransportUdp || link->type == DevTransportTcp)
        return DevTransferNet(link);
    if (link->type != DevTransportUsb)
        return DevErrNoLink;
    auto* t = static_cast<DevUsbTransport*>(link->transport);
    if (t == nullptr || t->handle == nullptr)
        return DevErrNoTransport;
    NextSequence(link);
    const int requestLength = RequestLength(link);
    // The write results are ignored and the cancel hook is not asked. All four packets carry the
    // same sequence number.
    for (int i = 0; i < DevUsbSends; ++i)
    {
        int transferred = 0;
        Usb().BulkTransfer(t->handle, t->endpointOut, link->request, requestLength, &transferred,
                           TimeoutMs(link->requestTimeout));
    }
    CountAdd(link->retriesSendCnt, DevUsbSends - 1);
    CountAdd(link->errorTransferCnt, 1);
    // The regular result on USB, even when every write succeeded; it does not show that the
    // request was lost.
    return DevErrNoReply;
}

bool DevUsbInterfaceOk(UsbDevice* device)
{
    UsbConfigDescriptor config;
    if (Usb().GetConfigDescriptor(device, 0, &config) != UsbSuccess)
        return false;
    // Must precede the indexing below, as a descriptor may list no interface or no alternate
    // setting.
    if (config.interfaces.empty() || config.interfaces[0].altSettings.empty())
        return false;
    const UsbAltSetting& s = config.interfaces[0].altSettings[0];
    // Class 255 is the vendor-specific class of the USB standard; the two endpoints fit the one
    // out and one in endpoint the link uses.
    return s.bInterfaceClass == 255 && s.bInterfaceSubClass == 0 && s.bNumEndpoints == 2;
}

bool DevUsbReadText(UsbDeviceHandle* handle, uint8_t index, char text[DevUsbTextSize])
{
    // After a failed read the caller finds an empty string rather than leftover bytes.
    std::memset(text, 0, DevUsbTextSize);
    // One byte less than the buffer, which leaves room for the terminator.
    const int r = Usb().GetStringDescriptorAscii(handle, index, reinterpret_cast<unsigned char*>(text),
                                                 DevUsbTextSize - 1);
    if (r < 0)
        return false;
    text[std::min(r, DevUsbTextSize - 1)] = '\0';
    return true;
}

// On success the transport owns the handle. On null the caller still owns it and must close it.
DevUsbTransport* DevUsbTransportNew(UsbDeviceHandle* handle, const UsbDeviceDescriptor& descriptor, uint8_t bus,
                                    const uint8_t ports[8], int32_t kind, int32_t serial, uint8_t bootMode)
{
    auto* t = static_cast<DevUsbTransport*>(std::calloc(1, sizeof(DevUsbTransport)));
    if (t == nullptr)
        return nullptr;
    t->context = nullptr;
    t->handle = handle;
    t->endpointOut = DevUsbEndpointOut;
    t->endpointIn = DevUsbEndpointIn;
    t->bootMode = bootMode;
    t->serial = serial;
    t->vid = descriptor.idVendor;
    t->pid = descriptor.idProduct;
    t->busNumber = bus;
    std::memcpy(t->portPath, ports, sizeof t->portPath);
    t->kind = kind;
    return t;
}

void DevUsbTransportFree(DevUsbTransport* t)
{
    if (t == nullptr)
        return;
    // The handle has to be closed before the library is shut down.
    if (t->handle != nullptr)
        Usb().Close(t->handle);
    // Balances the Init of DevUsbFind, which stays in force for as long as a transport exists.
    Usb().Exit();
    std::free(t);
}

// Offers each device with matching ids and a suitable interface to visit. Returning true ends the
// search, with or without a transport in found; returning false moves on to the next device.
DevUsbTransport* DevUsbFind(uint16_t vendorId, uint16_t productId, const DevUsbVisit& visit)
{
    UsbApi& usb = Usb();
    if (usb.Init() != UsbSuccess)
        return nullptr;
    UsbDevice** list = nullptr;
    const long count = usb.GetDeviceList(&list);
    if (count < 0)
    {
        usb.Exit();
        return nullptr;
    }
    DevUsbTransport* found = nullptr;
    for (long i = 0; i < count && list[i] != nullptr; ++i)
    {
        UsbDevice* device = list[i];
        UsbDeviceDescriptor descriptor;
        if (usb.GetDeviceDescriptor(device, &descriptor) != UsbSuccess)
            continue;
        if (descriptor.idVendor != vendorId || descriptor.idProduct != productId || !DevUsbInterfaceOk(device))
            continue;
        if (visit(device, descriptor, &found))
            break;
    }
    // Comes after the loop because visit works with the devices of this list.
    usb.FreeDeviceList(list, true);
    // With a transport found, the library stays initialised and DevUsbTransportFree calls Exit
    // later.
    if (found == nullptr)
        usb.Exit();
    return found;
}

DevUsbTransport* DevUsbOpen(int32_t serial)
{
    char wanted[32];
    // Serial 1234 becomes "00001234". For -1 the text is produced but not compared.
    std::snprintf(wanted, sizeof wanted, "%08lu", static_cast<unsigned long>(static_cast<uint32_t>(serial)));
    return DevUsbFind(ControllerUsbVendorId, ControllerUsbProductId,
                      [&wanted, serial](UsbDevice* device, const UsbDeviceDescriptor& descriptor,
                                        DevUsbTransport** found) {
                          UsbApi& usb = Usb();
                          UsbDeviceHandle* handle = nullptr;
                          // A device that cannot be opened is skipped, since another one may still
                          // match.
                          if (usb.Open(device, &handle) != UsbSuccess || handle == nullptr)
                              return false;
                          char text[DevUsbTextSize];
                          const int32_t kind =
                              DevUsbReadText(handle, descriptor.iSerialNumber, text) ? KindFromSerialText(text) : 0;
                          // With a serial asked for, the digits after the kind must be exactly
                          // the zero-padded serial: one character more and it is another device.
                          if (kind == 0 || (serial != -1 && std::strcmp(text + 8, wanted) != 0))
                          {
                              usb.Close(handle);
                              return false;
                          }
                          uint8_t ports[8] = {};
                          // From here on the device is the right one, so a failure ends the search
                          // without a result instead of trying the next.
                          if (usb.ClaimInterface(handle, 0) != UsbSuccess || usb.GetPortNumbers(device, ports, 8) < 0)
                          {
                              usb.Close(handle);
                              return true;
                          }
                          *found = DevUsbTransportNew(handle, descriptor, usb.GetBusNumber(device), ports, kind,
                                                      serial, 0);
                          // Without a transport nobody has taken over the handle, so it is closed
                          // here.
                          if (*found == nullptr)
                              usb.Close(handle);
                          return true;
                      });
}

DevNetTransport* DevNetOpen(int32_t ip, int32_t port, bool datagram)
{
    // Rejects ports that the cast to 16 bits would silently change: 65537 would become 1.
    if (port <= 0 || port > 65535)
        return nullptr;
    auto* address = static_cast<sockaddr_in*>(std::calloc(1, sizeof(sockaddr_in)));
    if (address == nullptr)
        return nullptr;
    address->sin_family = AF_INET;
    address->sin_port = htons(static_cast<uint16_t>(port));
    // Stored without conversion, because ip is already in network byte order; the port is not and
    // goes through htons.
    address->sin_addr.s_addr = static_cast<in_addr_t>(ip);
    // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts.
    const int s = socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC,
                         datagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (s < 0)
    {
        std::free(address);
        return nullptr;
    }
    // Connected, a UDP socket takes datagrams from the controller's address
    // and port only: the kernel drops what any other sender sends to it.
    if (connect(s, reinterpret_cast<const sockaddr*>(address), sizeof(sockaddr_in)) != 0)
    {
        close(s);
        std::free(address);
        return nullptr;
    }
    auto* t = static_cast<DevNetTransport*>(std::calloc(1, sizeof(DevNetTransport)));
    if (t == nullptr)
    {
        close(s);
        std::free(address);
        return nullptr;
    }
    // From here the transport owns the address and the socket, and FreeNet releases both.
    t->address = address;
    t->socket = s;
    t->datagram = datagram ? 1 : 0;
    t->pendingLength = 0;
    return t;
}

void DevLinkReset(DeviceLink* link)
{
    // The first transfer increments this and so goes out with sequence number 1.
    link->sequence = 0;
    std::memset(link->reply, 0, sizeof link->reply);
    link->requestTimeout = 10;
    link->responseTimeout = 10;
    link->requestLength = DevPacketSize;
    link->replyLength = DevPacketSize;
    // Leaves the information request (1/0) ready, which DevOpen sends without building it itself.
    DevPacketBegin(link, 1, 0, 0);
}

// Takes over the transport in every case: when the link cannot be allocated, the transport is
// freed here and the caller must not touch it again.
DeviceLink* DevLinkFromUsb(DevUsbTransport* t)
{
    auto* link = static_cast<DeviceLink*>(std::calloc(1, sizeof(DeviceLink)));
    if (link == nullptr)
    {
        DevUsbTransportFree(t);
        return nullptr;
    }
    link->transport = t;
    link->type = DevTransportUsb;
    link->subType = t->kind;
    link->serial = t->serial;
    link->bootMode = t->bootMode;
    link->vid = t->vid;
    link->pid = t->pid;
    link->busNumber = t->busNumber;
    std::memcpy(link->portPath, t->portPath, sizeof link->portPath);
    link->versionMain = 0;
    link->versionBoot = 0;
    DevLinkReset(link);
    return link;
}

// Opens the transport, wraps it in a link, and then lets the controller identify itself before the
// link is handed out. Once the link exists, DevClose undoes everything on failure.
DeviceLink* DevOpen(int32_t type, int32_t serial, int32_t ip, int32_t port)
{
    DeviceLink* link = nullptr;
    if (type == DevTransportUsb)
    {
        DevUsbTransport* t = DevUsbOpen(serial);
        if (t == nullptr)
            return nullptr;
        link = DevLinkFromUsb(t);
        if (link == nullptr)
            return nullptr;
    }
    else if (type == DevTransportUdp || type == DevTransportTcp)
    {
        DevNetTransport* t = DevNetOpen(ip, port, type != DevTransportTcp);
        if (t == nullptr)
            return nullptr;
        link = static_cast<DeviceLink*>(std::calloc(1, sizeof(DeviceLink)));
        if (link == nullptr)
        {
            FreeNet(t);
            return nullptr;
        }
        link->transport = t;
        link->type = type;
        // A provisional kind that DevTransferNet accepts, needed for the information request
        // below.
        link->subType = 5;
        link->serial = serial;
        DevLinkReset(link);
    }
    else
    {
        return nullptr;
    }

    // The information request; a duplicate (the controller saw this sequence
    // number last from an earlier link) is asked once more.
    int r = DevTransfer(link);
    // The second transfer takes the next sequence number, 2 after 1, so the controller no longer
    // sees it as a repetition.
    if (r == DevDuplicate)
        r = DevTransfer(link);
    if (r != DevOk)
    {
        DevClose(link);
        return nullptr;
    }
    // Must happen before DevStatus, whose reply overwrites link->reply.
    DevKeepInfo(link);
    // Information word 1 is the controller's serial. With -1 it is adopted; otherwise it must
    // match, which also catches a wrong device behind a network address.
    if (serial == -1)
        link->serial = static_cast<int32_t>(link->info[1]);
    else if (link->info[1] != static_cast<uint32_t>(serial))
    {
        DevClose(link);
        return nullptr;
    }
    link->subType = static_cast<int32_t>(link->info[0]);
    link->versionMain = static_cast<int32_t>(link->info[2]);
    link->versionBoot = 0;
    // The result is not used: the link is returned even if this request fails, and its status
    // block then stays zero.
    DevStatus(link);
    return link;
}

void DevKeepInfo(DeviceLink* link)
{
    // Reads reply bytes 8 to 43, with word 8 at byte 40. It must run while the reply to an
    // information request is still in the link.
    for (int i = 0; i < DevInfoWords; ++i)
        link->info[i] = DevGet32(link->reply + 8 + 4 * i);
}

void DevClose(DeviceLink* link)
{
    if (link == nullptr)
        return;
    if (link->transport != nullptr)
    {
        // The record must be released by the function for its kind, since a USB transport also
        // holds the library open.
        if (link->type == DevTransportUsb)
            DevUsbTransportFree(static_cast<DevUsbTransport*>(link->transport));
        else if (link->type == DevTransportUdp || link->type == DevTransportTcp)
            FreeNet(static_cast<DevNetTransport*>(link->transport));
    }
    std::free(link);
}
