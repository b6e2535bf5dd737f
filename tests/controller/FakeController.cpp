/*
 * Plays the device end of the link protocol for tests, turning a 512-byte request into reply
 * chunks. Handle is the way in for the server threads and the discovery responder: it applies
 * losses on the way in and passes the request to HandleOne, which checks it, picks a fault, runs
 * it and shapes the answer. Requests are recorded with their outcome, so tests can see what was
 * dropped, repeated or executed. Controller state is guarded by one recursive lock, which stays
 * held while the hook runs. The threads sleep in poll and end when a byte arrives in a wake pipe.
 */
#include "FakeController.h"

#include "TestSupport.h"
#include "controller/DeviceLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace
{

using Guard = std::lock_guard<std::recursive_mutex>;
using TestSupport::SetLocked;

void Put32(uint8_t* p, uint32_t v)
{
    DevPut32(p, v);
}

// Recomputes the checksum in byte 7 with the sequence number in byte 6 as its second argument. It
// has to run after the last change to the reply, including a change of byte 6.
void Reseal(std::vector<uint8_t>& reply)
{
    reply[7] = DevChecksum(reply.data(), reply[6]);
}

// Binds a socket of the type to 127.0.0.1 on an ephemeral port; returns the
// socket and stores the port.
int BindLoopback(int type, int* port)
{
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which is why getsockname has to follow bind to
    // learn the number.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    {
        close(s);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return s;
}

void Pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Offsets count from the start of the payload, after the 8-byte header. Reading past the end gives
// 0, so hooks and tests can look into requests of odd length.
uint8_t FakeRequest::U8(int offset) const
{
    const size_t i = 8 + static_cast<size_t>(offset);
    return i < bytes.size() ? bytes[i] : 0;
}

uint16_t FakeRequest::U16(int offset) const
{
    // Low byte first: the bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(U8(offset) | (U8(offset + 1) << 8));
}

uint32_t FakeRequest::U32(int offset) const
{
    // Both halves are widened to unsigned before the shift; a 16-bit value promotes to int, and
    // shifting 0x8000 up by 16 would overflow it.
    return static_cast<uint32_t>(U16(offset)) | (static_cast<uint32_t>(U16(offset + 2)) << 16);
}

float FakeRequest::F32(int offset) const
{
    const uint32_t bits = U32(offset);
    float f;
    // Copies the bits instead of casting the pointer, which would break the aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The fixed seed makes the random faults the same in every run until SetRandomFaults chooses
// another. If no pipe can be made, both ends stay -1, which Wake and the destructor skip.
FakeController::FakeController() : random(1)
{
    SetIdentity(6, 1234, 20180110);
    SetFreeSlots(127);
    if (pipe2(wakePipe, O_CLOEXEC) != 0)
        wakePipe[0] = wakePipe[1] = -1;
}

FakeController::~FakeController()
{
    // The threads poll the wake pipe, so they have to be joined before its ends are closed.
    StopServers();
    for (int fd : wakePipe)
        if (fd >= 0)
            close(fd);
}

void FakeController::SetIdentity(uint32_t kind, uint32_t serial, uint32_t version, uint32_t slots,
                                 uint32_t bootVersionValue)
{
    Guard g(lock);
    // BuildPayload sends entry i at payload byte 4 * i, which puts the slot count at byte 32. The
    // boot version is kept apart because it belongs to the identification reply alone.
    info[0] = kind;
    info[1] = serial;
    info[2] = version;
    info[8] = slots;
    bootVersion = bootVersionValue;
}

// Fills a 20-byte block: dhcp at 0, the MAC at 1 to 6 with the low byte first, then address, mask
// and port at 8, 12 and 16. A MAC of 0x010203040506 is stored as 06 05 04 03 02 01.
void FakeController::SetNetInfo(uint8_t dhcp, uint64_t mac, uint32_t ip, uint32_t mask, uint32_t port)
{
    Guard g(lock);
    netInfo.fill(0);
    netInfo[0] = dhcp;
    for (int i = 0; i < 6; ++i)
        netInfo[1 + i] = static_cast<uint8_t>(mac >> (8 * i));
    Put32(netInfo.data() + 8, ip);
    Put32(netInfo.data() + 12, mask);
    Put32(netInfo.data() + 16, port);
}

// Counts the 8 header bytes, which MakeReply writes without a check, so the length must be at
// least 8. A length of 128 leaves 120 bytes of payload.
void FakeController::SetReplyLength(int length) { SetLocked(lock, replyLength, length); }

// The setters from here on write straight into the status block: free slots at 0, source index at
// 4, flags at 8, nine 32-bit positions from 12 and nine 16-bit backlash offsets from 48.
void FakeController::SetFreeSlots(uint16_t slots)
{
    Guard g(lock);
    DevPut16(status.data(), slots);
}

void FakeController::SetSourceIndex(int32_t index)
{
    Guard g(lock);
    Put32(status.data() + 4, static_cast<uint32_t>(index));
}

// RunMotion uses bit 0 as the stop flag: while it is set, segments are not added to the positions.
void FakeController::SetFlags(uint32_t flags)
{
    Guard g(lock);
    Put32(status.data() + 8, flags);
}

void FakeController::SetSteps(const int32_t steps[9])
{
    Guard g(lock);
    for (int i = 0; i < 9; ++i)
        Put32(status.data() + 12 + 4 * i, static_cast<uint32_t>(steps[i]));
}

void FakeController::SetBacklash(const int16_t backlash[9])
{
    Guard g(lock);
    for (int i = 0; i < 9; ++i)
        DevPut16(status.data() + 48 + 2 * i, static_cast<uint16_t>(backlash[i]));
}

// Overwrites part of the block at any offset; bytes that would fall beyond its 204 are dropped.
void FakeController::SetStatusBytes(int offset, const std::vector<uint8_t>& bytes)
{
    Guard g(lock);
    for (size_t i = 0; i < bytes.size() && offset + i < status.size(); ++i)
        status[offset + i] = bytes[i];
}

std::array<uint8_t, 204> FakeController::Status() const
{
    Guard g(lock);
    return status;
}

uint16_t FakeController::FreeSlots() const
{
    Guard g(lock);
    return DevGet16(status.data());
}

void FakeController::SetReplyByte5(uint8_t value) { SetLocked(lock, replyByte5, value); }

// Also sets reply byte 5 to 1, which accepted replies carry until the block is fetched with
// command 1, sub 3. A shorter block is filled up with zeros.
void FakeController::SetExtStatus(const std::vector<uint8_t>& block)
{
    Guard g(lock);
    extStatus.fill(0);
    for (size_t i = 0; i < block.size() && i < extStatus.size(); ++i)
        extStatus[i] = block[i];
    replyByte5 = 1;
}

// Replaces the built-in answer for this command and sub until ClearReplies; BuildPayload pads the
// payload with zeros to 504 bytes.
void FakeController::SetReply(int command, int sub, const std::vector<uint8_t>& payload)
{
    Guard g(lock);
    replies[{command, sub}] = payload;
}

void FakeController::ClearReplies()
{
    Guard g(lock);
    replies.clear();
}

// The hook is called with the lock held. The lock is recursive, so the hook may call the setters
// here from the same thread.
void FakeController::SetHook(Hook h) { SetLocked(lock, hook, std::move(h)); }

uint32_t FakeController::CycleTicks() const
{
    Guard g(lock);
    return cycleTicks;
}

// Adds to the faults still waiting. One is used up by each request that passes the header check,
// so an entry of None lets a request through before the next fault.
void FakeController::Script(const std::vector<FakeFault>& faults)
{
    Guard g(lock);
    script.insert(script.end(), faults.begin(), faults.end());
}

void FakeController::SetRandomFaults(uint32_t seed, double probability, const std::vector<FakeFault>& kinds)
{
    Guard g(lock);
    random.seed(seed);
    faultProbability = probability;
    faultKinds = kinds;
}

void FakeController::SetSilent(bool s) { SetLocked(lock, silent, s); }

void FakeController::SetFaultFilter(FaultFilter filter) { SetLocked(lock, faultFilter, std::move(filter)); }

// Not counted down: each request that gets as far as a reply draws n bad copies until this is set
// to 0 again.
void FakeController::SetInvalidReplies(int n) { SetLocked(lock, invalidReplies, n); }

void FakeController::SetSplitDelayMs(int ms) { SetLocked(lock, splitDelayMs, ms); }

// Without a remembered number the next request counts as new, even if it repeats the last sequence
// byte.
void FakeController::ForgetSequence() { SetLocked(lock, lastSequence, -1); }

void FakeController::SetLossyLink(uint32_t seed, double drop, double repeat, double corrupt)
{
    Guard g(lock);
    lossyRandom.seed(seed);
    lossyDrop = drop;
    lossyRepeat = repeat;
    lossyCorrupt = corrupt;
}

int FakeController::LossyFate()
{
    // Returns before drawing, so a link without losses uses up no random numbers.
    if (lossyDrop <= 0 && lossyRepeat <= 0 && lossyCorrupt <= 0)
        return 0;
    // One draw is compared with running sums. With drop 0.1, repeat 0.2 and corrupt 0.1, a draw of
    // 0.25 gives 2, 0.35 gives 3 and 0.5 gives 0.
    const double x = std::uniform_real_distribution<double>(0.0, 1.0)(lossyRandom);
    if (x < lossyDrop)
        return 1;
    if (x < lossyDrop + lossyRepeat)
        return 2;
    if (x < lossyDrop + lossyRepeat + lossyCorrupt)
        return 3;
    return 0;
}

void FakeController::SetRunMotion(bool on) { SetLocked(lock, runMotion, on); }

std::array<int64_t, 9> FakeController::ExecutedSteps() const
{
    Guard g(lock);
    return executedSteps;
}

int64_t FakeController::ExecutedSegments() const
{
    Guard g(lock);
    return executedSegments;
}

std::array<int32_t, 9> FakeController::Steps() const
{
    Guard g(lock);
    std::array<int32_t, 9> steps{};
    for (int i = 0; i < 9; ++i)
        steps[i] = static_cast<int32_t>(DevGet32(status.data() + 12 + 4 * i));
    return steps;
}

// Adds one segment to the totals and to the reported positions. The caller holds the lock. With
// null backlash the stored offsets stay as they are.
void FakeController::AddSteps(const int32_t delta[9], const int16_t* backlash)
{
    ++executedSegments;
    for (int i = 0; i < 9; ++i)
    {
        // The totals take the plain deltas, without backlash, and command 16 does not touch them,
        // so they can be compared with what was sent.
        executedSteps[i] += delta[i];
        uint8_t* position = status.data() + 12 + 4 * i;
        uint8_t* offset = status.data() + 48 + 2 * i;
        // Summed in 64 bits, so a position near the limit wraps when stored instead of overflowing
        // a signed int.
        int64_t p = static_cast<int32_t>(DevGet32(position)) + static_cast<int64_t>(delta[i]);
        if (backlash != nullptr)
        {
            // The reported position includes the backlash take-up.
            p += backlash[i] - static_cast<int16_t>(DevGet16(offset));
            // Keeping the new offset means the next segment adds just the change: from 0, delta
            // 100 with backlash 5 moves the position by 105, and the same segment again moves it
            // by 100.
            DevPut16(offset, static_cast<uint16_t>(backlash[i]));
        }
        Put32(position, static_cast<uint32_t>(p));
    }
}

// Applies an executed request to the status block. HandleOne calls it before building the reply,
// so the status in that reply already shows the effect.
void FakeController::RunMotion(const FakeRequest& r)
{
    const int command = r.Command();
    const int sub = r.Sub();
    const bool stopped = (DevGet32(status.data() + 8) & 1u) != 0;
    switch (command)
    {
    case 3:
        if (sub == 1)
        {
            Put32(status.data() + 8, DevGet32(status.data() + 8) | 1u);
            // Stopping leaves one slot fewer than the full count, so 64 gives 63. A count of 0
            // stays 0 rather than wrapping to 65535.
            DevPut16(status.data(), static_cast<uint16_t>(info[8] > 0 ? info[8] - 1 : 0));
        }
        else if (sub == 2)
        {
            Put32(status.data() + 8, DevGet32(status.data() + 8) & ~1u);
        }
        return;
    case 16:
        // The word at 4 is an axis mask: 5 sets the positions of axes 0 and 2 from the words at 8
        // and 16 and leaves the others.
        for (int i = 0; i < 9; ++i)
            if ((r.U32(4) >> i) & 1u)
                Put32(status.data() + 12 + 4 * i, r.U32(8 + 4 * i));
        break;
    case 32:
        // A stopped controller skips the movement but still reaches the code below the switch, so
        // the source index advances.
        if (stopped)
            break;
        if (r.U8(5) == 0)
        {
            // One segment: nine int32 deltas at 20, nine int16 backlash at 56.
            int32_t delta[9];
            int16_t backlash[9];
            for (int i = 0; i < 9; ++i)
            {
                delta[i] = r.I32(20 + 4 * i);
                backlash[i] = r.I16(56 + 2 * i);
            }
            AddSteps(delta, backlash);
        }
        else
        {
            // A batch: form 1 segments of 44 bytes with backlash, form 2 of 24.
            const bool withBacklash = r.U8(5) == 1;
            // A 4-byte start and nine 16-bit deltas come to 22 bytes, within 24. Form 1 has nine
            // more 16-bit values from byte 24 on, which end at 42 of its 44 bytes.
            const int size = withBacklash ? 44 : 24;
            for (int k = 0; k < r.U8(6); ++k)
            {
                const int at = 16 + k * size;
                // Guards against a count that exceeds the 504 payload bytes. In form 1 the
                // eleventh segment ends at 500 and a twelfth is not read; in form 2 twenty fit.
                if (at + size > 504)
                    break;
                int32_t delta[9];
                int16_t backlash[9];
                for (int i = 0; i < 9; ++i)
                {
                    delta[i] = r.I16(at + 4 + 2 * i);
                    backlash[i] = withBacklash ? r.I16(at + 24 + 2 * i) : 0;
                }
                AddSteps(delta, withBacklash ? backlash : nullptr);
            }
        }
        break;
    default:
        break;
    }
    // Commands that take the first payload word as the new source index. Command 26 does so with
    // sub 128 alone, and the remaining commands leave the index as it was.
    static const int kQueued[] = {16, 31, 32, 48, 64, 66, 68, 72, 73, 74, 75, 76, 77, 80, 240};
    bool queued = command == 26 && sub == 128;
    for (int c : kQueued)
        queued = queued || c == command;
    if (queued)
        Put32(status.data() + 4, r.U32(0));
}

std::vector<FakeRequest> FakeController::Requests() const
{
    Guard g(lock);
    return record;
}

// A negative command or sub matches any. Requests that were dropped, invalid, repeated or
// duplicate are left out, so a resent request appears once.
std::vector<FakeRequest> FakeController::Executed(int command, int sub) const
{
    Guard g(lock);
    std::vector<FakeRequest> out;
    for (const FakeRequest& r : record)
        if (r.outcome == FakeRequest::Outcome::Executed && (command < 0 || r.Command() == command) &&
            (sub < 0 || r.Sub() == sub))
            out.push_back(r);
    return out;
}

size_t FakeController::RequestCount() const
{
    Guard g(lock);
    return record.size();
}

void FakeController::ClearRecord()
{
    Guard g(lock);
    record.clear();
}

// Counts requests of any outcome and returns at once if enough are recorded; false means the time
// ran out. Do not call it from a hook: waiting gives up one level of the recursive lock, and
// Handle would still hold the other.
bool FakeController::WaitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::recursive_mutex> l(lock);
    return recorded.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return record.size() >= n; });
}

// The address is in network byte order, so on a little-endian machine the number is 0x0100007F.
int32_t FakeController::LoopbackIp()
{
    return static_cast<int32_t>(htonl(INADDR_LOOPBACK));
}

FakeFault FakeController::NextFault()
{
    if (!script.empty())
    {
        // Copied before pop_front, which destroys the element that front refers to.
        const FakeFault f = script.front();
        script.pop_front();
        return f;
    }
    if (faultProbability > 0 && !faultKinds.empty())
    {
        // Both numbers are drawn even when no fault follows, so each request uses the same amount
        // of the sequence. With probability 0.25 a fault comes when the draw modulo 1000000 is
        // below 250000.
        const uint32_t draw = random();
        const uint32_t pick = random();
        if (draw % 1000000u < static_cast<uint32_t>(faultProbability * 1000000.0))
            return faultKinds[pick % faultKinds.size()];
    }
    return FakeFault::None;
}

std::vector<uint8_t> FakeController::BuildPayload(const uint8_t* request)
{
    const int command = request[1];
    const int sub = DevGet16(request + 4);
    std::vector<uint8_t> payload(504, 0);
    auto infoBlock = [&] {
        for (int i = 0; i < 9; ++i)
            Put32(payload.data() + 4 * i, info[i]);
        // These 20 bytes cover entries 3 to 7 of the information block, so they have to be copied
        // after the loop. Entry 8 at byte 32 is not touched.
        std::memcpy(payload.data() + 12, netInfo.data(), 20);
    };
    // Stored before the lookup of a fixed reply, so CycleTicks stays right even when a test
    // replaces the answer to this command.
    if (command == 2 && sub == 2)
        cycleTicks = DevGet32(request + 8);

    const auto fixed = replies.find({command, sub});
    if (fixed != replies.end())
    {
        std::vector<uint8_t> p = fixed->second;
        p.resize(504, 0);
        return p;
    }
    if ((command == 1 && sub == 0) || (command == 2 && sub == 1))
        infoBlock();
    else if (command == 1 && sub == 255)
    {
        infoBlock();
        // The main version goes out a second time here, in addition to byte 8 of the information
        // block.
        Put32(payload.data() + 64, info[2]);
        Put32(payload.data() + 68, bootVersion);
    }
    else if ((command == 1 && sub == 2) || (command == 2 && sub >= 2 && sub <= 13))
        Put32(payload.data(), cycleTicks);
    else if (command == 1 && sub == 3)
    {
        std::memcpy(payload.data(), extStatus.data(), extStatus.size());
        // Cleared while the payload is built, which is before MakeReply reads it, so the reply
        // that delivers the block already has 0 in byte 5.
        replyByte5 = 0;
    }
    else
        std::memcpy(payload.data(), status.data(), status.size());
    return payload;
}

// Echoes the command, the sub and the sequence number, by which the link can tell whose reply it
// is. An empty payload leaves zeros, and a payload longer than the reply is cut.
std::vector<uint8_t> FakeController::MakeReply(uint8_t code, const uint8_t* request,
                                               const std::vector<uint8_t>& payload) const
{
    std::vector<uint8_t> reply(static_cast<size_t>(replyLength), 0);
    reply[0] = code;
    reply[1] = request[1];
    reply[2] = request[2];
    reply[3] = request[3];
    reply[4] = request[4];
    reply[5] = code == DevReplyAccepted ? replyByte5 : 0;
    reply[6] = request[6];
    for (size_t i = 8; i < reply.size() && i - 8 < payload.size(); ++i)
        reply[i] = payload[i - 8];
    Reseal(reply);
    return reply;
}

std::vector<FakeChunk> FakeController::Handle(const uint8_t* data, size_t length, FakeTransport via)
{
    // Held for the whole exchange, so requests from the UDP, TCP and discovery threads are handled
    // one after another.
    Guard g(lock);
    // The network between the link and the controller.
    const int fate = script.empty() && !silent ? LossyFate() : 0;
    if (fate == 1)
    {
        FakeRequest r;
        r.bytes.assign(data, data + length);
        r.transport = via;
        r.outcome = FakeRequest::Outcome::Dropped;
        record.push_back(std::move(r));
        recorded.notify_all();
        return {};
    }
    if (fate == 3 && length > 2)
    {
        std::vector<uint8_t> copy(data, data + length);
        // Changes a byte without resealing, so the request reaches the header check with its old
        // checksum.
        copy[2] ^= 0x5A;
        return HandleOne(copy.data(), copy.size(), via);
    }
    std::vector<FakeChunk> out = HandleOne(data, length, via);
    // Delivers the same request a second time. If the first pass executed it, its number is now in
    // lastSequence and the second pass does not execute it again.
    if (fate == 2)
        for (FakeChunk& c : HandleOne(data, length, via))
            out.push_back(std::move(c));
    return out;
}

std::vector<FakeChunk> FakeController::HandleOne(const uint8_t* data, size_t length, FakeTransport via)
{
    FakeRequest r;
    r.bytes.assign(data, data + length);
    r.transport = via;

    std::vector<FakeChunk> out;
    // The second half of a reply held back by SplitAcrossResend goes out ahead of anything this
    // request produces, even when this request is invalid or the controller is silent.
    if (!deferred.empty())
    {
        out.push_back({deferred, 0});
        deferred.clear();
    }
    // Moves r into the record, so r must not be used afterwards and this may run once per request.
    // The hook comes first and sees the outcome already set.
    auto finish = [&](FakeRequest::Outcome o) {
        r.outcome = o;
        if (o == FakeRequest::Outcome::Executed && hook)
            hook(r);
        record.push_back(std::move(r));
        recorded.notify_all();
    };

    if (silent)
    {
        finish(FakeRequest::Outcome::Dropped);
        return out;
    }
    // The length is tested first, since a shorter packet might not have bytes 6 and 7. An invalid
    // request does not use up a scripted fault.
    if (length != 512 || data[0] != DevRequestHeader || data[7] != DevChecksum(data, data[6]))
    {
        finish(FakeRequest::Outcome::Invalid);
        return out;
    }
    // Noted before NextFault takes the entry off the script. The filter is asked just for
    // unscripted requests, and a result of None keeps the random fault.
    const bool scripted = !script.empty();
    FakeFault fault = NextFault();
    if (!scripted && faultFilter)
    {
        const FakeFault filtered = faultFilter(r);
        if (filtered != FakeFault::None)
            fault = filtered;
    }
    if (fault == FakeFault::None)
    {
        // The reply's way back through the lossy network.
        static const FakeFault kReplyFates[] = {FakeFault::None, FakeFault::DropReply, FakeFault::DuplicateReply,
                                                FakeFault::CorruptReply};
        // LossyFate returns 0 to 3, and the table must keep that order: pass, drop, duplicate,
        // corrupt.
        fault = kReplyFates[LossyFate()];
    }
    // lastSequence is left alone, so the resend of this request still counts as new and can be
    // executed.
    if (fault == FakeFault::DropRequest)
    {
        finish(FakeRequest::Outcome::Dropped);
        return out;
    }

    std::vector<uint8_t> reply;
    // Tested before the repeat faults, so a resend of an executed request is answered as a
    // duplicate. The fault can still drop or alter that answer below.
    if (data[6] == lastSequence)
    {
        reply = MakeReply(DevReplyDuplicate, data, {});
        finish(FakeRequest::Outcome::Duplicate);
    }
    else if (fault == FakeFault::RepeatCC || fault == FakeFault::RepeatCD)
    {
        reply = MakeReply(fault == FakeFault::RepeatCC ? DevReplyRepeat : DevReplyRepeat2, data, {});
        finish(FakeRequest::Outcome::Repeat);
    }
    else
    {
        // From here on the same sequence number counts as already executed. The repeat branch
        // above does not set it, so a resend after a repeat reply can still run.
        lastSequence = data[6];
        if (runMotion)
            RunMotion(r);
        // The hook sees the request before the reply is built, so that what
        // it changes travels with this reply.
        finish(FakeRequest::Outcome::Executed);
        // Reads from data because r has been moved into the record.
        reply = MakeReply(DevReplyAccepted, data, BuildPayload(data));
    }

    // Takes the place of the normal answer and of the fault's variant. The checksum is off by one
    // in each copy, though the request itself may have been executed.
    if (invalidReplies > 0)
    {
        std::vector<uint8_t> bad = reply;
        bad[7] = static_cast<uint8_t>(bad[7] + 1);
        for (int i = 0; i < invalidReplies; ++i)
            out.push_back({bad, 0});
        return out;
    }
    // Changes a copy, so the correct reply can still be sent after the altered one.
    auto variant = [&](auto change) {
        std::vector<uint8_t> copy = reply;
        change(copy);
        return copy;
    };
    switch (fault)
    {
    // The request has been handled but nothing is sent, so the resend after an execution meets the
    // duplicate branch.
    case FakeFault::DropReply:
        break;
    case FakeFault::DuplicateReply:
        out.push_back({reply, 0});
        out.push_back({reply, 0});
        break;
    case FakeFault::CorruptReply:
        out.push_back({variant([](std::vector<uint8_t>& c) { c[2] ^= 0x5A; }), 0});
        break;
    case FakeFault::WrongSequenceFirst:
        out.push_back({variant([](std::vector<uint8_t>& c) {
                           // Resealed, so the sequence number is the one thing wrong; 255 wraps to
                           // 0.
                           c[6] = static_cast<uint8_t>(c[6] + 1);
                           Reseal(c);
                       }),
                       0});
        out.push_back({reply, 0});
        break;
    case FakeFault::BadChecksumFirst:
        out.push_back({variant([](std::vector<uint8_t>& c) { c[7] = static_cast<uint8_t>(c[7] + 1); }), 0});
        out.push_back({reply, 0});
        break;
    case FakeFault::UnknownCodeFirst:
        out.push_back({variant([](std::vector<uint8_t>& c) {
                           // Resealed for the same reason: the reply has to be refused for its
                           // code and not for its checksum.
                           c[0] = 0x55;
                           Reseal(c);
                       }),
                       0});
        out.push_back({reply, 0});
        break;
    case FakeFault::LongFirst:
        out.push_back({variant([](std::vector<uint8_t>& c) {
                           c.push_back(0);
                           // Marks the first payload bytes as EF BE, so a link that took the
                           // overlong packet would show values unlike those of the real reply.
                           c[8] = c[9] = 0xEF;
                           c[9] = 0xBE;
                       }),
                       0});
        out.push_back({reply, 0});
        break;
    case FakeFault::ShortFirst:
        out.push_back({variant([](std::vector<uint8_t>& c) { c.pop_back(); }), 0});
        out.push_back({reply, 0});
        break;
    case FakeFault::Split:
    {
        const size_t half = reply.size() / 2;
        out.push_back({std::vector<uint8_t>(reply.begin(), reply.begin() + static_cast<long>(half)), 0});
        // The second half follows after splitDelayMs: a 512-byte reply goes out as 256 bytes, a
        // pause and 256 more.
        out.push_back({std::vector<uint8_t>(reply.begin() + static_cast<long>(half), reply.end()), splitDelayMs});
        break;
    }
    case FakeFault::SplitAcrossResend:
    {
        const size_t half = reply.size() / 2;
        out.push_back({std::vector<uint8_t>(reply.begin(), reply.begin() + static_cast<long>(half)), 0});
        // Kept until the next request arrives, so the link first has to run into its timeout and
        // resend before the rest comes.
        deferred.assign(reply.begin() + static_cast<long>(half), reply.end());
        break;
    }
    default:
        out.push_back({reply, 0});
        break;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Network servers.

int FakeController::StartUdp()
{
    if (udpSocket >= 0)
        return 0;
    int port = 0;
    udpSocket = BindLoopback(SOCK_DGRAM, &port);
    if (udpSocket < 0)
        return 0;
    udpThread = std::thread([this] { UdpLoop(); });
    return port;
}

int FakeController::StartTcp()
{
    if (tcpListen >= 0)
        return 0;
    int port = 0;
    tcpListen = BindLoopback(SOCK_STREAM, &port);
    if (tcpListen < 0)
        return 0;
    if (listen(tcpListen, 4) != 0)
    {
        close(tcpListen);
        tcpListen = -1;
        return 0;
    }
    tcpThread = std::thread([this] { TcpLoop(); });
    return port;
}

// One byte is enough for both server threads: neither reads it, so the pipe stays readable until
// StopServers empties it.
void FakeController::Wake()
{
    if (wakePipe[1] >= 0)
    {
        const char c = 1;
        (void)!write(wakePipe[1], &c, 1);
    }
}

void FakeController::StopServers()
{
    if (!udpThread.joinable() && !tcpThread.joinable())
        return;
    // The order matters: wake, join both threads, empty the pipe, then close the sockets that the
    // loops were polling. Setting them to -1 lets the servers be started again.
    Wake();
    if (udpThread.joinable())
        udpThread.join();
    if (tcpThread.joinable())
        tcpThread.join();
    // Empty the wake pipe for a later start.
    char c;
    // Polled without waiting before each read, because read would block on the empty pipe.
    pollfd p{wakePipe[0], POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && read(wakePipe[0], &c, 1) == 1)
    {
    }
    if (udpSocket >= 0)
        close(udpSocket);
    if (tcpListen >= 0)
        close(tcpListen);
    udpSocket = tcpListen = -1;
}

void FakeController::UdpLoop()
{
    // Larger than a request, so a packet of up to 2048 bytes arrives with its true length and is
    // recorded as invalid when that is not 512.
    std::vector<uint8_t> buffer(2048);
    for (;;)
    {
        pollfd p[2] = {{udpSocket, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents != 0)
            return;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(udpSocket, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                   &fromLength);
        if (n < 0)
            continue;
        for (const FakeChunk& c : Handle(buffer.data(), static_cast<size_t>(n), FakeTransport::Udp))
        {
            Pause(c.delayMs);
            sendto(udpSocket, c.bytes.data(), c.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }
}

void FakeController::TcpLoop()
{
    // One client at a time, owned by this thread, which closes it when the loop ends.
    int client = -1;
    std::vector<uint8_t> stream;
    for (;;)
    {
        pollfd p[3] = {{tcpListen, POLLIN, 0}, {wakePipe[0], POLLIN, 0}, {client, POLLIN, 0}};
        if (poll(p, client >= 0 ? 3 : 2, -1) < 0)
            continue;
        if (p[1].revents != 0)
            break;
        if (p[0].revents & POLLIN)
        {
            const int c = accept4(tcpListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
            {
                // A new connection replaces the old one.
                if (client >= 0)
                    close(client);
                const int on = 1;
                // Switches off the collecting of small writes, so the halves of a split reply
                // leave separately.
                setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                client = c;
                stream.clear();
            }
            // Polls again, because the result for the third entry may belong to the client just
            // closed.
            continue;
        }
        if (client < 0 || p[2].revents == 0)
            continue;
        uint8_t buffer[1024];
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
        {
            close(client);
            client = -1;
            stream.clear();
            continue;
        }
        stream.insert(stream.end(), buffer, buffer + n);
        // TCP does not keep request boundaries, so bytes are gathered and cut into blocks of 512:
        // after 700 bytes one request is handled and 188 wait for the rest.
        while (stream.size() >= 512)
        {
            std::vector<uint8_t> request(stream.begin(), stream.begin() + 512);
            stream.erase(stream.begin(), stream.begin() + 512);
            for (const FakeChunk& c : Handle(request.data(), request.size(), FakeTransport::Tcp))
            {
                Pause(c.delayMs);
                // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and
                // end the test program.
                send(client, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
            }
        }
    }
    if (client >= 0)
        close(client);
}

// ---------------------------------------------------------------------------
// Discovery responder.

FakeDiscoveryResponder::FakeDiscoveryResponder()
{
    if (pipe2(wakePipe, O_CLOEXEC) != 0)
        wakePipe[0] = wakePipe[1] = -1;
}

FakeDiscoveryResponder::~FakeDiscoveryResponder()
{
    Stop();
    for (int fd : wakePipe)
        if (fd >= 0)
            close(fd);
}

// The pointer is kept but not owned, so the controller has to outlive the responder's thread.
void FakeDiscoveryResponder::AddController(FakeController* controller)
{
    std::lock_guard<std::mutex> g(lock);
    controllers.push_back(controller);
}

void FakeDiscoveryResponder::SetExtra(Extra e) { SetLocked(lock, extra, std::move(e)); }

void FakeDiscoveryResponder::SetSilent(bool s) { SetLocked(lock, silent, s); }

// Requests after the first n are still recorded and reported to waiters, but get no answer.
void FakeDiscoveryResponder::SetAnswerLimit(size_t n) { SetLocked(lock, answerLimit, n); }

int FakeDiscoveryResponder::Start()
{
    if (socketFd >= 0)
        return 0;
    int port = 0;
    socketFd = BindLoopback(SOCK_DGRAM, &port);
    if (socketFd < 0)
        return 0;
    thread = std::thread([this] { Loop(); });
    return port;
}

void FakeDiscoveryResponder::Stop()
{
    // The byte is read back after the join, since a leftover one would end the loop at once on the
    // next start.
    if (thread.joinable())
    {
        const char c = 1;
        (void)!write(wakePipe[1], &c, 1);
        thread.join();
        char d;
        pollfd p{wakePipe[0], POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && read(wakePipe[0], &d, 1) == 1)
        {
        }
    }
    if (socketFd >= 0)
        close(socketFd);
    socketFd = -1;
}

size_t FakeDiscoveryResponder::Requests() const
{
    std::lock_guard<std::mutex> g(lock);
    return received.size();
}

std::vector<uint8_t> FakeDiscoveryResponder::LastRequest() const
{
    std::lock_guard<std::mutex> g(lock);
    return received.empty() ? std::vector<uint8_t>() : received.back();
}

std::vector<std::vector<uint8_t>> FakeDiscoveryResponder::AllRequests() const
{
    std::lock_guard<std::mutex> g(lock);
    return received;
}

bool FakeDiscoveryResponder::WaitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return received.size() >= n; });
}

void FakeDiscoveryResponder::Loop()
{
    std::vector<uint8_t> buffer(2048);
    for (;;)
    {
        pollfd p[2] = {{socketFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents != 0)
            return;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(socketFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0)
            continue;
        const std::vector<uint8_t> request(buffer.begin(), buffer.begin() + n);
        std::vector<FakeController*> answering;
        Extra makeExtra;
        bool quiet;
        {
            // Everything needed is copied under the lock, which is then released. This mutex is
            // not recursive, so an extra that calls back into the responder would otherwise
            // deadlock.
            std::lock_guard<std::mutex> g(lock);
            received.push_back(request);
            answering = controllers;
            makeExtra = extra;
            // The request is already in the list here, so with a limit of 2 the third one makes
            // the size 3 and stays unanswered.
            quiet = silent || received.size() > answerLimit;
        }
        // Comes before the quiet check, so WaitForRequests also sees requests that are not
        // answered.
        changed.notify_all();
        if (quiet)
            continue;
        std::vector<std::vector<uint8_t>> out;
        for (FakeController* c : answering)
        {
            // Discovery starts its sequence again at every start; each
            // request counts as new.
            c->ForgetSequence();
            // Takes just the bytes of each chunk; its delay is not applied here.
            for (FakeChunk& chunk : c->Handle(request.data(), request.size(), FakeTransport::Udp))
                out.push_back(std::move(chunk.bytes));
        }
        if (makeExtra)
            for (auto& d : makeExtra(request))
                out.push_back(std::move(d));
        // Answers go out in one pass to the sender of the request, the controllers in the order
        // they were added and the extra packets last.
        for (const auto& d : out)
            sendto(socketFd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}
