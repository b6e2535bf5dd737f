// The network block of the controller's information reply, as the controller
// parameters dialog reads it: any bytes of a reply packet (shorter input is
// padded with zeros, as the link's zero-filled reply buffer is). The MAC is
// six bytes and the DHCP flag the one byte at 12.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "controller/DeviceLink.h"
#include "ui/dialogs/Form_ControllerParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t packet[DevPacketSize] = {};
    std::memcpy(packet, data, std::min(size, sizeof(packet)));
    const Form_ControllerParams::NetBlock block = Form_ControllerParams::ParseNetBlock(packet + 8);
    CHECK(block.mac < (uint64_t{1} << 48));
    CHECK(block.dhcp == (packet[8 + 12] != 0));
    return 0;
}
