/*
 * Carries a firmware update from claiming the single registration to posting the result. Start
 * registers one object and launches its thread; run() calls Run, which copies the controller's bus
 * position, disconnects the machine state and works through a boot-loader link that it closes and
 * reopens after each restart. A controller of kind 4 is first written by WriteV1 and must come
 * back as kind 6 to 9; from there both generations share the WriteV2 path. The writers read the
 * link's latest reply, so the order of requests matters. Registration globals are guarded by one
 * mutex, and the object stays registered until it is destroyed or ends without a message manager.
 */
#include "controller/FirmwareUpdate.h"

#include "controller/DeviceCommands.h"
#include "controller/DeviceLink.h"
#include "controller/MachineState.h"
#include "settings/Translations.h"
#include "core/Report.h"

#include <juce_events/juce_events.h>
#include <nettle/aes.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{

// Offset of the payload within both the request and the reply buffer; the offsets used with
// ReplyPayload and in SendBlock count from here, not from the start of the packet.
constexpr int kPayload = 8;
constexpr int kV1AckOffset = 118;
constexpr int kV2AckOffset = 200;
constexpr int kRestartWaits = 15;
constexpr int kV1ComeBackWaits = 30;
// Shared by both writers, so neither may use 21 for another failure; 20 is the block that was not
// acknowledged.
constexpr int kNoKeyCode = 21;
constexpr int32_t kV2TimeoutMs = 100;

// Atomic because the update thread loads these while other threads may store them. The provider is
// loaded again at each use and is not owned, so it has to stay alive for the whole update.
std::atomic<FirmwareProvider*> gProvider{nullptr};
std::atomic<FirmwareUpdate::QuestionPresenter> gPresenter{nullptr};

// The one registration: the update object that exists, its completion
// callback and silent flag.
std::mutex gRegistrationLock;
// Read and written under gRegistrationLock. A non-null gCurrent makes Start refuse, and it stays
// set after the thread has ended, until the object is deleted or run() unregisters it.
FirmwareUpdate* gCurrent = nullptr;
FirmwareUpdate::Callback gCallback = nullptr;
uint8_t gSilent = 0;
// An update that ended without a message thread to hand it to: it ended its
// registration itself, and the next Start deletes it.
FirmwareUpdate* gEnded = nullptr;

// Ends the registration of the update, when it still holds it.
void Unregister(const FirmwareUpdate* update)
{
    // The caller must already hold gRegistrationLock, which is not recursive. The comparison keeps
    // an object that gave up its registration earlier from wiping that of a newer update when it
    // is finally deleted.
    if (gCurrent != update)
        return;
    gCurrent = nullptr;
    gCallback = nullptr;
    gSilent = 0;
}

void DefaultSleep(int ms)
{
    if (ms > 0)
        juce::Thread::sleep(ms);
}

std::string Failed(const std::string& code)
{
    // The code is a plain number for a step of Run or "stage.code" for a writer's failure: 13 from
    // WriteV2 is shown as 9.13.
    return "Firmware update failed unexpectedly! (" + code + ")\n\nPlease try again.";
}

std::string Failed(int code)
{
    return Failed(std::to_string(code));
}

bool IsV2Kind(int32_t kind)
{
    return kind >= 6 && kind <= 9;
}

// 0 when accepted (or a duplicate, which counts as done); the packet failure
// when the packet could not be begun, the transfer failure when the exchange
// failed.
int Send(DeviceLink* link, int command, int argument, int sub, int packetFailure, int transferFailure)
{
    // The two failure codes come from the caller so that each step of a sequence reports its own
    // number.
    if (DevPacketBegin(link, command, argument, sub) != DevOk)
        return packetFailure;
    return DevTransfer(link) < 0 ? transferFailure : 0;
}

const uint8_t* ReplyPayload(const DeviceLink* link)
{
    return link->reply + kPayload;
}

// Lives on the stack of AskOperator, which blocks until the message thread is done with it. The
// answer starts as false, so a call that never runs counts as a refusal.
struct QuestionCall
{
    FirmwareUpdate::QuestionPresenter presenter;
    std::string title, text, ok, cancel;
    bool answer = false;
};

void* AskOnMessageThread(void* data)
{
    auto* q = static_cast<QuestionCall*>(data);
    q->answer = q->presenter(q->title, q->text, q->ok, q->cancel);
    return nullptr;
}

} // namespace

void (*FirmwareUpdate::sleepFunction)(int ms) = &DefaultSleep;

void FirmwareSetProvider(FirmwareProvider* provider)
{
    gProvider.store(provider);
}

FirmwareProvider* FirmwareGetProvider()
{
    return gProvider.load();
}

uint32_t FirmwareCrc32(const uint8_t* data, size_t length)
{
    // The length is narrowed to zlib's uInt, so it must fit in 32 bits; the blocks checked here
    // are 256 bytes.
    return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(length)));
}

void FirmwareEncipher(const uint8_t key[32], const uint8_t* in, uint8_t* out, size_t length)
{
    aes256_ctx ctx;
    aes256_set_encrypt_key(&ctx, key);
    // Nettle takes the destination before the source. A tail shorter than 16 bytes is left out:
    // with a length of 40, 32 bytes are written and the last 8 of out stay as they were.
    aes256_encrypt(&ctx, length - length % AES_BLOCK_SIZE, out, in);
}

void FirmwareDecipher(const uint8_t key[32], const uint8_t* in, uint8_t* out, size_t length)
{
    aes256_ctx ctx;
    aes256_set_decrypt_key(&ctx, key);
    aes256_decrypt(&ctx, length - length % AES_BLOCK_SIZE, out, in);
}

// ---------------------------------------------------------------------------

bool FirmwareUpdate::Start(Callback callback, uint8_t silent)
{
    FirmwareUpdate* update = nullptr;
    FirmwareUpdate* ended = nullptr;
    {
        // The check and the registration happen under one lock, so two simultaneous calls cannot
        // both create an update. Callback and silent flag are in place before the thread that
        // reads them is started.
        std::lock_guard<std::mutex> guard(gRegistrationLock);
        if (gCurrent != nullptr)
            return false;
        update = new FirmwareUpdate();
        gCurrent = update;
        gCallback = callback;
        gSilent = silent;
        std::swap(ended, gEnded);
    }
    // Deleted after the lock is released because the destructor takes the same lock and would
    // otherwise deadlock.
    delete ended; // its thread has ended or is about to
    update->startThread(juce::Thread::Priority::normal);
    return true;
}

bool FirmwareUpdate::Exists()
{
    std::lock_guard<std::mutex> guard(gRegistrationLock);
    return gCurrent != nullptr;
}

void FirmwareUpdate::SetQuestionPresenter(QuestionPresenter presenter)
{
    gPresenter.store(presenter);
}

FirmwareUpdate::FirmwareUpdate() : juce::Thread("Inst") {}

FirmwareUpdate::~FirmwareUpdate()
{
    // The thread is never killed: a running update is asked to end at its
    // next pause and waited for.
    signalThreadShouldExit();
    // Waits without a time limit, and must come before the lock below, since the thread takes that
    // lock in run().
    waitForThreadToExit(-1);
    // Pairs with the store at the end of run(): everything the thread did
    // happens before the object goes.
    (void)finished.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> guard(gRegistrationLock);
    Unregister(this);
}

void FirmwareUpdate::Pause(int ms)
{
    // After an exit request the sleep is skipped, but the caller carries on; the loop that tests
    // the request itself is the reopening in Run.
    if (!threadShouldExit())
        sleepFunction(ms);
}

uint8_t FirmwareUpdate::RandomByte()
{
    return static_cast<uint8_t>(random.nextInt(256));
}

void FirmwareUpdate::FillRandom(uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        data[i] = RandomByte();
}

int FirmwareUpdate::SendRandom(DeviceLink* link, int command, int sub)
{
    // The fixed codes 1 and 2 are translated by the callers, for example to 7 and 8 in WriteV1.
    // Filling starts behind the packet's first 8 bytes, which belong to DevPacketBegin.
    if (DevPacketBegin(link, command, 0, sub) != DevOk)
        return 1;
    FillRandom(link->request + kPayload, DevPayloadSize);
    return DevTransfer(link) < 0 ? 2 : 0;
}

int FirmwareUpdate::SendBlock(DeviceLink* link, int command, int sub, const uint8_t* data, int count,
                              bool secondGeneration, bool firstOfSection, bool lastOfSection, uint32_t address,
                              uint32_t alreadySent, int section)
{
    // The count must lie between 0 and 256, as it is copied into a 256-byte block. Random filling
    // comes first, and the meaningful fields are then written over it; filling later would destroy
    // them.
    if (DevPacketBegin(link, command, 0, sub) != DevOk)
        return 1;
    uint8_t* payload = link->request + kPayload;
    FillRandom(payload, DevPayloadSize);

    uint8_t plain[FirmwareBlockSize];
    FillRandom(plain, sizeof plain);
    std::memcpy(plain, data, static_cast<size_t>(count));
    uint8_t cipher[FirmwareBlockSize];
    FirmwareEncipher(key, plain, cipher, sizeof cipher);

    // Packet byte 21 (payload byte 13) is random and places the block.
    const int at = 22 + (link->request[21] & 15);
    // The offset runs from 22 to 37, so the 256 cipher bytes end at payload byte 293 at the
    // latest, clear of the CRC at 298. They also start behind payload byte 13, which has to
    // survive because it tells where the block lies.
    std::memcpy(payload + at, cipher, sizeof cipher);
    // The checksum covers the plain block including its random padding, not the cipher text and
    // not just the count bytes.
    DevPut32(payload + 298, FirmwareCrc32(plain, sizeof plain));
    // A full block of 256 does not fit in a byte and is sent as 0; a last block of 72 is sent as
    // 72.
    payload[320] = static_cast<uint8_t>(count);
    // Bit 7 marks the last block of the section, bits 4 to 6 stay zero and the low four bits are
    // random.
    payload[348] = static_cast<uint8_t>((RandomByte() & 0x0F) | (lastOfSection ? 0x80 : 0));
    if (secondGeneration)
    {
        // The first block of a section carries 16 bytes, so subtracting 16 makes the second block
        // start at the section address itself. For section 0 that is 0x1B060000, whose bytes XOR
        // to 0x1D; the next block, with 272 bytes sent, gives 0x1B060100 and 0x1C.
        const uint32_t place = address + alreadySent - 16;
        payload[389] = firstOfSection ? 0
                                      : static_cast<uint8_t>(place ^ (place >> 8) ^ (place >> 16) ^ (place >> 24));
        // The section index sits in the low three bits, under five random ones.
        payload[451] = static_cast<uint8_t>((section & 7) | (RandomByte() & 0xF8));
    }
    return DevTransfer(link) < 0 ? 2 : 0;
}

bool FirmwareUpdate::AskOperator(const std::string& generation, int32_t serial)
{
    QuestionCall q;
    q.presenter = gPresenter.load();
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Without a presenter or a message manager nobody can confirm, which is treated like Cancel.
    if (q.presenter == nullptr || mm == nullptr)
        return false;
    q.title = Translate("Firmware").toStdString();
    q.text = "USB Controller " + generation + " with serial number " + std::to_string(serial) +
             " will be updated.\n\nDo not disconnect power or USB cable.";
    q.ok = Translate("OK").toStdString();
    q.cancel = Translate("Cancel").toStdString();
    // Blocks this thread until the presenter has returned, which is what lets it use the strings
    // and the answer in the local q.
    mm->callFunctionOnMessageThread(&AskOnMessageThread, &q);
    return q.answer;
}

int FirmwareUpdate::WriteV1(DeviceLink* link)
{
    // The boot loader's last reply carries its identity: five words, the
    // first the serial number.
    uint32_t earlier[5];
    // Copied out because the next exchange puts a new reply in the same buffer, and the two
    // identities are compared below.
    for (int i = 0; i < 5; ++i)
        earlier[i] = DevGet32(ReplyPayload(link) + 4 * i);
    if (earlier[0] != static_cast<uint32_t>(link->serial))
        return 6;

    const int r = SendRandom(link, 242, 0x3400);
    if (r != 0)
        return r == 1 ? 7 : 8;
    // From here on a failure is noted rather than returned, and the first one noted wins: 14 for
    // the serial number, 15 to 18 for the other four words, 19 for a missing acknowledgement, 21
    // for no key.
    int remembered = 0;
    const uint8_t* p = ReplyPayload(link);
    if (DevGet32(p) != static_cast<uint32_t>(link->serial))
        remembered = 14;
    for (int i = 1; i < 5 && remembered == 0; ++i)
        if (DevGet32(p + 4 * i) != earlier[i])
            remembered = 14 + i;
    const bool taken = (p[kV1AckOffset] & 0x80) != 0;
    if (!taken && remembered == 0)
        remembered = 19;
    FirmwareProvider* provider = FirmwareGetProvider();
    // The low four bits of payload byte 20 select the key, and the 16 bytes from that same
    // position go into making it. This must happen before the next request replaces the reply that
    // p points into.
    haveKey = provider != nullptr && provider->MakeKey(1, p[20] & 15, p + 20, link->serial, key);
    if (!haveKey && remembered == 0)
        remembered = kNoKeyCode;

    const std::vector<uint8_t>& section = sections[0];
    const size_t size = section.size();
    if (size == 0)
        return !taken ? 19 : (remembered != 0 ? remembered : 13);

    for (size_t sent = 0; sent < size;)
    {
        Report::Progress(static_cast<double>(sent) / static_cast<double>(size));
        const int count = static_cast<int>(std::min<size_t>(FirmwareBlockSize, size - sent));
        // After a noted failure the loop keeps its length but sends random payloads in place of
        // firmware blocks. The noted code is what comes back, even if one of these requests fails
        // too.
        if (remembered != 0)
        {
            if (SendRandom(link, 242, 0x6700) != 0)
                return remembered;
        }
        else
        {
            const int s = SendBlock(link, 242, 0x6700, section.data() + sent, count, false, false,
                                    sent + static_cast<size_t>(count) >= size, 0, 0, 0);
            if (s != 0)
                return s == 1 ? 11 : 12;
            const uint8_t ack = ReplyPayload(link)[kV1AckOffset];
            if ((ack & 0x80) == 0)
                remembered = 20;
            // Bit 6 of the acknowledgement ends the write. It counts as success only if bit 7 was
            // set as well; otherwise code 20 is returned. The second of pause comes before Run
            // closes the link to reopen it.
            if ((ack & 0x40) != 0)
            {
                if (remembered != 0)
                    return remembered;
                Pause(1000);
                return 0;
            }
        }
        sent += static_cast<size_t>(count);
        Pause(1);
    }
    // Reached when the whole section went out without bit 6 ever being reported: 13, unless an
    // earlier failure was noted.
    return remembered != 0 ? remembered : 13;
}

int FirmwareUpdate::WriteV2(DeviceLink* link)
{
    // Both checks come before the time-outs are changed and before anything is sent.
    if (!IsV2Kind(link->subType))
        return 2;
    if (link->bootMode == 0)
        return 3;
    // The whole write runs with 100 ms to send and to answer; the link goes
    // back to its own time-outs on every way out.
    struct Timeouts
    {
        DeviceLink* link;
        int32_t request, response;
        ~Timeouts()
        {
            link->requestTimeout = request;
            link->responseTimeout = response;
        }
    } restore{link, link->requestTimeout, link->responseTimeout};
    link->requestTimeout = kV2TimeoutMs;
    link->responseTimeout = kV2TimeoutMs;

    int r = Send(link, 1, 0, 255, 4, 5);
    if (r != 0)
        return r;

    // Filler requests of random sub-commands; a drawn 60, 105, 169 or 183
    // sends nothing in that turn.
    const int fillers = 5 + random.nextInt(5);
    // There are 5 to 9 turns. Of the values left out, 183 requests the identity and 60 carries
    // firmware blocks further down, so a filler cannot be taken for either.
    for (int i = 0; i < fillers; ++i)
    {
        const int sub = RandomByte();
        if (sub == 60 || sub == 105 || sub == 169 || sub == 183)
            continue;
        r = SendRandom(link, 243, sub);
        if (r != 0)
            return r == 1 ? 6 : 7;
    }

    // The identity: acknowledgement at 200; serial, main and boot-loader
    // version and kind at payload 0, 4, 8 and 12; the key index and the
    // values for the key at 16.
    r = SendRandom(link, 243, 183);
    if (r != 0)
        return r == 1 ? 8 : 9;
    // The checks form a chain, so the code names the first mismatch. Unlike in WriteV1, a failure
    // noted here ends the write at the top of the block loop, before any block is sent.
    int remembered = 0;
    const uint8_t* p = ReplyPayload(link);
    if ((p[kV2AckOffset] & 0x80) == 0)
        remembered = 15;
    else if (DevGet32(p) != static_cast<uint32_t>(link->serial))
        remembered = 16;
    else if (DevGet32(p + 4) != static_cast<uint32_t>(link->versionMain))
        remembered = 17;
    else if (DevGet32(p + 8) != static_cast<uint32_t>(link->versionBoot))
        remembered = 18;
    else if (DevGet32(p + 12) != static_cast<uint32_t>(link->subType))
        remembered = 19;
    FirmwareProvider* provider = FirmwareGetProvider();
    haveKey = provider != nullptr && provider->MakeKey(2, p[16] & 15, p + 16, link->serial, key);
    if (!haveKey && remembered == 0)
        remembered = kNoKeyCode;

    // Each section is rounded up to whole blocks. The sum is used for the progress and the pass
    // limit, so the progress may stop a little short of 1.
    size_t total = 0;
    for (const auto& s : sections)
        total += (s.size() + FirmwareBlockSize - 1) / FirmwareBlockSize * FirmwareBlockSize;
    size_t sentBytes = 0;
    int section = 0;
    size_t offset = 0;
    // Skipping moves the index past an empty section without renumbering the rest, so each section
    // keeps its own entry in FirmwareSectionAddress.
    auto skipEmpty = [&] {
        while (section < 4 && sections[section].empty())
            ++section;
    };
    skipEmpty();
    // At most one pass per block, so the loop ends whatever happens.
    size_t passes = total / FirmwareBlockSize + 8;
    while (section < 4 && passes-- > 0)
    {
        Report::Progress(total != 0 ? static_cast<double>(sentBytes) / static_cast<double>(total) : 0.0);
        if (remembered != 0)
            return remembered;
        const std::vector<uint8_t>& data = sections[section];
        // A section of 600 bytes goes out as 16, 256, 256 and 72 bytes at offsets 0, 16, 272 and
        // 528. One of 16 bytes or fewer is a single block that is both first and last.
        const bool first = offset == 0;
        const size_t count = std::min<size_t>(first ? 16 : FirmwareBlockSize, data.size() - offset);
        const bool last = offset + count >= data.size();
        const int s = SendBlock(link, 243, 60, data.data() + offset, static_cast<int>(count), true, first, last,
                                FirmwareSectionAddress[section], static_cast<uint32_t>(offset), section);
        if (s != 0)
            return s == 1 ? 12 : 13;
        // The code is returned at the top of the next pass, or after the loop when this was the
        // final block.
        if ((ReplyPayload(link)[kV2AckOffset] & 0x80) == 0)
            remembered = 20;
        offset += count;
        sentBytes += count;
        if (last)
        {
            ++section;
            offset = 0;
            skipEmpty();
        }
        Pause(1);
    }
    if (remembered != 0)
        return remembered;
    // 14 means the pass limit ran out with sections still unsent.
    return section < 4 ? 14 : 0;
}

std::string FirmwareUpdate::Run()
{
    // Without images nothing is touched: no disconnection, no boot loader.
    FirmwareProvider* provider = FirmwareGetProvider();
    // Checked over all four sections, so one non-empty section is enough to go on.
    bool anyImage = false;
    if (provider != nullptr && provider->GetSections(sections))
        for (const auto& s : sections)
            anyImage = anyImage || !s.empty();
    if (!anyImage)
        return "No firmware image available!";

    // The connected controller's place on the bus, read under the machine
    // state's lock (the engine thread may close that link at any time), then
    // the disconnection.
    uint16_t vendorId = ControllerUsbVendorId;
    uint16_t productId = ControllerUsbProductId;
    uint8_t bus = 0;
    uint8_t ports[8] = {};
    if (gMachineState != nullptr)
    {
        {
            std::lock_guard<PiRecursiveMutex> guard(gMachineState->lock);
            const DeviceLink* connected = gMachineState->GetDeviceLink();
            if (connected != nullptr && connected->type == DevTransportUsb)
            {
                // The values are copied because the link does not outlive the disconnection. The
                // same ids and position are used for every reopening, so that the search looks for
                // the same controller after each restart.
                vendorId = connected->vid;
                productId = connected->pid;
                bus = connected->busNumber;
                std::memcpy(ports, connected->portPath, sizeof ports);
            }
        }
        gMachineState->Disconnect();
    }
    Pause(10);

    // A section of 65535 bytes is still accepted, 65536 is not. This runs after the disconnection
    // but before any boot loader is opened.
    for (const auto& s : sections)
        if (s.size() > FirmwareSectionMax)
            return "Firmware too big!\n\nPlease contact Brevantic about this issue.";

    int32_t kind = 0;
    DeviceLink* link = DevOpenBootloader(vendorId, productId, bus, ports, &kind);
    // Closes the link on every way out.
    struct LinkHolder
    {
        // A reference to the pointer, not a copy, so that the link closed at the end is the one
        // reopen stored last.
        DeviceLink*& link;
        ~LinkHolder() { DevClose(link); }
    } holder{link};

    // The kind is reported separately from the link, which lets the message tell a controller that
    // was seen but not opened from one that was not found.
    if (link == nullptr)
    {
        if (kind == 4)
            return "Zarn3 (v1) controller version is incorrect!\n\nUpdate controller to latest version first.";
        if (IsV2Kind(kind))
            return "Zarn3 (v2) controller is unavailable!";
        return "USB controller not found!";
    }
    if (link->serial == 0)
        return "Controller with serial 0 is not supported!";
    std::string generation;
    if (link->subType == 4)
        generation = "v1";
    else if (IsV2Kind(link->subType))
        generation = "v2";
    else
        return "USB controller not valid for update!";

    uint8_t silent;
    {
        std::lock_guard<std::mutex> guard(gRegistrationLock);
        silent = gSilent;
    }
    if (silent == 0 && !AskOperator(generation, link->serial))
        return "Firmware update canceled!";

    // Reopens the boot loader up to `tries` times, a second apart.
    auto reopen = [&](int tries) {
        // The old link is closed before the first attempt, and each attempt is preceded by its
        // pause, giving the controller time to restart. On false the link is null, and the callers
        // return without touching it.
        DevClose(link);
        link = nullptr;
        for (int i = 0; i < tries && link == nullptr && !threadShouldExit(); ++i)
        {
            Pause(1000);
            link = DevOpenBootloader(vendorId, productId, bus, ports, &kind);
        }
        Pause(10);
        return link != nullptr;
    };

    if (link->subType == 4)
    {
        // WriteV1 reads the identity from the reply to the second request, so nothing may be sent
        // in between. These steps use codes 2 to 5 and WriteV1 starts at 6, which keeps the
        // numbers after "1." distinct.
        int n = Send(link, 242, 0, 0, 2, 3);
        if (n == 0)
            n = Send(link, 242, 0, 0xE700, 4, 5);
        if (n == 0)
            n = WriteV1(link);
        if (n != 0)
            return Failed("1." + std::to_string(n));
        if (!reopen(kV1ComeBackWaits))
            return Failed(2);
    }

    // Also reached after a successful WriteV1: the controller must now report a kind from 6 to 9,
    // and it then receives the sections through WriteV2 as well.
    if (!IsV2Kind(link->subType))
        return Failed(3);
    // A controller already in its boot loader skips the restart. Otherwise the mode is read again
    // after reopening, because WriteV2 refuses a link whose bootMode is 0.
    if (link->bootMode == 0)
    {
        const int n = Send(link, 239, 0xAAAB, 0xAAAA, 4, 5);
        if (n != 0)
            return Failed(n);
        if (!reopen(kRestartWaits))
            return Failed(6);
        if (!IsV2Kind(link->subType))
            return Failed(7);
        if (link->bootMode == 0)
            return Failed(8);
    }

    const int written = WriteV2(link);
    if (written != 0)
        return Failed("9." + std::to_string(written));

    // The same command with zero arguments restarts the controller out of the boot loader;
    // bootMode must then be 0, the reverse of the check before the write.
    int n = Send(link, 239, 0, 0, 10, 11);
    if (n != 0)
        return Failed(n);
    if (!reopen(kRestartWaits))
        return Failed(12);
    if (!IsV2Kind(link->subType))
        return Failed(13);
    if (link->bootMode != 0)
        return Failed(14);
    n = Send(link, 1, 0, 255, 15, 16);
    if (n != 0)
        return Failed(n);
    // Set at this one place, after the restarted controller has answered a request, so every
    // earlier return leaves the false that run() stored.
    success = true;
    return "Firmware update SUCCESS!";
}

void FirmwareUpdate::run()
{
    success = false;
    message = Run();
    // The object can outlive the thread for as long as its receiver keeps it, so the key is wiped
    // as soon as the writing is over.
    std::memset(key, 0, sizeof key);
    Pause(10);

    Callback callback;
    {
        std::lock_guard<std::mutex> guard(gRegistrationLock);
        callback = gCallback;
    }
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
    {
        // Nobody can receive the completion: the update ends its own
        // registration, so that the next one may start, and leaves the
        // object to that next start.
        finished.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> guard(gRegistrationLock);
        Unregister(this);
        gEnded = this; // Start took the one before
        return;
    }
    // Copied so that the posted call does not depend on the object: the callback may delete the
    // update while still using the text it was given by reference.
    const bool ok = success;
    const std::string text = message;
    FirmwareUpdate* self = this;
    finished.store(true, std::memory_order_release);
    // Once posted, the object belongs to the message thread and must not be touched here again.
    // Without a callback the posted call deletes it, which also frees the registration for the
    // next Start.
    if (callback != nullptr)
        juce::MessageManager::callAsync([callback, ok, text, self] { callback(ok, text, self); });
    else
        juce::MessageManager::callAsync([self] { delete self; });
}
