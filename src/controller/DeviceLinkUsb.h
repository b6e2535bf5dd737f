#pragma once
// Helpers of the device link shared by its opener (DevOpen, DevUsbOpen), the
// boot-loader opener and the commands. Not for use outside the link.

#include "controller/DeviceLink.h"

#include <cstdint>

struct UsbDevice;
struct UsbDeviceHandle;
struct UsbDeviceDescriptor;

// Room for a USB string read as ASCII (at most 128 bytes) and its terminator.
constexpr int DevUsbTextSize = 129;

// The first configuration has an interface whose first alternate setting is
// class 255, subclass 0 with exactly 2 endpoints.
bool DevUsbInterfaceOk(UsbDevice* device);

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
