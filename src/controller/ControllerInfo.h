#pragma once
// ControllerInfo: the record of one detected controller or USB device. It is
// the entry of the controller list (ControllerList.h) and the element of the
// USB device list (UsbIdent.h). A record is a plain value: copying it copies
// every field and text.
//
// Type codes: bit 0x1000 marks a network controller, the low part the family
// (1 our own controllers, 17 PoKeys boards). Model codes 49..52 are the
// characters '1'..'4' and match the device kinds 6..9 of the device link;
// 305..308 are the same plus 256 and name the boot loader of that kind.

#include <cstdint>
#include <string>

enum : int32_t
{
    ControllerTypeSimulation = 0,
    ControllerTypeUsb = 1,          // our controllers on USB
    ControllerTypePoKeysUsb = 17,   // PoKeys boards on USB
    ControllerTypeNet = 4097,       // our controllers on the network
    ControllerTypePoKeysNet = 4113, // PoKeys boards on the network (only entered by hand)
    ControllerTypeNetworkBit = 0x1000,
};

// USB ids of the PoKeys boards (product 0x1001 or 0x1002).
constexpr uint16_t PoKeysUsbVendorId = 0x1DC3;
constexpr uint16_t PoKeysUsbProductId1 = 0x1001;
constexpr uint16_t PoKeysUsbProductId2 = 0x1002;

struct ControllerInfo
{
    uint8_t valid = 0;          // an identified USB device, or a valid discovery reply
    int32_t type = 0;           // type code; 0 the simulation and USB devices that are no controller
    std::string ident;          // "VID:0x.... PID:0x.... Path:1.4.2" or "IP:a.b.c.d:port MAC:..."
    uint8_t busNumber = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t portNumbers[8] = {}; // from the root hub down; 0 after the last port
    uint8_t deviceAddress = 0;
    std::string path;           // bus and ports joined by "."
    std::string speed;          // USB speed text
    std::string manufacturer;
    std::string product;
    std::string serialText;     // USB serial-number string
    uint8_t configString[26] = {}; // the configuration's string descriptor, raw; byte 0 its length
    uint8_t isHid = 0;          // some alternate setting has interface class 3
    uint32_t hidProtocols = 0;  // OR of their protocols (1 keyboard, 2 mouse)
    uint32_t ipAddress = 0;     // first octet in the lowest byte
    uint32_t netmask = 0;
    uint32_t port = 0;
    uint64_t macAddress = 0;    // first byte in the lowest 8 bits
    uint8_t dhcp = 0;
    int32_t model = 0;
    int32_t serial = 0;         // 0 when none was read
    int32_t version = 0;        // firmware date number (ours) or version number (PoKeys); 0 when none
    int64_t lastSeen = 0;       // wall-clock ms of the last add or refresh
};

// "Simulation", "Brevantic USB", "PoLabs USB", "Brevantic NET", "PoLabs NET",
// else "Unknown".
const char* GetControllerTypeName(int32_t type);
// The name of a model code; "Unknown" for codes not in the table.
const char* GetControllerModelName(int32_t model);
