#pragma once
// Helpers of the device link shared by its opener (DevOpen, DevUsbOpen), the
// boot-loader opener and the commands. Not for use outside the link.

#include "controller/DeviceLink.h"

#include <cstdint>
#include <functional>

struct UsbDevice;
struct UsbDeviceHandle;
struct UsbDeviceDescriptor;

// Room for a USB string read as ASCII (at most 128 bytes) and its terminator.
constexpr int DevUsbTextSize = 129;

// The first configuration has an interface whose first alternate setting is
// class 255, subclass 0 with exactly 2 endpoints.
bool DevUsbInterfaceOk(UsbDevice* device);

// The frame of a search for a USB device: the library initialised, its device
// list walked in order, and each device with the vendor and product ids and a
// usable interface (DevUsbInterfaceOk) handed to visit with its descriptor.
// visit answers false to go on with the next device, true to end the search
// with the transport it put in *found (null: the search failed there). The
// list is freed; a search that ends without a transport releases the library.
using DevUsbVisit = std::function<bool(UsbDevice* device, const UsbDeviceDescriptor& descriptor,
                                       DevUsbTransport** found)>;
DevUsbTransport* DevUsbFind(uint16_t vendorId, uint16_t productId, const DevUsbVisit& visit);

// Reads string descriptor index as ASCII, at most 128 bytes, always
// terminated; false when the read fails.
bool DevUsbReadText(UsbDeviceHandle* handle, uint8_t index, char text[DevUsbTextSize]);

// A transport record over an opened handle whose interface is claimed: the
// ids from the descriptor, the device's place, its kind, serial and boot
// mode, the controller's bulk endpoints. Null when the allocation fails (the
// handle stays open).
DevUsbTransport* DevUsbTransportNew(UsbDeviceHandle* handle, const UsbDeviceDescriptor& descriptor, uint8_t bus,
                                    const uint8_t ports[8], int32_t kind, int32_t serial, uint8_t bootMode);

// Closes the device handle (if any), releases the library and frees the record.
void DevUsbTransportFree(DevUsbTransport* transport);

// Back to a fresh link: sequence 0, reply cleared, time-outs 10 ms, lengths
// 512, the request cleared with the information request's header.
void DevLinkReset(DeviceLink* link);

// A link over an opened USB transport, reset; the link owns the transport.
// Null (and the transport freed) when the allocation fails.
DeviceLink* DevLinkFromUsb(DevUsbTransport* transport);

// Keeps the information block of the reply just received (its first 36
// payload bytes) in link->info.
void DevKeepInfo(DeviceLink* link);
