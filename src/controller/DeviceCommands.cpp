// The controller commands, the configuration blocks and the boot-loader opener.

#include "controller/DeviceCommands.h"

#include "controller/DeviceLinkUsb.h"
#include "controller/UsbApi.h"
#include "settings/SettingsStruct.h"

#include <cmath>
#include <cstring>

namespace
{

// Request and reply share this offset: commands write their fields from request byte 8, and the
// Transfer helpers copy reply blocks from reply byte 8.
constexpr int kPayload = 8;

uint8_t* Payload(DeviceLink* link)
{
    return link->request + kPayload;
}

// round() half away from zero into an int32; false when the value is NaN,
// infinite or outside the field.
bool RoundToInt32(double v, int32_t* out)
{
    // This must come first: a NaN compares false with both limits below, so it would pass them and
    // reach a cast with no defined result. On failure *out keeps the caller's value.
    if (!std::isfinite(v))
        return false;
    const double r = std::round(v);
    // The rounded value is tested, not v: 2147483647.4 rounds to 2147483647 and passes, while
    // 2147483647.5 rounds to 2147483648 and is refused.
    if (r < -2147483648.0 || r > 2147483647.0)
        return false;
    *out = static_cast<int32_t>(r);
    return true;
}

// Negative values travel as two's complement, so -1 goes out as four 0xFF bytes.
void PutInt(uint8_t* p, int32_t v)
{
    DevPut32(p, static_cast<uint32_t>(v));
}

// Sends the bit pattern of the float, not a converted number; 1.0f goes out as 0x3F800000.
void PutFloat(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    DevPut32(p, bits);
}

// Bit i set when flags[i] is not 0.
uint32_t Mask(const int* flags, int n)
{
    // Flags {1, 0, 5} give binary 101, as the size of a non-zero value does not matter. n must not
    // exceed 32, the width of the shifted value.
    uint32_t m = 0;
    for (int i = 0; i < n; ++i)
        if (flags[i] != 0)
            m |= 1u << i;
    return m;
}

// Keeps the low eight bits without a range check: -1 becomes 255 and 256 becomes 0.
uint8_t Byte(int v)
{
    return static_cast<uint8_t>(v);
}

// Transfer, then the status block and, when announced, the extended status.
int TransferStatus(DeviceLink* link)
{
    int r = DevTransfer(link);
    if (r != DevOk)
        return r;
    // Copied before the extended status is asked for, because that second exchange puts its own
    // reply into link->reply. After a failed transfer link->status keeps the previous block.
    std::memcpy(link->status, link->reply + kPayload, DevStatusSize);
    // A non-zero reply byte 5 announces an extended status. The result of fetching it replaces r,
    // so a command can return an error here although its own transfer succeeded and its status was
    // stored.
    if (link->reply[5] != 0)
        r = DevExtStatus(link);
    return r;
}

// The echo kept here is what DevIsConfigured judges and DevBegin sends back, so each successful
// configuration exchange renews both. A failed one leaves the old echo in place.
int TransferConfig(DeviceLink* link)
{
    const int r = DevTransfer(link);
    if (r == DevOk)
        std::memcpy(link->configEcho, link->reply + kPayload, DevConfigEchoSize);
    return r;
}

// Used where the controller answers with its info block; DevKeepInfo runs only after a good
// transfer, so a failure does not disturb what the link already holds.
int TransferInfo(DeviceLink* link)
{
    const int r = DevTransfer(link);
    if (r == DevOk)
        DevKeepInfo(link);
    return r;
}

// A command without payload and a status reply.
int SimpleStatus(DeviceLink* link, int command, int sub)
{
    const int r = DevPacketBegin(link, command, 0, sub);
    if (r != DevOk)
        return r;
    return TransferStatus(link);
}

// All configuration blocks share command 2 and differ only in the sub-command. The reply is the
// configuration echo, except for sub-command 1 in DevSetNetParams, which is answered with the info
// block.
int BeginConfig(DeviceLink* link, int sub)
{
    return DevPacketBegin(link, 2, 0, sub);
}

// A configuration block of one 16-bit mask, bit i set when flags[i] is not 0.
int ConfigMask16(DeviceLink* link, int sub, const int* flags, int n)
{
    const int r = BeginConfig(link, sub);
    if (r != DevOk)
        return r;
    // The cast keeps bits 0 to 15, so n must not exceed 16. The callers pass 8, 9 and 11.
    DevPut16(Payload(link), static_cast<uint16_t>(Mask(flags, n)));
    return TransferConfig(link);
}

// A command with a status reply: no link ends it first, then arguments that
// are not valid are refused; otherwise fill writes the payload of the begun
// packet and the packet goes out.
template <typename Fill>
int StatusCommand(DeviceLink* link, bool valid, int command, int sub, Fill fill)
{
    if (link == nullptr)
        return DevErrNoPacket;
    // The caller works out valid before this function can test the link, so that expression has to
    // cope with a null link itself, as DevIsConfigured does.
    if (!valid)
        return DevErrRefused;
    const int r = DevPacketBegin(link, command, 0, sub);
    if (r != DevOk)
        return r;
    // fill runs only after every check has passed, which is why the callers' lambdas use their
    // pointers without testing them again.
    fill(Payload(link));
    return TransferStatus(link);
}

// The byte count of the I/O commands lies within 0..DevDataMax.
bool DataCountOk(int32_t n)
{
    // The lower bound matters as much as the upper one: a negative n turned into size_t for memcpy
    // would become a huge length.
    return n >= 0 && n <= DevDataMax;
}

// The input requests (75 and 77): 0 a; 8 b; 16 c; 20 n.
int InputRequest(DeviceLink* link, int command, int32_t a, int32_t b, int32_t c, int32_t n)
{
    return StatusCommand(link, DataCountOk(n), command, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 8, b);
        PutInt(p + 16, c);
        PutInt(p + 20, n);
    });
}

} // namespace

// Judges the first number of the last configuration echo, the cycle length in ticks, without any
// exchange. Zero ticks, more than DevCycleTicksMax or a null link count as not configured;
// DevBegin, DevMove and DevCommand refuse to send in that state.
bool DevIsConfigured(const DeviceLink* link)
{
    if (link == nullptr)
        return false;
    const uint32_t ticks = DevGet32(link->configEcho);
    return ticks >= 1 && ticks <= DevCycleTicksMax;
}

// Command 1 is the read request, and its sub-command picks the reply: 0 info, 1 status, 2
// configuration echo, 3 extended status. Each reply needs its matching Transfer helper or copy.
int DevInfo(DeviceLink* link)
{
    const int r = DevPacketBegin(link, 1, 0, 0);
    return r != DevOk ? r : TransferInfo(link);
}

int DevStatus(DeviceLink* link)
{
    return SimpleStatus(link, 1, 1);
}

// Refreshes the echo without sending any settings, so a controller that reports a valid cycle
// length counts as configured afterwards.
int DevConfigRead(DeviceLink* link)
{
    const int r = DevPacketBegin(link, 1, 0, 2);
    return r != DevOk ? r : TransferConfig(link);
}

// Uses DevTransfer directly instead of TransferStatus, since this reply is not a normal status
// block and must not overwrite link->status or start another extended request.
int DevExtStatus(DeviceLink* link)
{
    int r = DevPacketBegin(link, 1, 0, 3);
    if (r != DevOk)
        return r;
    r = DevTransfer(link);
    if (r == DevOk)
    {
        std::memcpy(link->extStatus, link->reply + kPayload, DevStatusSize);
        // Set only after the copy, so the flag stands for a complete block. A block still waiting
        // to be decoded is overwritten by the next one.
        link->extStatusPending = 1;
    }
    return r;
}

int DevSetNetParams(DeviceLink* link, int32_t ip, int32_t mask, int32_t port, uint64_t mac, uint8_t dhcp)
{
    const int r = DevPacketBegin(link, 2, 0, 1);
    if (r != DevOk)
        return r;
    uint8_t* p = Payload(link);
    p[0] = dhcp;
    // The lowest byte goes first: 0x112233445566 puts 0x66 in p[1] and 0x11 in p[6]. The top 16
    // bits of mac are not sent.
    for (int i = 0; i < 6; ++i)
        p[1 + i] = static_cast<uint8_t>(mac >> (8 * i));
    PutInt(p + 8, ip);
    PutInt(p + 12, mask);
    PutInt(p + 16, port);
    return TransferInfo(link);
}

int DevConfigMotors(DeviceLink* link)
{
    if (link == nullptr)
        return DevErrNoPacket;
    const SettingsStruct& s = gSettings;
    // The cycle length travels as ticks of 204 MHz in 32 bits; more than
    // 0.5 s, a negative or a NaN cycle time is refused.
    if (!(s.cycleTime >= 0.0 && s.cycleTime <= 0.5))
        return DevErrRefused;
    // The width in ticks has to fit the 16-bit field: 321 gives 65484 and passes, 322 gives 65688
    // and is refused.
    const long width = static_cast<long>(s.motorStepWidth) * 204;
    if (width < 0 || width > 65535)
        return DevErrRefused;
    const int r = BeginConfig(link, 2);
    if (r != DevOk)
        return r;
    uint8_t* p = Payload(link);
    // The fraction of a tick is cut off; the upper limit of 0.5 s gives 102000000 ticks. A cycle
    // time of 0 passes the check above and sends 0 ticks, a value that DevIsConfigured does not
    // accept in an echo.
    DevPut32(p + 0, static_cast<uint32_t>(s.cycleTime * 204000000.0));
    DevPut16(p + 4, static_cast<uint16_t>(width));
    // The block is packed: the 32-bit masks follow the 16-bit width directly at offsets 6 and 10,
    // where a plain struct would insert padding.
    DevPut32(p + 6, Mask(s.motorOutputReverse, 9));
    DevPut32(p + 10, Mask(s.motorOutputInvert, 9));
    for (int i = 0; i < 9; ++i)
        p[14 + i] = Byte(s.motorOutputOrder[i]);
    return TransferConfig(link);
}

// This mask fills a 32-bit field although it has only eight flags, so ConfigMask16 does not fit
// here.
int DevConfigOutputInvert(DeviceLink* link)
{
    const int r = BeginConfig(link, 3);
    if (r != DevOk)
        return r;
    DevPut32(Payload(link), Mask(gSettings.ioOutputInvert, 8));
    return TransferConfig(link);
}

int DevConfigInputInvert(DeviceLink* link)
{
    return ConfigMask16(link, 4, gSettings.ioInputInvert, 8);
}

int DevConfigLimitInvert(DeviceLink* link)
{
    return ConfigMask16(link, 5, gSettings.ioLimitInvert, 9);
}

// Eleven flags occupy bits 0 to 10, so all of them set gives 0x7FF.
int DevConfigJogInvert(DeviceLink* link)
{
    return ConfigMask16(link, 6, gSettings.ioJogInvert, 11);
}

int DevConfigIo(DeviceLink* link)
{
    const int r = BeginConfig(link, 7);
    if (r != DevOk)
        return r;
    const SettingsStruct& s = gSettings;
    uint8_t* p = Payload(link);
    p[0] = Byte(s.ioEStopEnabled);
    p[1] = Byte(s.ioEStopInvert);
    p[2] = Byte(s.ioErrorEnabled);
    p[3] = Byte(s.ioErrorInvert);
    p[4] = Byte(s.ioMPGEnabled);
    p[5] = Byte(s.ioMPGReverse);
    DevPut16(p + 6, static_cast<uint16_t>(s.ioMPGPPR));
    // The fields jump from offset 8 to 93. Bytes 8 to 92, 96 and 102 are not written here, so the
    // offsets must not be closed up.
    p[93] = Byte(s.ioSpindleReverse);
    DevPut16(p + 94, static_cast<uint16_t>(s.ioSpindlePPR));
    p[97] = Byte(s.ioSpindleIdxInvert);
    DevPut16(p + 98, static_cast<uint16_t>(s.ioSpindleIdxPPR));
    DevPut16(p + 100, static_cast<uint16_t>(s.ioSpindleIdxDebounce));
    p[103] = Byte(s.ioEncReverse);
    DevPut16(p + 104, static_cast<uint16_t>(s.ioEncPPR));
    p[106] = Byte(s.motorEnable);
    p[107] = Byte(s.motorEnableInvert);
    p[108] = Byte(s.motorEnableEStop);
    p[109] = Byte(s.motorEnableDynamic);
    return TransferConfig(link);
}

// Writes no payload, but the reply is still a configuration echo and is stored like that of the
// other blocks.
int DevConfigCommit(DeviceLink* link)
{
    const int r = BeginConfig(link, 8);
    return r != DevOk ? r : TransferConfig(link);
}

int DevConfigExt(DeviceLink* link)
{
    const int r = BeginConfig(link, 9);
    if (r != DevOk)
        return r;
    const SettingsStruct& s = gSettings;
    uint8_t* p = Payload(link);
    p[0] = Byte(s.ioExtSEL1Invert);
    p[1] = Byte(s.ioExtSEL2Invert);
    PutInt(p + 4, s.ioExtFreq);
    PutInt(p + 8, s.ioTXBaudRate);
    PutInt(p + 12, s.ioI2CFreq);
    return TransferConfig(link);
}

int DevConfigRefPins(DeviceLink* link)
{
    const int r = BeginConfig(link, 10);
    if (r != DevOk)
        return r;
    const SettingsStruct& s = gSettings;
    uint8_t* p = Payload(link);
    // Negative and positive limit pins alternate: axis 3 takes bytes 6 and 7. The ninth axis
    // continues the pattern at 16 and 17 below, followed by the two sensor pins.
    for (int i = 0; i < 8; ++i)
    {
        p[2 * i] = Byte(s.refLimitNegPin[i]);
        p[2 * i + 1] = Byte(s.refLimitPosPin[i]);
    }
    p[16] = Byte(s.refLimitNegPin[8]);
    p[17] = Byte(s.refLimitPosPin[8]);
    p[18] = Byte(s.refSensorPin[0]);
    p[19] = Byte(s.refSensorPin[1]);
    return TransferConfig(link);
}

int DevConfigSpindlePins(DeviceLink* link)
{
    const int r = BeginConfig(link, 11);
    if (r != DevOk)
        return r;
    const SettingsStruct& s = gSettings;
    uint8_t* p = Payload(link);
    p[0] = Byte(s.ioOutputSpindlePin);
    p[1] = Byte(s.ioOutputSpindleDirPin);
    p[2] = Byte(s.ioOutputSpindleSpeedPin);
    p[3] = Byte(s.ioOutputFloodPin);
    p[4] = Byte(s.ioOutputMistPin);
    return TransferConfig(link);
}

int DevConfigThc(DeviceLink* link)
{
    if (link == nullptr)
        return DevErrNoPacket;
    const SettingsStruct& s = gSettings;
    // The axis indexes the nine entries of motorStepsPerUnit, so anything above 8 is refused. A
    // negative axis is allowed: it skips the lookup and sends both range limits as 0.
    if (s.thcAxis > 8)
        return DevErrRefused;
    int32_t rangeMin = 0;
    int32_t rangeMax = 0;
    if (s.thcAxis >= 0)
    {
        const double spu = s.motorStepsPerUnit[s.thcAxis];
        // The limits are converted from axis units to steps: 5 units at 200 steps per unit give
        // 1000. This happens before BeginConfig, so a refused value leaves no half-built packet.
        if (!RoundToInt32(s.thcRangeMin * spu, &rangeMin) || !RoundToInt32(s.thcRangeMax * spu, &rangeMax))
            return DevErrRefused;
    }
    const int r = BeginConfig(link, 12);
    if (r != DevOk)
        return r;
    uint8_t* p = Payload(link);
    p[0] = Byte(s.thcPin[0]);
    p[1] = Byte(s.thcPin[1]);
    p[2] = Byte(s.thcPin[2]);
    // Sent as a signed byte, so axis -1 travels as 0xFF.
    p[3] = static_cast<uint8_t>(static_cast<int8_t>(s.thcAxis));
    PutInt(p + 4, rangeMin);
    PutInt(p + 8, rangeMax);
    // The speed field is one byte: larger speeds go as the largest it holds.
    p[12] = static_cast<uint8_t>(s.thcSpeed < 0 ? 0 : (s.thcSpeed > 255 ? 255 : s.thcSpeed));
    return TransferConfig(link);
}

int DevConfigDriver(DeviceLink* link)
{
    if (link == nullptr)
        return DevErrNoPacket;
    const SettingsStruct& s = gSettings;
    int32_t current = 0;
    // A current of 2.0 gives about 310.3 and is sent as 310. The comparisons run only if the
    // rounding succeeded, so NaN and infinity are refused as well as results outside the 16-bit
    // field.
    if (!RoundToInt32(s.driverCurrent * 0.5 / 3.3 * 1024.0, &current) || current < 0 || current > 65535)
        return DevErrRefused;
    const int r = BeginConfig(link, 13);
    if (r != DevOk)
        return r;
    uint8_t* p = Payload(link);
    p[0] = Byte(s.driverMicrostepping);
    DevPut16(p + 4, static_cast<uint16_t>(current));
    return TransferConfig(link);
}

// Both directions use command 3 without a payload: sub-command 1 sets the stop and 2 releases it.
int DevSetStop(DeviceLink* link, bool on)
{
    return SimpleStatus(link, 3, on ? 1 : 2);
}

int DevSetPosition(DeviceLink* link, int32_t a, int32_t b, const int32_t steps[9])
{
    return StatusCommand(link, steps != nullptr, 16, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 4, b);
        for (int i = 0; i < 9; ++i)
            PutInt(p + 8 + 4 * i, steps[i]);
    });
}

int DevBegin(DeviceLink* link, int32_t a, const int32_t steps[9], int32_t c)
{
    return StatusCommand(link, DevIsConfigured(link) && steps != nullptr, 26, 128, [&](uint8_t* p) {
        PutInt(p, a);
        // Returns the cycle length from the controller's own echo instead of computing it from
        // gSettings, so a setting edited but not yet sent cannot slip in here.
        DevPut32(p + 4, DevGet32(link->configEcho));
        for (int i = 0; i < 9; ++i)
            PutInt(p + 8 + 4 * i, steps[i]);
        // The nine positions fill bytes 8 to 43, so this field follows them directly.
        PutInt(p + 44, c);
    });
}

// Shares command 26 with DevBegin, told apart by sub-command 129 against 128. It does not ask for
// a configured link, so it can also be sent when DevBegin would be refused.
int DevEnd(DeviceLink* link)
{
    return StatusCommand(link, true, 26, 129, [](uint8_t* p) { PutInt(p, -1); });
}

int DevProbe(DeviceLink* link, int32_t a, int32_t b)
{
    return StatusCommand(link, true, 31, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 4, b);
    });
}

int DevMove(DeviceLink* link, int32_t index, const int32_t deltas[9], uint32_t period, float speed,
            float acceleration, int32_t maxSteps, const int16_t backlash[9], uint8_t flags)
{
    // Only deltas is required; a null backlash is accepted and sent as nine zeros.
    return StatusCommand(link, DevIsConfigured(link) && deltas != nullptr, 32, 0, [&](uint8_t* p) {
        PutInt(p, index);
        p[4] = flags;
        PutFloat(p + 8, speed);
        PutFloat(p + 12, acceleration);
        DevPut32(p + 16, period);
        for (int i = 0; i < 9; ++i)
        {
            PutInt(p + 20 + 4 * i, deltas[i]);
            // The deltas fill bytes 20 to 55 and the backlash values bytes 56 to 73. Bytes 74 and
            // 75 stay unwritten so that maxSteps starts at 76.
            DevPut16(p + 56 + 2 * i, static_cast<uint16_t>(backlash != nullptr ? backlash[i] : 0));
        }
        PutInt(p + 76, maxSteps);
    });
}

int DevCommand(DeviceLink* link, int command, int argument, int subCommand, const uint8_t* data, int length)
{
    if (link == nullptr)
        return DevErrNoPacket;
    // A null data pointer is accepted only with length 0. The upper bound keeps the copy below
    // within the payload area.
    if (!DevIsConfigured(link) || length < 0 || length > DevPayloadSize || (length > 0 && data == nullptr))
        return DevErrRefused;
    const int r = DevPacketBegin(link, command, argument, subCommand);
    if (r != DevOk)
        return r;
    // memcpy must not be given a null pointer even for zero bytes, so an empty payload skips it.
    if (length > 0)
        std::memcpy(Payload(link), data, static_cast<size_t>(length));
    return TransferStatus(link);
}

int DevDelay(DeviceLink* link, int32_t a, double seconds)
{
    // Written as a negated comparison so that NaN also ends here. This test comes before the link
    // test, so such a call returns DevOk even without a link.
    if (!(seconds > 0.0))
        return DevOk; // nothing to wait for: nothing is sent
    // Waits above 2000000 s are held at 2000000000 ms, which fits an int32. Up to that limit the
    // rounding cannot fail, so its result needs no check: 1.5 s gives 1500, and 0.0004 s rounds to
    // 0 and is still sent.
    int32_t ms = 2000000000;
    if (seconds <= 2000000.0)
        RoundToInt32(seconds * 1000.0, &ms);
    return StatusCommand(link, true, 48, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 4, ms);
    });
}

// Commands 64 and 65 are shared with DevOutputPWM; sub-command 0 here and 1 there tell the two
// payload layouts apart.
int DevOutput(DeviceLink* link, int command, int32_t a, int32_t b, int32_t c)
{
    return StatusCommand(link, command == 64 || command == 65, command, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 4, b);
        PutInt(p + 8, c);
    });
}

int DevOutputPWM(DeviceLink* link, int command, int32_t a, int32_t b, double frequency, double duty)
{
    int32_t f = 0;
    int32_t d = 0;
    // The frequency travels in tenths and the duty in thousandths: 1000.5 becomes 10005 and 0.25
    // becomes 250. Values that are not finite or do not fit an int32 make the command refused.
    const bool valid = (command == 64 || command == 65) && RoundToInt32(frequency * 10.0, &f) &&
                       RoundToInt32(duty * 1000.0, &d);
    return StatusCommand(link, valid, command, 1, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 4, b);
        PutInt(p + 8, f);
        PutInt(p + 12, d);
    });
}

int DevSpindle(DeviceLink* link, int command, int32_t a, uint8_t on, float speed, float fraction, double outA,
               double outB)
{
    int32_t va = 0;
    int32_t vb = 0;
    // outA and outB are scaled like the frequency and duty of DevOutputPWM, by 10 and by 1000,
    // while speed and fraction go out as floats.
    const bool valid = (command == 66 || command == 67) && RoundToInt32(outA * 10.0, &va) &&
                       RoundToInt32(outB * 1000.0, &vb);
    return StatusCommand(link, valid, command, 0, [&](uint8_t* p) {
        PutInt(p, a);
        p[8] = on;
        PutFloat(p + 12, speed);
        PutFloat(p + 16, fraction);
        PutInt(p + 20, va);
        PutInt(p + 24, vb);
    });
}

int DevSpindleCmd(DeviceLink* link, int command, int32_t a, int sub)
{
    // The sub-command is limited to what one byte can hold.
    const bool valid = (command == 68 || command == 69) && sub >= 0 && sub <= 255;
    return StatusCommand(link, valid, command, sub, [&](uint8_t* p) { PutInt(p, a); });
}

int DevExtOut(DeviceLink* link, int32_t a, int32_t b, int32_t single, const uint8_t* bytes, int32_t n)
{
    // bytes must not be null even when n is 0, because the single form does not look at n before
    // this check.
    return StatusCommand(link, DataCountOk(n) && bytes != nullptr, 72, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 4, b);
        PutInt(p + 8, single);
        PutInt(p + 12, n);
        // The single form sends one byte reduced to 0 or 1, taken from bytes[0], or 0 when n is 0.
        // The count field still carries n as given.
        if (single != 0)
            p[24] = (n > 0 && bytes[0] != 0) ? 1 : 0;
        else if (n > 0)
            std::memcpy(p + 24, bytes, static_cast<size_t>(n));
    });
}

int DevTXOut(DeviceLink* link, int32_t a, const uint8_t* bytes, int32_t n)
{
    return StatusCommand(link, DataCountOk(n) && bytes != nullptr, 73, 0, [&](uint8_t* p) {
        PutInt(p, a);
        // The count stays at 12 and the data at 24, as in DevExtOut and DevI2C; bytes 4 to 11 and
        // 16 to 23 are not written.
        PutInt(p + 12, n);
        if (n > 0)
            std::memcpy(p + 24, bytes, static_cast<size_t>(n));
    });
}

int DevI2C(DeviceLink* link, int32_t a, int32_t b, const uint8_t* bytes, int32_t n, int32_t c, int32_t d)
{
    return StatusCommand(link, DataCountOk(n) && bytes != nullptr, 74, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 8, b);
        PutInt(p + 12, n);
        PutInt(p + 16, c);
        PutInt(p + 20, d);
        if (n > 0)
            std::memcpy(p + 24, bytes, static_cast<size_t>(n));
    });
}

int DevInput(DeviceLink* link, int32_t a, int32_t b, int32_t c, int32_t n)
{
    return InputRequest(link, 75, a, b, c, n);
}

// Has one more field than the requests built by InputRequest, which shifts the middle ones: offset
// 4 is used here and c sits at 8 instead of 16. The count is at 20 in both.
int DevExtIn(DeviceLink* link, int32_t a, int32_t b, int32_t c, int32_t d, int32_t n)
{
    return StatusCommand(link, DataCountOk(n), 76, 0, [&](uint8_t* p) {
        PutInt(p, a);
        PutInt(p + 4, b);
        PutInt(p + 8, c);
        PutInt(p + 16, d);
        PutInt(p + 20, n);
    });
}

int DevAux(DeviceLink* link, int32_t a, int32_t b, int32_t c, int32_t n)
{
    return InputRequest(link, 77, a, b, c, n);
}

int DevTHC(DeviceLink* link, int32_t a, uint8_t b)
{
    return StatusCommand(link, true, 80, 0, [&](uint8_t* p) {
        PutInt(p, a);
        p[4] = b;
    });
}

// The reply is not copied anywhere, so link->status still holds the block from before the restart.
int DevRestart(DeviceLink* link)
{
    const int r = DevPacketBegin(link, 239, 0, 0);
    return r != DevOk ? r : DevTransfer(link);
}

int DevMarker(DeviceLink* link, int32_t a)
{
    return StatusCommand(link, true, 240, 0, [&](uint8_t* p) { PutInt(p, a); });
}

// ---------------------------------------------------------------------------
// The boot-loader opener.

namespace
{

// Kind and boot mode from the serial-number text; kind 0 when it names none.
int32_t BootKind(const char* text, uint8_t* bootMode)
{
    static const struct
    {
        const char* prefix;
        int32_t kind;
        uint8_t boot;
    } kinds[] = {
        {"00000003", 4, 0}, {"0003009.", 6, 0}, {"0003004.", 7, 0}, {"000300e.", 8, 0}, {"000300d.", 9, 0},
        {"9003009.", 6, 1}, {"9003004.", 7, 1}, {"900300e.", 8, 1}, {"900300d.", 9, 1}, {"0003000.", 5, 0},
        {"9003000.", 5, 1},
    };
    // Exactly eight characters are compared, and a shorter text cannot match. The prefixes all
    // differ, so the order of the rows does not matter. For kinds 5 to 9 a leading 9 instead of 0
    // selects boot mode 1.
    for (const auto& k : kinds)
        if (std::strncmp(text, k.prefix, 8) == 0)
        {
            *bootMode = k.boot;
            return k.kind;
        }
    *bootMode = 0;
    return 0;
}

// The decimal digits at the start of text; large numbers are held at the
// int32 maximum.
int32_t LeadingNumber(const char* text)
{
    int64_t v = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c)
    {
        v = v * 10 + (*c - '0');
        // Checked after every digit, so the 64-bit value cannot overflow however long the text is.
        // Text without a leading digit gives 0, and "12a" gives 12.
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// Serial number of the old boot loader, coded in its configuration string.
int32_t ConfigStringSerial(const uint8_t* b)
{
    // Byte 0 of a USB string descriptor is its length. The code below reads up to b[9], so at
    // least ten bytes are needed; a shorter string gives serial 0.
    if (b[0] <= 9)
        return 0;
    // The two masks in each line are complements, so every result bit comes from exactly one of
    // the two XOR pairs. The serial therefore lies within 0 to 65535.
    const unsigned low = ((b[4] ^ b[5]) & 0xAC) | ((b[9] ^ b[6]) & 0x53);
    const unsigned high = ((b[3] ^ b[6]) & 0x95) | ((b[8] ^ b[5]) & 0x6A);
    return static_cast<int32_t>(low | (high << 8));
}

// Sends the same request once more when the first answer is reported as a duplicate. The second
// result is final, even if it is a duplicate again.
int TransferTwiceOnDuplicate(DeviceLink* link)
{
    const int r = DevTransfer(link);
    return r == DevDuplicate ? DevTransfer(link) : r;
}

// The identification exchange on a fresh boot-loader link; false refuses it.
bool Identify(DeviceLink* link, int32_t kind)
{
    const auto* t = static_cast<DevUsbTransport*>(link->transport);
    if (kind == 4)
    {
        // Reply length and timeouts are set before the first exchange, since the transfer below
        // already depends on them.
        link->replyLength = 128;
        link->responseTimeout = 100;
        link->requestTimeout = 10;
        if (DevPacketBegin(link, 242, 0, 0) != DevOk || TransferTwiceOnDuplicate(link) != DevOk)
            return false;
        const uint32_t serial = DevGet32(link->reply + kPayload);
        // The device must report the same serial that was derived from its USB strings while it
        // was being searched for.
        if (serial != static_cast<uint32_t>(link->serial) || serial != static_cast<uint32_t>(t->serial))
            return false;
        link->versionMain = static_cast<int32_t>(DevGet32(link->reply + kPayload + 4));
        link->versionBoot = 0;
        return true;
    }
    if (kind >= 5 && kind <= 9)
    {
        if (DevPacketBegin(link, 1, 0, 255) != DevOk || TransferTwiceOnDuplicate(link) != DevOk)
            return false;
        DevKeepInfo(link);
        if (link->info[1] != static_cast<uint32_t>(t->serial))
            return false;
        link->subType = static_cast<int32_t>(link->info[0]);
        // The version arrives twice, in the info block and at payload byte 64, and both must
        // agree. The boot version follows at byte 68.
        const uint32_t version = DevGet32(link->reply + kPayload + 64);
        if (version != link->info[2])
            return false;
        link->versionMain = static_cast<int32_t>(version);
        link->versionBoot = static_cast<int32_t>(DevGet32(link->reply + kPayload + 68));
        // Comes last because its reply replaces the one the versions were read from. Its result is
        // ignored: a failed status request does not refuse the link.
        DevStatus(link);
        return true;
    }
    return true;
}

} // namespace

// Searches the USB devices, opens the matching boot loader and checks its identity before handing
// over the link, which the caller then owns and must close. Returns null on any failure. *kind
// starts at 0 and keeps the kind found even if a later step fails. A non-null portPath must point
// to eight bytes.
DeviceLink* DevOpenBootloader(uint16_t vendorId, uint16_t productId, uint8_t busNumber, const uint8_t portPath[8],
                              int32_t* kind)
{
    if (kind != nullptr)
        *kind = 0;
    uint8_t wantedPath[8] = {};
    if (portPath != nullptr)
        std::memcpy(wantedPath, portPath, sizeof wantedPath);
    // Bus 0 together with an all-zero path means any place. If either is given, both the bus and
    // the whole path must match.
    bool anyPlace = busNumber == 0;
    for (uint8_t b : wantedPath)
        anyPlace = anyPlace && b == 0;

    // The callback answers false for a device that is not the wanted one, and true once it has
    // settled on a device, even if that one could not be taken and *found stays unset.
    DevUsbTransport* transport = DevUsbFind(vendorId, productId, [&](UsbDevice* device,
                                                                   const UsbDeviceDescriptor& descriptor,
                                                                   DevUsbTransport** found) {
        UsbApi& usb = Usb();
        UsbConfigDescriptor config;
        if (usb.GetConfigDescriptor(device, 0, &config) != UsbSuccess)
            return false;
        UsbDeviceHandle* handle = nullptr;
        if (usb.Open(device, &handle) != UsbSuccess || handle == nullptr)
            return false;

        uint8_t configString[256] = {};
        // A standard request for a string descriptor: type 3 in the high byte and the index in the
        // low one, so index 4 asks for 0x0304. The buffer is zeroed, so bytes missing from a short
        // answer read as 0.
        const int got = usb.ControlTransfer(handle, 0x80, 6, static_cast<uint16_t>(0x0300 + config.iConfiguration),
                                            0, configString, 255, 1000);
        char text[DevUsbTextSize];
        uint8_t bootMode = 0;
        // text is filled only if the configuration string could be read, so BootKind must not be
        // called unless readable is true.
        const bool readable = got >= 0 && DevUsbReadText(handle, descriptor.iSerialNumber, text) &&
                              std::strncmp(text, "000000010001", 12) != 0 &&
                              std::strncmp(text, "000000020001", 12) != 0;
        const int32_t kindFound = readable ? BootKind(text, &bootMode) : 0;
        if (kindFound == 0)
        {
            usb.Close(handle);
            return false;
        }

        // Zeroed because the comparison below covers all eight bytes: a device at ports 2, 3 has
        // to compare as 2, 3 and six zeros.
        uint8_t ports[8] = {};
        if (usb.GetPortNumbers(device, ports, 8) < 0)
        {
            usb.Close(handle);
            return true;
        }
        const uint8_t bus = usb.GetBusNumber(device);
        if (!anyPlace && (bus != busNumber || std::memcmp(ports, wantedPath, sizeof ports) != 0))
        {
            usb.Close(handle);
            return false;
        }
        // Stored before the interface is claimed, so the caller learns which kind was present even
        // when null is returned.
        if (kind != nullptr)
            *kind = kindFound;
        if (usb.ClaimInterface(handle, 0) != UsbSuccess)
        {
            usb.Close(handle);
            return true;
        }
        // Kind 4 carries its serial in the configuration string, the others as digits after the
        // prefix. BootKind has matched eight characters by now, so text + 8 is still within the
        // string.
        const int32_t serial = kindFound == 4 ? ConfigStringSerial(configString) : LeadingNumber(text + 8);
        *found = DevUsbTransportNew(handle, descriptor, bus, ports, kindFound, serial, bootMode);
        // A created transport takes over the open handle; without one the handle has to be closed
        // here.
        if (*found == nullptr)
            usb.Close(handle);
        return true;
    });
    if (transport == nullptr)
        return nullptr;

    DeviceLink* link = DevLinkFromUsb(transport);
    if (link == nullptr)
        return nullptr;
    // A link that fails identification is closed here, so the caller does not receive a device
    // whose serial or version did not match.
    if (!Identify(link, transport->kind))
    {
        DevClose(link);
        return nullptr;
    }
    return link;
}
