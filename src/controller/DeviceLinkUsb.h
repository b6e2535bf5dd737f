#pragma once
// Helpers of the USB side of the device link shared by DevUsbOpen and the
// boot-loader opener. Not for use outside the link.

#include "controller/DeviceLink.h"

#include <cstdint>

struct UsbDevice;
struct UsbDeviceHandle;

// Room for a USB string read as ASCII (at most 128 bytes) and its terminator.
constexpr int DevUsbTextSize = 129;

// The first configuration has an interface whose first alternate setting is
// class 255, subclass 0 with exactly 2 endpoints.
bool DevUsbInterfaceOk(UsbDevice* device);

// Reads string descriptor index as ASCII, at most 128 bytes, always
// terminated; false when the read fails.
bool DevUsbReadText(UsbDeviceHandle* handle, uint8_t index, char text[DevUsbTextSize]);

// Closes the device handle (if any), releases the library and frees the record.
void DevUsbTransportFree(DevUsbTransport* transport);

// Back to a fresh link: sequence 0, reply cleared, time-outs 10 ms, lengths
// 512, the request cleared with the information request's header.
void DevLinkReset(DeviceLink* link);

// A link over an opened USB transport, reset; the link owns the transport.
// Null (and the transport freed) when the allocation fails.
DeviceLink* DevLinkFromUsb(DevUsbTransport* transport);
