// The firmware update against fake controllers and boot loaders on the fake
// USB layer: the checksum and cipher, the update without images, the
// confirmation, a full update of a second-generation controller, a
// first-generation controller updated to the second generation in one run,
// every failure text from a scripted boot loader, and the update of the
// controller the machine is connected to.
//
// The images and keys here are made up for the tests. The fake boot loaders
// decipher every block, check its checksum and its fields, and rebuild the
// sections byte for byte.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ControllerListTestSupport.h"
#include "FakeUsb.h"
#include "FirmwareCompletion.h"
#include "controller/ControllerBase.h"
#include "controller/DeviceLink.h"
#include "controller/FirmwareUpdate.h"
#include "controller/MachineState.h"
#include "core/Report.h"

namespace
{

// The serial sits in the USB strings, the identity replies and the key derivation, so the updater
// and the fakes have to agree on it. The versions are date numbers of the form YYYYMMDD.
constexpr int kSerial = 1234;
constexpr uint32_t kOldVersion = 20180110;
constexpr uint32_t kBootVersion = 20170707;
constexpr uint32_t kNewVersion = 20240101;
constexpr uint32_t kV1Version = 20160101;
// FakeTarget puts this index into the low four bits of the first reported byte and derives its own
// keys with it.
constexpr int kKeyIndex = 11;

// A made-up key derivation shared by the test images and the fake boot
// loaders.
void TestKey(int generation, int keyIndex, const uint8_t reported[16], int32_t serial, uint8_t key[32])
{
    // Every input is folded into every byte, so a wrong generation, index, reported block or
    // serial gives another key and the block's checksum fails. For generation 2, index 11, serial
    // 1234 (0x4D2) and reported[0] 0xBB, key[0] is 0x5A ^ 0xBB ^ 0x06 ^ 0xBB ^ 0xD2 ^ 0 = 0x8E.
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(0x5A ^ (keyIndex * 17) ^ (generation * 3) ^ reported[i % 16] ^
                                      (static_cast<uint32_t>(serial) >> (8 * (i % 4))) ^ i);
}

// Stands in for the firmware images: the updater takes sections and keys from here, while
// FakeTarget reads the same sections to check what arrives. Clearing haveImages or haveKeys makes
// the matching call refuse.
class TestImages : public FirmwareProvider
{
public:
    TestImages()
    {
        // Sizes that exercise the block rules: a partial last block, exactly
        // one full block after the first 16 bytes, a section shorter than 16
        // bytes, two full blocks.
        const size_t sizes[4] = {1000, 272, 5, 528};
        // i * 7 repeats after 256 bytes; adding i >> 8 shifts each following run by one, so
        // swapped or repeated blocks show up in the rebuilt section. The section number does the
        // same between sections.
        for (int s = 0; s < 4; ++s)
            for (size_t i = 0; i < sizes[s]; ++i)
                sections[s].push_back(static_cast<uint8_t>(i * 7 + static_cast<size_t>(s) * 31 + (i >> 8)));
    }
    bool GetSections(std::vector<uint8_t> out[4]) override
    {
        // A refusal leaves the caller's vectors as they were.
        if (!haveImages)
            return false;
        for (int s = 0; s < 4; ++s)
            out[s] = sections[s];
        return true;
    }
    bool MakeKey(int generation, int keyIndex, const uint8_t reported[16], int32_t serial, uint8_t key[32]) override
    {
        // Refusing keys while still handing out images lets an update get as far as the identity
        // exchange and stop before the first block (the "no key" rows).
        if (!haveKeys)
            return false;
        TestKey(generation, keyIndex, reported, serial, key);
        return true;
    }

    // FakeTarget reads these by reference, so a test that changes them has to do so before the
    // update starts.
    std::vector<uint8_t> sections[4];
    bool haveImages = true;
    bool haveKeys = true;
};

// What can go wrong on the controller's side.
struct Knobs
{
    // For the second generation the 1/255 reply contradicts itself about the version; for the
    // first generation all 242 replies carry the serial plus one.
    bool refuseIdentification = false; // the boot loader's identification fails
    // Used for the strings, the identity replies and the key together, so changing it gives a
    // different but consistent controller.
    int32_t serial = kSerial;
    // Restart into the boot loader (from the firmware).
    bool dropRestartToBoot = false;
    // The restarted device is listed only after this many more device lists were taken. 1 is a
    // short absence; 1000 is more than the updater waits for.
    int bootAbsentLists = 1;
    // What the device turns out to be after a restart. The good answer is Boot for the first
    // restart and Normal for the final one; the other values lead to failures.
    enum class Return { Boot, Normal, Kind5 };
    Return bootReturn = Return::Boot;
    bool bootKind5 = false; // the boot loader reports kind 5
    // The boot loader's identity reply.
    bool identityAck = true;
    // The chosen word is sent one too high; -1 leaves the reply correct.
    int identityWord = -1; // 0 serial, 1 version, 2 boot version, 3 kind: reported wrong
    // Zero-based and counted over all sections. The test images make 5 + 2 + 1 + 3 = 11
    // second-generation blocks, so 10 is the last one.
    int blockAckFailAt = -1;
    // Restart into the new firmware.
    bool dropFinalRestart = false;
    // 14 lists still end in success and 1000 do not, as the rows "back in time" and "never back"
    // check.
    int newAbsentLists = 2;
    Return newReturn = Return::Normal;
    bool dropFinalInfo = false;
    // First generation.
    bool v1E700WrongSerial = false;
    // Valid values are 0 to 4: the five words fill bytes 0 to 19, and the reported bytes are
    // copied in from byte 20.
    int v1IdentityWord = -1; // word of the 0x3400 reply reported wrong
    bool v1IdentityAck = true;
    // Zero-based; section 0 with 1000 bytes makes four first-generation blocks (256, 256, 256 and
    // 232 bytes).
    int v1BlockAckFailAt = -1;
    // The last block is then acknowledged without the end bit, and the device does not restart
    // either.
    bool v1NoEndAck = false;
    int v1AbsentLists = 2;
    bool v1ComesBackAsV1 = false;
    // Requests lost on the way to a boot loader: those of this command and
    // sub-command (-1 any), all but the first `after` (FakeUsbDevice).
    struct Lost
    {
        int command = -1;
        int sub = -1;
        // With {243, 60, 3} the first three block requests get through, and the fourth and all
        // later ones are lost, so repeating the request does not help.
        int after = 0;
    };
    Lost v1Lost;   // first-generation boot loader
    Lost bootLost; // second-generation boot loader
};

// The stage a FakeTarget starts in. The later stages follow from the restarts the updater asks
// for.
enum class Phase
{
    V1Boot,
    V2Normal,
    V2Boot,
};

std::string SerialText(const char* prefix, int32_t serial)
{
    char text[32];
    // Pads the serial to eight digits: "0003009." and 1234 give "0003009.00001234".
    std::snprintf(text, sizeof text, "%s%08d", prefix, serial);
    return text;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t size)
{
    // The bytes after the last word stay zero. size must leave room for four bytes per word,
    // because the loop does not check it.
    std::vector<uint8_t> p(size, 0);
    size_t at = 0;
    for (uint32_t w : words)
    {
        DevPut32(p.data() + at, w);
        at += 4;
    }
    return p;
}

// One physical controller through its restarts: firmware, boot loader, new
// firmware (or first-generation boot loader, second-generation boot loader,
// new firmware). Each stage is a fake controller behind a USB device that
// re-enumerates when the controller restarts.
class FakeTarget
{
public:
    // reported has to be filled before the first device is made, since the boot loaders copy it
    // into their identity replies. The hooks capture this, so a target must stay at its address
    // and outlive the update.
    FakeTarget(FakeUsb& fakeUsb, const TestImages& imageSet, Phase start, Knobs k, std::vector<uint8_t> place = {3})
        : usb(fakeUsb), images(imageSet), knobs(k), ports(std::move(place))
    {
        for (uint8_t i = 0; i < 16; ++i)
            reported[i] = static_cast<uint8_t>(0xC0 + i * 5);
        // 0xB0 | 11 is 0xBB; the low four bits carry the key index that Open uses to derive the
        // key.
        reported[0] = static_cast<uint8_t>(0xB0 | kKeyIndex);
        switch (start)
        {
        case Phase::V1Boot:
            device = usb.AddDevice(V1BootDevice());
            break;
        case Phase::V2Normal:
            device = usb.AddDevice(NormalDevice(kOldVersion, true));
            break;
        case Phase::V2Boot:
            device = usb.AddDevice(BootDevice());
            break;
        }
        devices.push_back(device);
    }

    // Mismatches are collected here while the update runs and checked by the tests once the
    // completion has arrived. An entry does not stop the fake boot loader from answering.
    std::vector<std::string> errors;
    // Also working state: the size of a section so far is the offset at which its next block is
    // expected.
    std::vector<uint8_t> rebuilt[4];
    std::vector<uint8_t> rebuiltV1;
    // Sub-commands of 243 other than 60 (a block) and 183 (the identity), in the order received.
    std::vector<int> fillerSubs;
    // Counts every re-enumeration; an update from running second-generation firmware takes two,
    // into the boot loader and out again.
    int restarts = 0;
    bool finished = false; // came back with the new firmware
    // The fake USB devices of the stages, first to last.
    std::vector<int> devices;

    // Requests the stage controllers executed, all together.
    size_t Executed(int command, int sub = -1) const
    {
        // Sums over all stages, because a restart moves the controller to a new FakeController and
        // the earlier ones keep their own records.
        size_t n = 0;
        for (const auto& c : stages)
            n += c->Executed(command, sub).size();
        return n;
    }

private:
    FakeController& NewStage()
    {
        // Held by pointer and never removed: USB devices and hooks keep raw pointers to these
        // controllers, which stay valid while the vector grows.
        stages.push_back(std::make_unique<FakeController>());
        return *stages.back();
    }

    FakeUsbDevice Place(FakeUsbDevice d)
    {
        // Every stage appears at the same port path, as a board does that restarts while staying
        // plugged in. Only its index in the fake USB layer changes.
        d.ports = ports;
        return d;
    }

    void Restart(const FakeUsbDevice& next, int absentLists)
    {
        ++restarts;
        // device has to be replaced by the new index, as the next restart must re-enumerate the
        // stage now present. devices keeps the old ones, so their transfers can still be examined.
        device = usb.Reenumerate(device, next, absentLists);
        devices.push_back(device);
    }

    static FakeUsbDevice Lose(FakeUsbDevice d, const Knobs::Lost& lost)
    {
        // The loss happens on the USB side: a lost request never reaches the stage's controller,
        // so neither its hook nor its record of requests sees it.
        d.loseCommand = lost.command;
        d.loseSub = lost.sub;
        d.loseAfter = lost.after;
        return d;
    }

    FakeUsbDevice NormalDevice(uint32_t version, bool old)
    {
        // old means firmware that obeys the restart request into the boot loader. With old false
        // the device only notes that it was asked for its information, so firmware that comes back
        // by mistake does not restart again.
        FakeController& c = NewStage();
        c.SetIdentity(6, static_cast<uint32_t>(knobs.serial), version);
        // The script goes by position and not by command: two requests pass and the next four are
        // dropped. If the updater sends another number of requests before the restart, these
        // counts have to move with it.
        if (old && knobs.dropRestartToBoot)
            c.Script({FakeFault::None, FakeFault::None, FakeFault::DropRequest, FakeFault::DropRequest,
                      FakeFault::DropRequest, FakeFault::DropRequest});
        // Here too the first two requests pass, so the device is found again, and the following
        // four get no answer.
        if (!old && knobs.dropFinalInfo)
            c.Script({FakeFault::None, FakeFault::None, FakeFault::DropRequest, FakeFault::DropRequest,
                      FakeFault::DropRequest, FakeFault::DropRequest});
        if (old)
            c.SetHook([this](const FakeRequest& r) {
                // Only this exact combination of command, argument and sub-command starts the boot
                // loader. The next stage is built first, then the current device leaves the bus.
                if (r.Command() == 239 && r.Argument() == 0xAAAB && r.Sub() == 0xAAAA)
                {
                    const int absent = knobs.bootAbsentLists;
                    if (knobs.bootReturn == Knobs::Return::Normal)
                        Restart(NormalDevice(kOldVersion, false), absent);
                    else if (knobs.bootReturn == Knobs::Return::Kind5)
                        Restart(Kind5Device("9003000."), absent);
                    else
                        Restart(BootDevice(), absent);
                }
            });
        else
            c.SetHook([this](const FakeRequest& r) {
                // The firmware counts as back once it was asked for its information block, not
                // merely when the device is listed.
                if (r.Command() == 1 && r.Sub() == 255)
                    finished = true;
            });
        // The serial-number prefix tells the stages apart: "0003009." for running firmware and
        // "9003009." for the boot loader, with 3000 in place of 3009 for kind 5.
        return Place(FakeUsbDevice::Controller(SerialText("0003009.", knobs.serial), knobs.serial,
                                               static_cast<int>(version), &c));
    }

    FakeUsbDevice Kind5Device(const char* prefix)
    {
        // Has no hook: this device identifies itself but does not react to restart or block
        // requests.
        FakeController& c = NewStage();
        c.SetIdentity(5, static_cast<uint32_t>(knobs.serial), kOldVersion);
        return Place(FakeUsbDevice::Controller(SerialText(prefix, knobs.serial), knobs.serial, kOldVersion, &c));
    }

    FakeUsbDevice BootDevice()
    {
        FakeController& c = NewStage();
        // The boot loader still reports the old firmware version, next to a boot version of its
        // own.
        c.SetIdentity(knobs.bootKind5 ? 5 : 6, static_cast<uint32_t>(knobs.serial), kOldVersion, 128, kBootVersion);
        if (knobs.refuseIdentification)
        {
            // The version at 64 does not repeat the information block's.
            std::vector<uint8_t> p = Words({6, static_cast<uint32_t>(knobs.serial), kOldVersion}, 72);
            DevPut32(p.data() + 64, kOldVersion + 1);
            c.SetReply(1, 255, p);
        }
        // The order matters, as identityWord indexes this array: serial, version, boot version,
        // kind. An identityWord of 3 turns kind 6 into 7.
        uint32_t identity[4] = {static_cast<uint32_t>(knobs.serial), kOldVersion, kBootVersion, 6};
        if (knobs.identityWord >= 0)
            identity[knobs.identityWord] += 1;
        // Layout of the identity reply: the four words in bytes 0 to 15, the reported key material
        // in 16 to 31, and the acknowledgement as bit 7 of byte 200.
        std::vector<uint8_t> p = Words({identity[0], identity[1], identity[2], identity[3]}, 504);
        std::memcpy(p.data() + 16, reported, 16);
        p[200] = knobs.identityAck ? 0x80 : 0x00;
        c.SetReply(243, 183, p);
        // The hook runs long after this method has returned, so it keeps a pointer to the
        // controller, which stages keeps alive.
        FakeController* stage = &c;
        // Blocks are checked in BlockV2, and 239 with argument 0 and sub-command 0 leaves the boot
        // loader. 183 needs nothing here because its reply is fixed above; every other 243 request
        // counts as filler.
        c.SetHook([this, stage](const FakeRequest& r) {
            if (r.Command() == 243 && r.Sub() == 60)
                BlockV2(*stage, r);
            else if (r.Command() == 243 && r.Sub() != 183)
                fillerSubs.push_back(r.Sub());
            else if (r.Command() == 239 && r.Argument() == 0 && r.Sub() == 0)
            {
                const int absent = knobs.newAbsentLists;
                if (knobs.newReturn == Knobs::Return::Boot)
                    Restart(BootDevice(), absent);
                else if (knobs.newReturn == Knobs::Return::Kind5)
                    Restart(Kind5Device("0003000."), absent);
                else
                    Restart(NormalDevice(kNewVersion, false), absent);
            }
        });
        return Lose(Place(FakeUsbDevice::Controller(SerialText(knobs.bootKind5 ? "9003000." : "9003009.",
                                                               knobs.serial),
                                                    knobs.serial, kOldVersion, &c)),
                    knobs.bootLost);
    }

    FakeUsbDevice V1BootDevice()
    {
        FakeController& c = NewStage();
        // First-generation replies are shorter, which is why their payloads here are 120 bytes
        // instead of 504.
        c.SetReplyLength(128);
        const uint32_t serial = static_cast<uint32_t>(knobs.serial);
        // The same five words answer all three 242 requests; the copies below can each be made
        // wrong separately, so that a failure can be placed at one step.
        const std::vector<uint8_t> identity =
            Words({knobs.refuseIdentification ? serial + 1 : serial, kV1Version, 0x11111111, 0x22222222, 0x33333333},
                  120);
        c.SetReply(242, 0, identity);
        // A separate copy, so that 242/0 still names the right serial and only the 0xE700 reply
        // contradicts it.
        std::vector<uint8_t> e700 = identity;
        if (knobs.v1E700WrongSerial)
            DevPut32(e700.data(), serial + 1);
        c.SetReply(242, 0xE700, e700);
        std::vector<uint8_t> ident = identity;
        if (knobs.v1IdentityWord >= 0)
            DevPut32(ident.data() + 4 * knobs.v1IdentityWord, DevGet32(ident.data() + 4 * knobs.v1IdentityWord) + 1);
        // In this reply the reported bytes follow the five words at 20 to 35, and the
        // acknowledgement is bit 7 of byte 118.
        std::memcpy(ident.data() + 20, reported, 16);
        ident[118] = knobs.v1IdentityAck ? 0x80 : 0x00;
        c.SetReply(242, 0x3400, ident);
        FakeController* stage = &c;
        c.SetHook([this, stage](const FakeRequest& r) {
            if (r.Command() == 242 && r.Sub() == 0x6700)
                BlockV1(*stage, r);
        });
        FakeUsbDevice d = FakeUsbDevice::Controller(SerialText("00000003", knobs.serial), knobs.serial, kV1Version, &c);
        return Lose(Place(d), knobs.v1Lost);
    }

    // Deciphers one block and checks its checksum; the plain bytes go to plain.
    bool Open(const FakeRequest& r, int generation, uint8_t plain[256])
    {
        // Offsets below count from the payload, which starts after the 8-byte packet header;
        // r.bytes[21] is therefore payload byte 13.
        const uint8_t* p = r.bytes.data() + 8;
        // The enciphered block has no fixed place: the low four bits of packet byte 21 move it to
        // payload offset 22 to 37. With 0x3C there, it starts at 22 + 12 = 34. Even at 37 it ends
        // at 292, before the checksum at 298.
        const int at = 22 + (r.bytes[21] & 15);
        uint8_t key[32];
        // Derived from what this controller reported and not from what the updater used, so an
        // updater working with a wrong key ends in a checksum mismatch.
        TestKey(generation, kKeyIndex, reported, knobs.serial, key);
        FirmwareDecipher(key, p + at, plain, 256);
        // The checksum covers all 256 plain bytes, including those after the count in a partial
        // block.
        if (DevGet32(p + 298) != FirmwareCrc32(plain, 256))
        {
            errors.push_back("checksum");
            return false;
        }
        // Noted as an error, but the block is still accepted, since its contents are good.
        if ((p[348] & 0x70) != 0)
            errors.push_back("flag bits 4 to 6");
        return true;
    }

    void BlockV1(FakeController& c, const FakeRequest& r)
    {
        const uint8_t* p = r.bytes.data() + 8;
        const std::vector<uint8_t>& data = images.sections[0];
        uint8_t plain[256];
        bool ok = Open(r, 1, plain);
        // The count is a single byte, so 0 stands for a full block of 256.
        const size_t count = p[320] == 0 ? 256 : p[320];
        const size_t offset = rebuiltV1.size();
        // Each block must be as full as the remaining data allows: 1000 bytes come as 256, 256,
        // 256 and 232. Only matching blocks are appended, so offset never passes data.size() and
        // the subtraction cannot wrap.
        if (count != std::min<size_t>(256, data.size() - offset))
        {
            errors.push_back("v1 count at " + std::to_string(offset));
            ok = false;
        }
        const bool last = (p[348] & 0x80) != 0;
        if (last != (offset + count == data.size()))
            errors.push_back("v1 last flag at " + std::to_string(offset));
        if (ok)
            rebuiltV1.insert(rebuiltV1.end(), plain, plain + count);
        // Counts refused blocks too, so v1BlockAckFailAt means the n-th block received.
        const int index = v1Blocks++;
        // Bit 7 says the block was taken and bit 6 that the whole image is complete; a good last
        // block is answered with 0xC0.
        uint8_t ack = index == knobs.v1BlockAckFailAt ? 0x00 : 0x80;
        if (last && !knobs.v1NoEndAck)
            ack |= 0x40;
        std::vector<uint8_t> reply(120, 0);
        reply[118] = ack;
        c.SetReply(242, 0x6700, reply);
        // The restart follows the last block by itself, without a restart request. The controller
        // comes back as a second-generation boot loader, and the same run goes on from there.
        if (last && !knobs.v1NoEndAck)
            Restart(knobs.v1ComesBackAsV1 ? V1BootDevice() : BootDevice(), knobs.v1AbsentLists);
    }

    void BlockV2(FakeController& c, const FakeRequest& r)
    {
        const uint8_t* p = r.bytes.data() + 8;
        uint8_t plain[256];
        bool ok = Open(r, 2, plain);
        // Empty sections are expected to be left out, so the expected section moves past them
        // before it is compared.
        while (section < 4 && images.sections[section].empty())
            ++section;
        const int got = p[451] & 7;
        if (section >= 4 || got != section)
        {
            errors.push_back("section " + std::to_string(got) + " instead of " + std::to_string(section));
            ok = false;
        }
        else
        {
            const std::vector<uint8_t>& data = images.sections[section];
            const size_t offset = rebuilt[section].size();
            const bool first = offset == 0;
            const size_t count = p[320] == 0 ? 256 : p[320];
            // A section opens with a block of at most 16 bytes and goes on with blocks of up to
            // 256. Section 0 comes as 16, 256, 256, 256 and 216 bytes; section 2 is a single block
            // of 5.
            if (count != std::min<size_t>(first ? 16 : 256, data.size() - offset))
            {
                errors.push_back("count in section " + std::to_string(section));
                ok = false;
            }
            // Leaves the opening 16 bytes out of the count, so the second block (offset 16) is
            // placed at the section address itself and the third (offset 272) at 256 above it. The
            // packet carries only the four address bytes XORed together, and 0 for an opening
            // block.
            const uint32_t place = FirmwareSectionAddress[section] + static_cast<uint32_t>(offset) - 16;
            const uint8_t address =
                first ? 0 : static_cast<uint8_t>(place ^ (place >> 8) ^ (place >> 16) ^ (place >> 24));
            if (p[389] != address)
                errors.push_back("address in section " + std::to_string(section));
            const bool last = (p[348] & 0x80) != 0;
            if (ok)
            {
                rebuilt[section].insert(rebuilt[section].end(), plain, plain + count);
                // Compared after appending, so the flag is right only on the block that completes
                // the section.
                if (last != (rebuilt[section].size() == data.size()))
                    errors.push_back("last flag in section " + std::to_string(section));
                // The updater's flag moves on to the next section, not the size. If the flag were
                // missing, the next block would be measured against a finished section and
                // reported.
                if (last)
                    ++section;
            }
        }
        // Counted across sections and for refused blocks too, to match blockAckFailAt.
        const int index = v2Blocks++;
        std::vector<uint8_t> reply(504, 0);
        reply[200] = index == knobs.blockAckFailAt ? 0x00 : 0x80;
        c.SetReply(243, 60, reply);
        bool more = false;
        // section has already moved on if this block ended one, so nothing is left only after the
        // last block of the last non-empty section.
        for (int s = section; s < 4; ++s)
            more = more || !images.sections[s].empty();
        // Scripted only now, because drops go by position: set earlier, they would hit blocks or
        // filler instead of the requests that follow the last block.
        if (!more && knobs.dropFinalRestart)
            c.Script({FakeFault::DropRequest, FakeFault::DropRequest, FakeFault::DropRequest,
                      FakeFault::DropRequest});
    }

    // References to objects of the test, so both must be declared before the target and outlive
    // it.
    FakeUsb& usb;
    const TestImages& images;
    Knobs knobs;
    std::vector<uint8_t> ports;
    uint8_t reported[16];
    std::vector<std::unique_ptr<FakeController>> stages;
    int device = 0;
    // These counters belong to the target and not to a stage: a boot loader that appears again
    // carries on from them.
    int section = 0;
    int v1Blocks = 0;
    int v2Blocks = 0;
};

using FirmwareCompletion::Completion;
using FirmwareCompletion::Failed;
using FirmwareCompletion::gDone;
using FirmwareCompletion::OnDone;

// Atomic, so the totals hold whichever thread the update sleeps on.
std::atomic<int> gSleepCalls{0};
std::atomic<long> gSleptMs{0};
void FakeSleep(int ms)
{
    // Returns at once and only adds up the time asked for, so the waits for a restart cost the
    // tests nothing but can still be checked.
    gSleepCalls.fetch_add(1);
    gSleptMs.fetch_add(ms);
}

struct Question
{
    int asked = 0;
    std::string title, text, ok, cancel;
    bool answer = false;
};
// Global because the presenter is a plain function without any context of its own. The default
// answer is no, so a test has to ask for consent explicitly.
Question gQuestion;

bool Ask(const std::string& title, const std::string& text, const std::string& ok, const std::string& cancel)
{
    ++gQuestion.asked;
    gQuestion.title = title;
    gQuestion.text = text;
    gQuestion.ok = ok;
    gQuestion.cancel = cancel;
    return gQuestion.answer;
}

// A hardware driver that holds a real USB link to the controller with its
// serial, as the machine state does when it is connected.
class LinkDriver : public ControllerBase
{
public:
    explicit LinkDriver(int32_t serialNumber) { serial = serialNumber; }
    // Gives the link back even when nobody called Close, so the fake's count of open handles
    // returns to zero.
    ~LinkDriver() override { Close(); }
    DeviceLink* GetDeviceLink() override { return link; }
    bool Open() override
    {
        // Goes through the real link code onto the fake USB layer, so the connection counts as an
        // open handle and a library reference there.
        link = DevOpen(1, serial, 0, 0);
        return link != nullptr;
    }
    bool Close() override
    {
        DevClose(link);
        // Makes IsOpen false and keeps the destructor's later Close from passing on a link that
        // was already closed.
        link = nullptr;
        return true;
    }
    bool Update(int32_t) override { return true; }
    bool IsOpen() override { return link != nullptr; }

private:
    DeviceLink* link = nullptr;
};

ControllerBase* MakeLinkDriver(int32_t, int32_t serial, int32_t, int32_t)
{
    return new LinkDriver(serial);
}

class FirmwareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sleep function is static and shared by all tests; it is kept here and put back in
        // TearDown.
        savedSleep = FirmwareUpdate::sleepFunction;
        FirmwareUpdate::sleepFunction = &FakeSleep;
        FirmwareUpdate::SetQuestionPresenter(nullptr);
        FirmwareSetProvider(&images);
        // gDone and gQuestion outlive a test, so results of the previous one must not be left in
        // them.
        gDone = Completion();
        gQuestion = Question();
        gSleepCalls = 0;
        gSleptMs = 0;
        // Otherwise the progress check could pass on a value left by an earlier update.
        Report::Progress(0.0);
    }
    void TearDown() override
    {
        // The provider points at a member of this fixture and must be taken out before the fixture
        // goes.
        FirmwareSetProvider(nullptr);
        FirmwareUpdate::sleepFunction = savedSleep;
        FirmwareUpdate::SetQuestionPresenter(nullptr);
        // Tests point this at a MachineState on their own stack, which is already gone when
        // TearDown runs.
        gMachineState = nullptr;
        MachineState::hardwareFactory = savedFactory;
    }
    // Runs one update to its completion.
    void Update(uint8_t silent = 1)
    {
        // Cleared for each run, so that a second update in the same test waits for its own
        // completion and not for the previous one's.
        gDone = Completion();
        ASSERT_TRUE(FirmwareUpdate::Start(&OnDone, silent));
        ASSERT_TRUE(RunLoopUntil([] { return gDone.done; }, 60000));
        // When the completion arrives, the update must already be over, so that the receiver can
        // start another one.
        EXPECT_FALSE(FirmwareUpdate::Exists());
    }

    MessageLoopUser loop;
    // Installs itself when constructed, so every test in this fixture talks to the fake from its
    // first USB call.
    FakeUsb usb;
    TestImages images;
    void (*savedSleep)(int) = nullptr;
    MachineState::HardwareFactory savedFactory = MachineState::hardwareFactory;
};

} // namespace

// The fake boot loaders check blocks with the updater's own checksum and decipher functions, so a
// mistake shared by both sides would cancel out there. This test ties those functions to published
// values instead.
TEST(FirmwareBlocks, Crc32AndAes256)
{
    const char* digits = "123456789";
    EXPECT_EQ(FirmwareCrc32(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);

    // The AES-256 example of FIPS-197.
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i);
    const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const uint8_t expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                  0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    uint8_t two[32];
    std::memcpy(two, plain, 16);
    std::memcpy(two + 16, plain, 16);
    uint8_t out[32];
    FirmwareEncipher(key, two, out, 32); // each piece on its own (ECB)
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);
    EXPECT_EQ(std::memcmp(out + 16, expected, 16), 0);
    uint8_t back[32];
    FirmwareDecipher(key, out, back, 32);
    EXPECT_EQ(std::memcmp(back, two, 32), 0);
}

TEST_F(FirmwareTest, WithoutImagesNothingIsSent)
{
    FakeTarget target(usb, images, Phase::V2Normal, Knobs());
    MachineState state;
    gMachineState = &state;
    MachineState::hardwareFactory = &MakeLinkDriver;
    state.Connect(1, '1', kSerial, 0, 0);
    ASSERT_EQ(state.isOpen, 1);
    // Taken after connecting, so that only requests sent by the update attempts would change it.
    const int sent = usb.OutTransfers(0);

    FirmwareSetProvider(nullptr); // as built: no provider
    Update();
    EXPECT_FALSE(gDone.success);
    EXPECT_EQ(gDone.message, "No firmware image available!");

    images.haveImages = false; // a provider without images
    FirmwareSetProvider(&images);
    Update();
    EXPECT_EQ(gDone.message, "No firmware image available!");

    EXPECT_EQ(usb.OutTransfers(0), sent);
    EXPECT_EQ(state.isOpen, 1); // not even disconnected
    EXPECT_EQ(usb.LibraryRefs(), 1); // the connection's own
}

TEST_F(FirmwareTest, OnlyOneUpdateAtATime)
{
    FirmwareSetProvider(nullptr);
    // The message loop does not run between the two starts, so the first update's completion
    // cannot be delivered before the second start is tried.
    ASSERT_TRUE(FirmwareUpdate::Start(&OnDone, 1));
    EXPECT_TRUE(FirmwareUpdate::Exists());
    EXPECT_FALSE(FirmwareUpdate::Start(&OnDone, 1));
    ASSERT_TRUE(RunLoopUntil([] { return gDone.done; }));
    EXPECT_FALSE(FirmwareUpdate::Exists());
    Update(); // the next one may start
}

TEST_F(FirmwareTest, WithoutAMessageManagerOneUpdateFollowsAnother)
{
    // A host that embeds the library without the window: no completion can
    // be posted, and the next update may start all the same.
    FirmwareSetProvider(nullptr); // each update ends at once
    juce::MessageManager::deleteInstance();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(FirmwareUpdate::Start(&OnDone, 1)) << i;
        // Plain waiting, since there is no message loop to run at this point.
        EXPECT_TRUE(WaitFor([] { return !FirmwareUpdate::Exists(); })) << i;
    }
    EXPECT_FALSE(gDone.done);
    // Creates the message manager again; the last update and the fixture's clean-up need one.
    juce::MessageManager::getInstance();
    Update(); // with a message thread again, the completion comes
    EXPECT_EQ(gDone.message, "No firmware image available!");
}

TEST_F(FirmwareTest, ConfirmationGoesThroughThePresenter)
{
    FakeTarget target(usb, images, Phase::V2Normal, Knobs());

    // No presenter installed: cancelled.
    Update(0);
    EXPECT_EQ(gDone.message, "Firmware update canceled!");
    EXPECT_FALSE(gDone.success);

    FirmwareUpdate::SetQuestionPresenter(&Ask);
    gQuestion.answer = false;
    Update(0);
    EXPECT_EQ(gDone.message, "Firmware update canceled!");
    EXPECT_EQ(gQuestion.asked, 1);
    EXPECT_EQ(gQuestion.title, "Firmware");
    EXPECT_EQ(gQuestion.text, "USB Controller v2 with serial number 1234 will be updated.\n\n"
                              "Do not disconnect power or USB cable.");
    EXPECT_EQ(gQuestion.ok, "OK");
    EXPECT_EQ(gQuestion.cancel, "Cancel");
    // The refused runs must not have sent a single restart request, so the same target can still
    // be updated below.
    EXPECT_EQ(target.Executed(239), 0u);

    gQuestion.answer = true;
    Update(0);
    EXPECT_EQ(gDone.message, "Firmware update SUCCESS!");
    EXPECT_TRUE(gDone.success);
}

TEST_F(FirmwareTest, SecondGenerationUpdate)
{
    FakeTarget target(usb, images, Phase::V2Normal, Knobs());
    Update();
    EXPECT_TRUE(gDone.success);
    EXPECT_EQ(gDone.message, "Firmware update SUCCESS!");
    EXPECT_TRUE(target.errors.empty()) << target.errors.front();
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(target.rebuilt[s], images.sections[s]) << "section " << s;
    EXPECT_TRUE(target.finished);
    EXPECT_EQ(target.restarts, 2);

    // Filler requests never carry the sub-commands that mean something.
    EXPECT_LE(target.fillerSubs.size(), 9u);
    for (int sub : target.fillerSubs)
    {
        EXPECT_NE(sub, 60);
        EXPECT_NE(sub, 105);
        EXPECT_NE(sub, 169);
        EXPECT_NE(sub, 183);
    }
    // Bytes sent over the sections' sizes rounded up to whole blocks.
    EXPECT_GT(Report::ProgressValue(), 0.5);
    EXPECT_LE(Report::ProgressValue(), 1.0);
    EXPECT_GE(gSleptMs.load(), 3000); // the waits for the restarts
    // The block writer's requests and replies wait 100 ms each; the boot
    // loader's link has its own 10 ms again for the restart.
    size_t writes = 0, restartsSent = 0;
    // Sets keep the distinct values only, so comparing with a single value checks every transfer
    // at once. A read is filed under the last request written, so the replies are covered as well.
    std::set<unsigned> writeTimeouts, restartTimeouts;
    for (int d : target.devices)
        for (const FakeBulkTransfer& t : usb.BulkTransfers(d))
        {
            if (t.command == 243)
            {
                ++writes;
                writeTimeouts.insert(t.timeoutMs);
            }
            else if (t.command == 239)
            {
                ++restartsSent;
                restartTimeouts.insert(t.timeoutMs);
            }
        }
    // The eleven blocks alone make 22 transfers, a write and a read each; the identity and the
    // filler come on top.
    EXPECT_GT(writes, 20u);
    EXPECT_EQ(writeTimeouts, std::set<unsigned>{100});
    EXPECT_GE(restartsSent, 4u); // both restarts, written and answered
    EXPECT_EQ(restartTimeouts, std::set<unsigned>{10});
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.LibraryRefs(), 0);
    EXPECT_EQ(usb.ListsOutstanding(), 0);
}

TEST_F(FirmwareTest, FirstGenerationUpdatedToTheSecondInOneRun)
{
    FakeTarget target(usb, images, Phase::V1Boot, Knobs());
    Update();
    EXPECT_EQ(gDone.message, "Firmware update SUCCESS!");
    EXPECT_TRUE(target.errors.empty()) << target.errors.front();
    // The first-generation boot loader receives section 0 only; the second-generation one that
    // follows receives all four sections from the start.
    EXPECT_EQ(target.rebuiltV1, images.sections[0]);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(target.rebuilt[s], images.sections[s]) << "section " << s;
    EXPECT_TRUE(target.finished);
    EXPECT_EQ(target.Executed(242, 0xE700), 1u);
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.LibraryRefs(), 0);
}

TEST_F(FirmwareTest, EveryFailureEndsWithItsText)
{
    struct Row
    {
        // Not only a label: names starting with "identity", and the name "no key", select the
        // extra check at the end of the loop. Rows starting with "v1 identity" are not meant by
        // it.
        const char* name;
        Phase start;
        // Runs before the target is built, because FakeTarget copies the knobs and creates its
        // first device in its constructor.
        void (*setUp)(Knobs&, TestImages&);
        std::string message;
    };
    // Each row breaks one thing and names the text it must end with. Lost requests use {command,
    // sub-command, number let through}: {242, 0, 1} answers the first 242/0 and loses the second,
    // and {243, -1, 0} already loses the filler before the identity request. The last row is the
    // counterpart, a late return that still succeeds.
    const Row rows[] = {
        {"v1 identity refused", Phase::V1Boot, [](Knobs& k, TestImages&) { k.refuseIdentification = true; },
         "Zarn3 (v1) controller version is incorrect!\n\nUpdate controller to latest version first."},
        {"v2 identity refused", Phase::V2Boot, [](Knobs& k, TestImages&) { k.refuseIdentification = true; },
         "Zarn3 (v2) controller is unavailable!"},
        {"serial 0", Phase::V2Boot, [](Knobs& k, TestImages&) { k.serial = 0; },
         "Controller with serial 0 is not supported!"},
        {"kind 5", Phase::V2Boot, [](Knobs& k, TestImages&) { k.bootKind5 = true; },
         "USB controller not valid for update!"},
        {"too big", Phase::V2Normal, [](Knobs&, TestImages& i) { i.sections[2].resize(65536); },
         "Firmware too big!\n\nPlease contact Brevantic about this issue."},
        {"v1 other serial", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1E700WrongSerial = true; }, Failed("1.6")},
        {"v1 second 242/0 lost", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1Lost = {242, 0, 1}; },
         Failed("1.3")},
        {"v1 E700 lost", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1Lost = {242, 0xE700, 0}; }, Failed("1.5")},
        {"v1 3400 lost", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1Lost = {242, 0x3400, 0}; }, Failed("1.8")},
        {"v1 third block lost", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1Lost = {242, 0x6700, 2}; },
         Failed("1.12")},
        {"v1 identity serial", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1IdentityWord = 0; }, Failed("1.14")},
        {"v1 identity word 1", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1IdentityWord = 1; }, Failed("1.15")},
        {"v1 identity word 4", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1IdentityWord = 4; }, Failed("1.18")},
        {"v1 identity not taken", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1IdentityAck = false; },
         Failed("1.19")},
        {"v1 no key", Phase::V1Boot, [](Knobs&, TestImages& i) { i.haveKeys = false; }, Failed("1.21")},
        {"v1 block not taken", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1BlockAckFailAt = 1; }, Failed("1.20")},
        {"v1 no end", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1NoEndAck = true; }, Failed("1.13")},
        {"v1 never back", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1AbsentLists = 1000; }, Failed("2")},
        {"v1 back as v1", Phase::V1Boot, [](Knobs& k, TestImages&) { k.v1ComesBackAsV1 = true; }, Failed("3")},
        {"restart not taken", Phase::V2Normal, [](Knobs& k, TestImages&) { k.dropRestartToBoot = true; },
         Failed("5")},
        {"boot loader never back", Phase::V2Normal, [](Knobs& k, TestImages&) { k.bootAbsentLists = 1000; },
         Failed("6")},
        {"boot loader of kind 5", Phase::V2Normal,
         [](Knobs& k, TestImages&) { k.bootReturn = Knobs::Return::Kind5; }, Failed("7")},
        {"back without boot mode", Phase::V2Normal,
         [](Knobs& k, TestImages&) { k.bootReturn = Knobs::Return::Normal; }, Failed("8")},
        {"writer's 1/255 lost", Phase::V2Boot, [](Knobs& k, TestImages&) { k.bootLost = {1, 255, 1}; },
         Failed("9.5")},
        {"filler lost", Phase::V2Boot, [](Knobs& k, TestImages&) { k.bootLost = {243, -1, 0}; }, Failed("9.7")},
        {"183 lost", Phase::V2Boot, [](Knobs& k, TestImages&) { k.bootLost = {243, 183, 0}; }, Failed("9.9")},
        {"fourth block lost", Phase::V2Boot, [](Knobs& k, TestImages&) { k.bootLost = {243, 60, 3}; },
         Failed("9.13")},
        {"identity not taken", Phase::V2Boot, [](Knobs& k, TestImages&) { k.identityAck = false; }, Failed("9.15")},
        {"identity serial", Phase::V2Boot, [](Knobs& k, TestImages&) { k.identityWord = 0; }, Failed("9.16")},
        {"identity version", Phase::V2Boot, [](Knobs& k, TestImages&) { k.identityWord = 1; }, Failed("9.17")},
        {"identity boot version", Phase::V2Boot, [](Knobs& k, TestImages&) { k.identityWord = 2; }, Failed("9.18")},
        {"identity kind", Phase::V2Boot, [](Knobs& k, TestImages&) { k.identityWord = 3; }, Failed("9.19")},
        {"block not taken", Phase::V2Boot, [](Knobs& k, TestImages&) { k.blockAckFailAt = 2; }, Failed("9.20")},
        {"last block not taken", Phase::V2Boot, [](Knobs& k, TestImages&) { k.blockAckFailAt = 10; }, Failed("9.20")},
        {"no key", Phase::V2Boot, [](Knobs&, TestImages& i) { i.haveKeys = false; }, Failed("9.21")},
        {"final restart not taken", Phase::V2Boot, [](Knobs& k, TestImages&) { k.dropFinalRestart = true; },
         Failed("11")},
        {"never back", Phase::V2Boot, [](Knobs& k, TestImages&) { k.newAbsentLists = 1000; }, Failed("12")},
        {"back as kind 5", Phase::V2Boot, [](Knobs& k, TestImages&) { k.newReturn = Knobs::Return::Kind5; },
         Failed("13")},
        {"still in the boot loader", Phase::V2Boot, [](Knobs& k, TestImages&) { k.newReturn = Knobs::Return::Boot; },
         Failed("14")},
        {"no answer at the end", Phase::V2Boot, [](Knobs& k, TestImages&) { k.dropFinalInfo = true; }, Failed("16")},
        {"back in time", Phase::V2Boot, [](Knobs& k, TestImages&) { k.newAbsentLists = 14; },
         "Firmware update SUCCESS!"},
    };
    for (const Row& r : rows)
    {
        // A new layer for each row, so device indexes and the counts of handles and references
        // start from zero.
        FakeUsb rowUsb;
        // Lives for one row only, so the provider has to be set again for the next row and after
        // the loop.
        TestImages rowImages;
        FirmwareSetProvider(&rowImages);
        Knobs knobs;
        r.setUp(knobs, rowImages);
        FakeTarget target(rowUsb, rowImages, r.start, knobs);
        Update();
        EXPECT_EQ(gDone.message, r.message) << r.name;
        EXPECT_EQ(gDone.success, r.message == "Firmware update SUCCESS!") << r.name;
        // A failed update has to give everything back as well, at whatever step it stopped.
        EXPECT_EQ(rowUsb.OpenHandles(), 0) << r.name;
        EXPECT_EQ(rowUsb.LibraryRefs(), 0) << r.name;
        // A refused identity sends no block at all.
        if (std::string(r.name).rfind("identity", 0) == 0 || std::string(r.name) == "no key")
        {
            EXPECT_EQ(target.Executed(243, 60), 0u) << r.name;
        }
    }
    // No device at all.
    FirmwareSetProvider(&images);
    Update();
    EXPECT_EQ(gDone.message, "USB controller not found!");
}

TEST_F(FirmwareTest, TheConnectedControllerIsTheOneUpdated)
{
    // Another controller comes first on the bus; the machine is connected to
    // the one at port 3.
    Knobs other;
    // The serial has to differ, as the connection below picks its controller by serial.
    other.serial = 1111;
    FakeTarget bystander(usb, images, Phase::V2Normal, other, {1});
    FakeTarget target(usb, images, Phase::V2Normal, Knobs(), {3});
    MachineState state;
    gMachineState = &state;
    MachineState::hardwareFactory = &MakeLinkDriver;
    // Asks for the serial of the second device, so the update can only be right if it follows the
    // connection and not the order on the bus.
    state.Connect(1, '1', kSerial, 0, 0);
    ASSERT_EQ(state.isOpen, 1);

    Update();
    EXPECT_EQ(gDone.message, "Firmware update SUCCESS!");
    EXPECT_TRUE(target.finished);
    // The other controller must never have left the bus, nor even have been asked to restart.
    EXPECT_EQ(bystander.restarts, 0);
    EXPECT_EQ(bystander.Executed(239), 0u);
    // Disconnected; the receiver of the completion connects again.
    EXPECT_EQ(state.isOpen, 0);
    EXPECT_EQ(state.controller, nullptr);
    // Includes the handle of the connection itself, which the update had to close before it could
    // take over the device.
    EXPECT_EQ(usb.OpenHandles(), 0);
}
