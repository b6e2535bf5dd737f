#pragma once
// The device link: the one wire protocol to the controllers.
//
// A DeviceLink is a C-style handle for one open connection over USB, UDP or
// TCP. Every exchange is one 512-byte request and one reply: the caller fills
// the request with DevPacketBegin and its payload, calls DevTransfer and reads
// the reply from the link. Links are allocated zero-filled with calloc by
// DevOpen (or DevOpenBootloader, DeviceCommands.h) and freed by DevClose.
//
// Request: 0 header 0xBB; 1 command; 2-3 argument; 4-5 sub-command;
// 6 sequence; 7 checksum = (bytes 0..5 + sequence) mod 256; 8.. payload.
// Reply: 0 code (0xAA accepted, 0xCC/0xCD send again, 0xCE duplicate); 1-4
// echoed; 5 an extended-status block is waiting; 6 sequence; 7 checksum as
// above; 8.. payload. All numbers little-endian.
//
// Every function returns one of the DevResult codes. Nothing here logs and
// nothing locks: the owner of a link serialises its use.
//
// An owner may give a link a cancel hook (DeviceLink::cancel). An exchange
// (DevTransfer, and DevSendNoReply over the network) asks it before each send
// and before each wait for a reply; when it answers non-zero the exchange
// gives up at once with DevCancelled. That lets a thread
// that holds the owner's lock for a slow exchange (a controller that stopped
// answering, a link that loses packets) step aside for something more urgent.
// A cancelled exchange says nothing about the controller: its request may or
// may not have been executed, and the link stays usable (a late reply carries
// an old sequence number and is ignored by the next exchange).

#include <cstdint>

// USB ids of the controllers and their boot loader.
constexpr uint16_t ControllerUsbVendorId = 0xB2E7;
constexpr uint16_t ControllerUsbProductId = 0x0C10;

// Result codes of the link functions and the command builders.
enum DevResult : int
{
    DevOk = 0,              // accepted
    DevDuplicate = 1,       // the controller had already executed this sequence number; counts as done
    DevErrNoLink = -1,      // no link, an unknown transport kind or a socket send error
    DevErrArgument = -2,    // command above 255, or a network link of a kind outside 5..9
    DevErrNoPacket = -5,    // no link given to DevPacketBegin
    DevErrNoReply = -10,    // no valid reply after all repetitions
    DevCancelled = -20,     // the link's cancel hook gave the exchange up; not a transport failure
    DevErrNoTransport = -101, // the link has no transport
    DevErrRefused = -151,   // a builder refused its arguments, or the controller is not configured
};

// Transport kinds (DeviceLink::type).
enum : int32_t
{
    DevTransportUsb = 1,
    DevTransportUdp = 2,
    DevTransportTcp = 3,
};

constexpr int DevPacketSize = 512;
constexpr int DevPayloadSize = DevPacketSize - 8;
constexpr int DevStatusSize = 204;
constexpr int DevConfigEchoSize = 112;
constexpr int DevInfoWords = 9;

// Reply codes.
constexpr uint8_t DevReplyAccepted = 0xAA;
constexpr uint8_t DevReplyRepeat = 0xCC;
constexpr uint8_t DevReplyRepeat2 = 0xCD;
constexpr uint8_t DevReplyDuplicate = 0xCE;
constexpr uint8_t DevRequestHeader = 0xBB;

// Repetitions of one exchange.
constexpr int DevUsbSends = 4;
constexpr int DevUsbReads = 12;
constexpr int DevNetSends = 12;
constexpr int DevNetReads = 12;
constexpr int DevNetWaitMs = 100;

constexpr unsigned char DevUsbEndpointOut = 0x01;
constexpr unsigned char DevUsbEndpointIn = 0x81;

struct UsbDeviceHandle;
struct sockaddr_in;

// A link's cancel hook: non-zero gives the exchange in progress up. Called on
// the exchanging thread, so it must only read what it may read there (atomics).
typedef int (*DevCancelHook)(void* argument);

// The USB transport record.
struct DevUsbTransport
{
    void* context;              // null: the library's default context
    UsbDeviceHandle* handle;
    unsigned char endpointOut;  // 0x01
    unsigned char endpointIn;   // 0x81
    uint8_t bootMode;
    int32_t serial;             // requested (or found) serial number
    uint16_t vid, pid;
    uint8_t busNumber;
    uint8_t portPath[8];
    int32_t kind;               // device kind from the serial string
};

// The network transport record.
struct DevNetTransport
{
    sockaddr_in* address;       // AF_INET, port and address in network byte order
    int socket;
    uint8_t datagram;           // 1 UDP, 0 TCP
    // TCP is a stream: the bytes of a reply received so far. They are kept
    // across waits and repetitions so that the stream stays framed in
    // replies of replyLength bytes.
    int32_t pendingLength;
    uint8_t pending[DevPacketSize];
};

struct DeviceLink
{
    void* transport;            // DevUsbTransport or DevNetTransport, by type
    int32_t type;               // 1 USB, 2 UDP, 3 TCP
    int32_t subType;            // device kind: 4 old boot loader, 5 network before identification, 6..9 controllers
    int32_t serial;
    int32_t versionMain;        // firmware version as a date number
    int32_t versionBoot;        // boot-loader version; 0 on ordinary links
    uint8_t bootMode;           // a boot-loader device (serial text beginning with 9)
    uint16_t vid, pid;
    uint8_t busNumber;
    uint8_t portPath[8];
    uint32_t info[DevInfoWords]; // information block; word 8 the controller's motion slots
    uint8_t sequence;           // sequence number of the last request
    int32_t requestLength;      // 512
    uint8_t request[DevPacketSize];
    int32_t replyLength;        // 512 (128 for the old boot loader)
    uint8_t reply[DevPacketSize];
    int32_t requestTimeout;     // USB send time-out, ms
    int32_t responseTimeout;    // USB receive time-out, ms
    int32_t commCnt;            // transfers ended with an accepted or duplicate reply
    int32_t retriesSendCnt;     // repeated sends
    int32_t retriesReadCnt;     // extra reads
    int32_t errorTransferCnt;   // USB transfers that failed with -10
    int32_t duplicateCnt;       // duplicate replies
    uint8_t status[DevStatusSize];         // last status block
    uint8_t configEcho[DevConfigEchoSize]; // last configuration reply; word 0 the cycle ticks (0: not configured)
    uint8_t extStatusPending;   // extStatus arrived and is not decoded yet
    uint8_t extStatus[DevStatusSize];
    DevCancelHook cancel;       // optional (null: exchanges run to their end); see above
    void* cancelArgument;       // passed to cancel
};

// Opens a controller: type 1 USB with the serial (-1 the first found), 2 UDP
// and 3 TCP to ip:port (ip and port as stored in the settings; serial -1
// accepts any). Null on any failure, with nothing left open.
DeviceLink* DevOpen(int32_t type, int32_t serial, int32_t ip, int32_t port);
// Closes the transport and frees everything; null is ignored.
void DevClose(DeviceLink* link);

// Clears the request and writes its header; -5 without a link, -2 for a
// command above 255 (the request is then untouched).
int DevPacketBegin(DeviceLink* link, int command, int argument, int subCommand);
// One exchange of the request over the link's transport.
int DevTransfer(DeviceLink* link);
int DevTransferUsb(DeviceLink* link);
int DevTransferNet(DeviceLink* link);
// Sends the request without waiting for a reply (the controller restarts on
// receipt). On USB: four writes, the counters of a failed transfer, -10.
int DevSendNoReply(DeviceLink* link);

// Transport openers used by DevOpen; freed by DevClose.
DevUsbTransport* DevUsbOpen(int32_t serial);
DevNetTransport* DevNetOpen(int32_t ip, int32_t port, bool datagram);

// Little-endian access to packet bytes.
inline void DevPut16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void DevPut32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t DevGet16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DevGet32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
// (bytes 0..5 + sequence) mod 256: the checksum of requests and replies.
inline uint8_t DevChecksum(const uint8_t* packet, uint8_t sequence)
{
    unsigned sum = sequence;
    for (int i = 0; i < 6; ++i)
        sum += packet[i];
    return static_cast<uint8_t>(sum);
}
