#pragma once
// USB identification: turns a USB device into a ControllerInfo record (its
// place on the bus, its ids and strings and, for our controllers and for
// PoKeys boards, the type, model, serial number and firmware version), and
// the sorted list of the attached devices.
//
// Our controllers are recognised by their USB ids and their serial-number
// string and carry serial number and firmware date in a coded configuration
// string. PoKeys boards (vendor 0x1DC3) are recognised by their ids and
// confirmed by one request in their own 64-byte packet protocol.
//
// Nothing here logs; a step that fails leaves its fields 0 or empty. Runs on
// the calling thread (the message thread in practice).

#include "controller/ControllerInfo.h"

#include <cstdint>
#include <string>
#include <vector>

struct UsbDevice;
struct UsbDeviceHandle;

// "VID:0x1dc3 PID:0x1001 Path:1.4.2": the ids as 4 lower-case hex digits, the
// bus number and each port number in decimal. Empty without a device.
std::string MakeUsbIdent(UsbDevice* device, uint16_t vendorId, uint16_t productId);

// The basic fields, without opening the device: bus, address, ids, the
// type from the ids (1 our controllers, 17 PoKeys boards), ident, ports,
// path and speed. valid stays 0.
void FillUsbDeviceInfo(UsbDevice* device, ControllerInfo& info);

// Full identification over an open handle: the basic fields, the strings, the
// configuration string, the HID interfaces and, by type, the model, serial
// and version (our controllers) or the PoKeys check, which clears the record
// when the board does not answer as one.
void IdentifyUsbDevice(UsbDeviceHandle* handle, ControllerInfo& info);

// One request and its reply with a PoKeys board: at most 2 attempts, each a
// 64-byte write to 0x02 and up to 10 reads from 0x82 (10 ms each). The
// request's bytes 0, 6 and 7 are filled here; sequence is advanced per
// attempt. True when a reply with 0xAA, the sequence and a valid checksum came.
bool PoKeysExchange(UsbDeviceHandle* handle, uint8_t request[64], uint8_t reply[64], uint8_t& sequence);

// Pieces of the identification, for tests and the log.
// The speed text of a libusb speed value; empty for 0 and unknown values.
std::string UsbSpeedText(int speed);
// Model of our controllers from the serial-number string (0: no row
// matches); *decode tells whether serial and version come from the
// configuration string.
int32_t UsbModelFromSerialText(const std::string& serialText, bool* decode);
// Serial and version from the configuration string (only when b[0] > 9; else
// both 0); a model 17 becomes 19 for a version-2 board.
void DecodeConfigString(const uint8_t configString[26], int32_t* model, int32_t* serial, int32_t* version);
// The PoKeys serial: the decimal number after the last "." (the whole text
// without one), read as a C decimal integer; 0 without digits or when it does
// not fit.
int32_t PoKeysSerialFromText(const std::string& serialText);
// 100000 * (1 + (b4 >> 4)) + 1000 * (b4 & 15) + b5.
int32_t PoKeysVersion(uint8_t byte4, uint8_t byte5);

// The attached USB devices, sorted by bus and port path.
class UsbDeviceList
{
public:
    // Every attached device.
    void Refresh() { Refresh(0, 0); }
    // Only the devices with exactly these ids; a vendor id of 0 lists all.
    void Refresh(uint16_t vendorId, uint16_t productId);

    int GetCount() const { return static_cast<int>(entries.size()); }
    const ControllerInfo& Get(int index) const { return entries.at(static_cast<size_t>(index)); }
    const std::vector<ControllerInfo>& Entries() const { return entries; }

private:
    std::vector<ControllerInfo> entries;
};
