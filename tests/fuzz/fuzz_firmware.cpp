// The firmware update's reading of the boot loader's replies: the fuzzer's
// bytes are what a controller on USB answers through a whole update (its boot
// loader found and identified, the restart into it, the identity and the
// acknowledgements of the block writers, the restarts and the controller's
// return), run as the operator starts it: on the update's own thread, its
// completion delivered on this thread's message loop.
//
// The input is a setup byte, four section sizes and records; a record is a
// tag, a length and that many bytes (cut at the end of the input).
//   setup: bits 0-3 the device's serial text (kSerials: the first-generation
//     boot loader, the second generation's kinds running or in their boot
//     loader, texts of no boot loader), bit 4 no key for the controller.
//   sizes: section n holds 3 x byte n bytes (a first-generation controller
//     receives section 0 only).
//   tag bit 7 set: from the next opening on, the device shows serial text
//     tag & 15 (a restart that comes back as another kind); no reply.
//   tag bit 7 clear: the reply to the next read of a request that is not a
//     filler (the second-generation writer's command 243 with a random
//     sub-command gets an accepted reply of zeros without taking a record):
//     bits 0-1 its sequence byte (0 and 1 the request's, 2 one less, 3 one
//     more), bit 2 its checksum made right, bit 3 padded with zeros to the
//     length asked for, bits 4-6 the read's result (0-3 success, 4 time-out,
//     5 I/O error, 6 overflow, 7 pipe).
// Once the records run out, every such read times out.
//
// Checks: the update ends and tells one of its documented messages (a
// failure with one of its codes; success only when it says so); the key is
// asked for with a key index of 0..15 and the controller's serial; every
// firmware block the second-generation writer sends deciphers under that key
// to bytes whose CRC it carries, for a section 0..3; the progress lies
// within 0..1; nothing stays open on USB.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>

#include "FirmwareCompletion.h"
#include "FuzzSupport.h"
#include "FuzzUsb.h"
#include "controller/DeviceLink.h"
#include "controller/FirmwareUpdate.h"
#include "core/Report.h"

namespace
{

constexpr int32_t kSerial = 1234;

// The first 8 characters of the serial texts (the serial number follows).
const char* const kSerials[16] = {
    "00000003", // first-generation boot loader
    "0003009.", "9003009.", "0003004.", "9003004.", "000300e.", "900300e.", "000300d.", "900300d.",
    "0003000.", "9003000.", // kind 5, which the update refuses
    "00000001", "00000002", "0003001.", "xyz", "",
};

std::vector<uint8_t> SerialText(int index)
{
    const std::string text = std::string(kSerials[index & 15]) + "00001234";
    return {text.begin(), text.end()};
}

// One of our controllers; its configuration string codes the serial number
// 1234 for the first-generation boot loader.
FuzzUsbDevice Device(int serialText)
{
    FuzzUsbDevice d = FuzzUsbDevice::Controller(SerialText(serialText));
    d.configString = {0x10, 0x03, 0x00, 0x04, 0x80, 0x00, 0x00, 0x00, 0x00, 0x52};
    return d;
}

const uint8_t kKey[32] = {0x4b, 0x65, 0x79, 0x20, 0x6f, 0x66, 0x20, 0x74, 0x68, 0x65, 0x20,
                          0x66, 0x75, 0x7a, 0x7a, 0x20, 0x74, 0x61, 0x72, 0x67, 0x65, 0x74,
                          0x2c, 0x20, 0x33, 0x32, 0x20, 0x62, 0x79, 0x74, 0x65, 0x73};

class Provider : public FirmwareProvider
{
public:
    Provider(const uint8_t sizes[4], bool haveKey) : key(haveKey)
    {
        for (int i = 0; i < 4; ++i)
        {
            images[i].resize(3 * static_cast<size_t>(sizes[i]));
            for (size_t k = 0; k < images[i].size(); ++k)
                images[i][k] = static_cast<uint8_t>(31 * i + k);
        }
    }

    bool GetSections(std::vector<uint8_t> sections[4]) override
    {
        for (int i = 0; i < 4; ++i)
            sections[i] = images[i];
        return true;
    }

    bool MakeKey(int generation, int keyIndex, const uint8_t reported[16], int32_t serial, uint8_t out[32]) override
    {
        CHECK(generation == 1 || generation == 2);
        CHECK(keyIndex >= 0 && keyIndex <= 15);
        CHECK(reported != nullptr);
        CHECK(serial == kSerial);
        if (!key)
            return false;
        std::memcpy(out, kKey, sizeof kKey);
        return true;
    }

private:
    std::vector<uint8_t> images[4];
    bool key;
};

using FirmwareCompletion::Failed;
using FirmwareCompletion::gDone;
using FuzzSupport::Record;

int Sub(const std::vector<uint8_t>& request)
{
    return request[4] | (request[5] << 8);
}

// A block of the second-generation writer: 256 enciphered bytes placed by
// packet byte 21, their CRC at payload 298, the section at payload 451.
void CheckBlock(const std::vector<uint8_t>& request)
{
    constexpr size_t kPayload = 8;
    CHECK(request.size() >= kPayload + 452);
    const uint8_t* payload = request.data() + kPayload;
    const size_t at = 22 + (request[21] & 15);
    uint8_t plain[FirmwareBlockSize];
    FirmwareDecipher(kKey, payload + at, plain, sizeof plain);
    CHECK(FirmwareCrc32(plain, sizeof plain) == DevGet32(payload + 298));
    CHECK((payload[451] & 7) < 4);
}

// The controller's side: the records in order, and the device they change.
class Script
{
public:
    Script(FuzzUsb& fake, std::vector<Record> list) : usb(fake), records(std::move(list)) {}

    bool Answer(const std::vector<uint8_t>& request, FuzzUsbReply& reply)
    {
        if (request.size() < 8)
            return false;
        if (request[1] == 243 && Sub(request) == 60)
            CheckBlock(request);
        if (request[1] == 243 && Sub(request) != 60 && Sub(request) != 183)
        {
            reply.bytes = {DevReplyAccepted};
            reply.pad = true;
            reply.sequence = 1;
            reply.checksum = true;
            return true;
        }
        while (next < records.size())
        {
            const Record& r = records[next++];
            if ((r.tag & 0x80) != 0)
            {
                usb.devices[0].strings[3] = SerialText(r.tag & 15);
                continue;
            }
            reply.bytes = r.bytes;
            reply.sequence = (r.tag & 3) < 2 ? 1 : (r.tag & 3);
            reply.checksum = (r.tag & 4) != 0;
            reply.pad = (r.tag & 8) != 0;
            reply.result = FuzzUsbReadResult(r.tag >> 4);
            return true;
        }
        return false;
    }

private:
    FuzzUsb& usb;
    std::vector<Record> records;
    size_t next = 0;
};

void NoSleep(int) {}

// The messages an update ends with.
bool Documented(const std::string& message)
{
    static const std::set<std::string> texts = [] {
        std::set<std::string> t = {
            "Firmware update SUCCESS!",
            "No firmware image available!",
            "Zarn3 (v1) controller version is incorrect!\n\nUpdate controller to latest version first.",
            "Zarn3 (v2) controller is unavailable!",
            "USB controller not found!",
            "Controller with serial 0 is not supported!",
            "USB controller not valid for update!",
        };
        // The first generation's steps and writer, the restarts, the second
        // generation's writer.
        for (int code : {2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
            t.insert(Failed("1." + std::to_string(code)));
        for (int code : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16})
            t.insert(Failed(std::to_string(code)));
        for (int code : {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
            t.insert(Failed("9." + std::to_string(code)));
        return t;
    }();
    return texts.count(message) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::LoadDefaultSettings();
    // This thread is the message thread: the completion comes through it.
    static juce::MessageManager* messages = juce::MessageManager::getInstance();
    if (size < 5)
        return 0;

    FuzzUsb usb;
    usb.devices.push_back(Device(data[0] & 15));
    Script script(usb, FuzzSupport::Records(data, size, 5));
    usb.answer = [&script](const std::vector<uint8_t>& request, FuzzUsbReply& reply) {
        return script.Answer(request, reply);
    };
    Provider provider(data + 1, (data[0] & 0x10) == 0);
    FirmwareSetProvider(&provider);
    FirmwareUpdate::sleepFunction = &NoSleep;
    Report::Progress(0.0);

    gDone = FirmwareCompletion::Completion();
    CHECK(FirmwareUpdate::Start(&FirmwareCompletion::OnDone, 1));
    while (!gDone.done)
        messages->runDispatchLoopUntil(1);
    FirmwareSetProvider(nullptr);

    CHECK(!FirmwareUpdate::Exists());
    if (!Documented(gDone.message))
        std::fprintf(stderr, "message: %s\n", gDone.message.c_str());
    CHECK(Documented(gDone.message));
    CHECK(gDone.success == (gDone.message == "Firmware update SUCCESS!"));
    const double progress = Report::ProgressValue();
    CHECK(std::isfinite(progress) && progress >= 0 && progress <= 1);
    CHECK(usb.NothingOpen());
    return 0;
}
