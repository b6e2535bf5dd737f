#pragma once
// What the stand-ins of the USB layer (the tests' FakeUsb and the fuzz
// targets' FuzzUsb) answer alike: the configuration of our controllers, the
// string read and the port numbers as libusb gives them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "controller/UsbApi.h"

namespace UsbFakeSupport
{

// The first configuration of our controllers: its string at index 4 and one
// vendor interface (class 255, subclass 0, 2 endpoints).
inline UsbConfigDescriptor ControllerConfig()
{
    UsbConfigDescriptor c;
    c.iConfiguration = 4;
    UsbAltSetting s;
    s.bInterfaceClass = 255;
    s.bInterfaceSubClass = 0;
    s.bNumEndpoints = 2;
    c.interfaces.push_back(UsbInterface{{s}});
    return c;
}

// A string descriptor's text read as libusb's ASCII read does: cut to the
// buffer and terminated; with fillBuffer the text repeated over the whole
// buffer ('x' for an empty text) and not terminated. The count of bytes, or
// UsbErrorInvalidParam for a buffer of no length.
inline int AsciiString(const unsigned char* text, size_t size, bool fillBuffer, unsigned char* data, int length)
{
    if (length <= 0)
        return UsbErrorInvalidParam;
    if (fillBuffer)
    {
        for (int i = 0; i < length; ++i)
            data[i] = size == 0 ? 'x' : text[static_cast<size_t>(i) % size];
        return length;
    }
    const int n = std::min(static_cast<int>(size), length - 1);
    std::copy(text, text + n, data);
    data[n] = 0;
    return n;
}

// The port numbers into a buffer of length entries: their count, or
// UsbErrorOverflow when they do not fit.
inline int PortNumbers(const std::vector<uint8_t>& ports, uint8_t* data, int length)
{
    if (static_cast<int>(ports.size()) > length)
        return UsbErrorOverflow;
    std::copy(ports.begin(), ports.end(), data);
    return static_cast<int>(ports.size());
}

} // namespace UsbFakeSupport
