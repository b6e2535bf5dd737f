#pragma once
// A scripted USB layer for the fuzz targets that reach the controller code:
// devices whose descriptors and strings the fuzzer describes, and bulk reads
// that return the fuzzer's bytes. Constructing it installs it as the USB
// layer; destroying it restores the real one. No threads, no waiting: a read
// with nothing scripted times out at once.
//
// It counts what a caller must give back (library references, device lists,
// open handles), so that a target can check that nothing is left open.

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "controller/UsbApi.h"

struct FuzzUsbDevice
{
    UsbDeviceDescriptor descriptor; // ids and string indexes
    UsbConfigDescriptor config;     // the first configuration
    int descriptorResult = UsbSuccess;
    int configResult = UsbSuccess;
    int openResult = UsbSuccess;
    int claimResult = UsbSuccess;
    int portsResult = 0; // negative: the port numbers cannot be read
    uint8_t bus = 1;
    uint8_t address = 2;
    int speed = 2;
    std::vector<uint8_t> ports{1};
    // String descriptors by index (index 0 and indexes past the end fail).
    // A read returns the bytes cut to the buffer and terminated, as libusb's
    // ASCII read does; with stringsFillBuffer the whole buffer is filled and
    // not terminated. stringResult < 0 fails every read with it.
    std::vector<std::vector<uint8_t>> strings;
    bool stringsFillBuffer = false;
    int stringResult = 0;
    // The configuration's string descriptor as the control transfer returns
    // it; controlResult < 0 fails the transfer with it.
    std::vector<uint8_t> configString;
    int controlResult = 0;

    // One of our controllers: our ids, the vendor interface the link needs,
    // the serial-number string at index 3.
    static FuzzUsbDevice Controller(const std::vector<uint8_t>& serialText);
};

// One bulk read.
struct FuzzUsbReply
{
    int result = UsbSuccess;
    std::vector<uint8_t> bytes;
    bool pad = false;      // filled with zeros to the length asked for
    int sequence = 0;      // byte 6: 0 as given, 1 the last request's, 2 one less, 3 one more
    bool checksum = false; // byte 7 made the sum of bytes 0..6
};

// The result of a scripted read by a code of 3 bits: 0-3 success, 4 time-out,
// 5 I/O error, 6 overflow, 7 pipe.
inline int FuzzUsbReadResult(int code)
{
    static const int results[] = {UsbSuccess,      UsbSuccess, UsbSuccess,       UsbSuccess,
                                  UsbErrorTimeout, UsbErrorIo, UsbErrorOverflow, UsbErrorPipe};
    return results[code & 7];
}

class FuzzUsb final : public UsbApi
{
public:
    FuzzUsb();
    ~FuzzUsb() override;
    FuzzUsb(const FuzzUsb&) = delete;
    FuzzUsb& operator=(const FuzzUsb&) = delete;

    // Devices and scripted transfers; change them only between calls.
    std::vector<FuzzUsbDevice> devices;
    std::deque<FuzzUsbReply> replies;
    std::deque<int> outResults; // results of the next bulk writes (success when empty)
    // Asked for the reply of a bulk read when none is scripted, with the last
    // request written (empty before the first); false, or none set: the read
    // times out. It may change the devices' strings.
    std::function<bool(const std::vector<uint8_t>& request, FuzzUsbReply& reply)> answer;

    int LibraryRefs() const { return libraryRefs; }
    int ListsOutstanding() const { return listsOutstanding; }
    int OpenHandles() const { return static_cast<int>(handles.size()); }
    bool NothingOpen() const { return libraryRefs == 0 && listsOutstanding == 0 && handles.empty(); }

    int Init() override;
    void Exit() override;
    long GetDeviceList(UsbDevice*** list) override;
    void FreeDeviceList(UsbDevice** list, bool unrefDevices) override;
    int GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override;
    int GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor* config) override;
    uint8_t GetBusNumber(UsbDevice* device) override;
    uint8_t GetDeviceAddress(UsbDevice* device) override;
    int GetPortNumbers(UsbDevice* device, uint8_t* ports, int length) override;
    int GetDeviceSpeed(UsbDevice* device) override;
    int Open(UsbDevice* device, UsbDeviceHandle** handle) override;
    void Close(UsbDeviceHandle* handle) override;
    UsbDevice* GetDevice(UsbDeviceHandle* handle) override;
    int GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, unsigned char* data, int length) override;
    int ControlTransfer(UsbDeviceHandle* handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        unsigned char* data, uint16_t length, unsigned int timeoutMs) override;
    int BulkTransfer(UsbDeviceHandle* handle, unsigned char endpoint, unsigned char* data, int length,
                     int* transferred, unsigned int timeoutMs) override;
    int ClaimInterface(UsbDeviceHandle* handle, int interfaceNumber) override;

private:
    // Devices are named by index + 1, handles by a number of their own.
    FuzzUsbDevice& DeviceOf(UsbDevice* device);
    FuzzUsbDevice& DeviceOf(UsbDeviceHandle* handle);

    int libraryRefs = 0;
    int listsOutstanding = 0;
    std::set<uintptr_t> handles; // handle number << 16 | device index
    uintptr_t nextHandle = 1;
    std::vector<uint8_t> lastRequest;
    FuzzUsbDevice none; // answers for a handle or device that does not exist
};
