// Input and output commands: each handler checks its numbers, builds one
// input/output record and sends it in order with the motion. The output
// handlers keep the interpreter's image of the outputs (bit pattern, on flag,
// PWM frequency and duty) once the record has been accepted, so that named
// parameters and a later restore of the modal state see the real outputs.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "interp/Interp.h"
#include "interp/LineExec.h"
#include "settings/SettingsStruct.h"

namespace Interpreter
{

namespace
{
// Outputs are numbered 1 to 8 in the commands but 0 to 7 in the modal arrays and bit pattern,
// hence the "pin - 1" below. The same limit also bounds the input numbers of Cmd_InputWait and
// Cmd_Input.
constexpr int kOutputCount = 8;
constexpr int kLastParam = kNumberedParamCount - 1;   // #5000

// Last step of the handlers here. A nonzero result of MotionCmd_Process goes through PassOn with
// the handler's name, so the caller must return it and must not touch the output image.
int Send(LineExecCls& exec, MotionCmd::Data& rec, const char* name)
{
    const int r = exec.MotionCmd_Process(&rec);
    return r != 0 ? exec.PassOn(r, name) : 0;
}

// Returns the result of LogError, which the handlers return at once, so a refused number never
// leads to a record.
int OutOfRange(InterpCls* owner, const char* name, const char* letter, int low, int high)
{
    return owner->LogError(1, name, true, "Value %s must be beween %d and %d", letter, low, high);
}

int TooLong(InterpCls* owner, const char* name)
{
    return owner->LogError(1, name, true, "Maximum data size is %d", MotionCmd::kDataBytes);
}

// A parameter as a data byte: rounded to the nearest integer (halves away
// from zero) and cut to its low 8 bits. A value that is not a number gives 0.
uint8_t ParamByte(const ProgramStateCls& st, long index)
{
    // Keeps the read inside the table. The TX and I2C handlers do not check their parameter
    // numbers and rely on this: a number outside the table is sent as a 0 byte.
    if (index < 0 || index > kLastParam)
        return 0;
    const double v = st.numbered[index];
    if (!std::isfinite(v))
        return 0;
    // The remainder is taken first so that a huge value still fits the integer cast. 65536 is a
    // multiple of 256, so the low 8 bits do not change: 300.4 gives 300 and then 44, and -1 gives
    // 255.
    const double r = std::round(std::fmod(v, 65536.0));
    return (uint8_t)((int64_t)r & 0xFF);
}

// Length of a value sent least significant byte first (TX and I2C).
int LengthOfValue(uint32_t b)
{
    // The value is unsigned here, so a negative number from the program arrives with its top bits
    // set and takes 4 bytes; 0 still takes one byte.
    if (b > 16777215u)
        return 4;
    if (b > 65535u)
        return 3;
    if (b < 256u)
        return 1;
    return 2;
}

// Sets only what all records share. The handler must then fill the member that belongs to the type
// it asked for.
MotionCmd::Data NewRecord(int type, int line)
{
    MotionCmd::Data rec;
    rec.type = type;
    rec.lineIndex = line;
    return rec;
}
} // namespace

int LineExecCls::Cmd_InputWait(int line, int input)
{
    // Unlike Cmd_Input, 0 is refused here: waiting needs one particular input.
    if (input < 1 || input > kOutputCount)
        return OutOfRange(owner, "Cmd_InputWait", "P", 1, kOutputCount);
    MotionCmd::Data rec = NewRecord(MotionCmd::WaitInput, line);
    rec.waitInput.device = 0;
    rec.waitInput.value = input;
    return Send(*this, rec, "Cmd_InputWait");
}

int LineExecCls::Cmd_Output(int line, int pin, int value)
{
    // Pin 0 is let through on purpose: it addresses all outputs at once, and value is then a bit
    // pattern instead of an on/off state.
    if (pin != 0 && (pin < 1 || pin > kOutputCount))
        return OutOfRange(owner, "Cmd_Output", "P", 1, kOutputCount);
    MotionCmd::Data rec = NewRecord(MotionCmd::Output, line);
    rec.output.number = pin;
    rec.output.value = value;
    rec.output.direct = 0;
    // Sent before the image is touched, so a refused record leaves the modal state as it was.
    const int r = Send(*this, rec, "Cmd_Output");
    if (r != 0)
        return r;

    ModalStateCls& m = owner->state.modal;
    if (pin == 0) {
        m.outputBits = value;
        // Bit i belongs to output i + 1: a value of 5 turns outputs 1 and 3 on and the other six
        // off. Frequency and duty are cleared because plain switching replaces any PWM.
        for (int i = 0; i < kOutputCount; ++i) {
            m.outputOn[i] = ((unsigned)value >> i) & 1u;
            m.outputFreq[i] = 0;
            m.outputDuty[i] = 0;
        }
    } else {
        // Only this output's bit changes: pin 3 gives bit 4, which is set for any nonzero value
        // and cleared for 0.
        const unsigned bit = 1u << (pin - 1);
        m.outputBits = (int)(value != 0 ? ((unsigned)m.outputBits | bit) : ((unsigned)m.outputBits & ~bit));
        m.outputOn[pin - 1] = value != 0;
        m.outputFreq[pin - 1] = 0;
        m.outputDuty[pin - 1] = 0;
    }
    return 0;
}

int LineExecCls::Cmd_OutputPWM(int line, int pin, double frequency, double duty)
{
    if (pin < 1 || pin > kOutputCount)
        return OutOfRange(owner, "Cmd_OutputPWM", "P", 1, kOutputCount);
    MotionCmd::Data rec = NewRecord(MotionCmd::OutputPWM, line);
    rec.outputPWM.number = pin;
    rec.outputPWM.frequency = frequency;
    rec.outputPWM.duty = duty;
    const int r = Send(*this, rec, "Cmd_OutputPWM");
    if (r != 0)
        return r;

    ModalStateCls& m = owner->state.modal;
    // A duty of 0 or less, or one that is not a number, counts as off. The frequency is then
    // stored as 0, while the duty is stored as given.
    const bool on = duty > 0;
    m.outputOn[pin - 1] = on;
    m.outputFreq[pin - 1] = on ? frequency : 0;
    m.outputDuty[pin - 1] = duty;
    return 0;
}

int LineExecCls::Cmd_OutputServo(int line, int pin, double percent)
{
    // Position 0 gives a Lo pulse, 100 a Hi pulse in the 20 ms period of a
    // 50 Hz servo signal; the duty is that pulse as a percentage.
    const double lo = gSettings.ioOutputRCServoLo;
    const double hi = gSettings.ioOutputRCServoHi;
    // Both pulses are in microseconds and the period is 20000. With Lo 1000 and Hi 2000, 50
    // percent gives (200000 - 1000 * 50) / 20000 = 7.5, 0 gives 5 and 100 gives 10.
    const double duty = (hi * 100.0 + (lo - hi) * (100.0 - percent)) / 20000.0;
    // Cmd_OutputPWM checks the pin and updates the output image, so neither is repeated here. On
    // failure both handler names are passed on.
    const int r = Cmd_OutputPWM(line, pin, 50.0, duty);
    return r != 0 ? PassOn(r, "Cmd_OutputServo") : 0;
}

int LineExecCls::Cmd_OutputSPI(int line, int channel, int data, int length)
{
    if (channel < 1 || channel > 2)
        return OutOfRange(owner, "Cmd_OutputSPI", "H", 1, 2);
    // Only the upper bound is checked, because a negative length is valid and asks for a size
    // chosen from the value.
    if (length > MotionCmd::kDataBytes)
        return TooLong(owner, "Cmd_OutputSPI");
    const uint32_t c = (uint32_t)data;
    int n = length;
    // Sizes are 1, 2 or 4 bytes, never 3 as in LengthOfValue: 200 takes 1, 1000 takes 2, 70000 and
    // any negative value take 4.
    if (n < 0)
        n = c > 65535u ? 4 : c < 256u ? 1 : 2;

    MotionCmd::Data rec = NewRecord(MotionCmd::ExtOut, line);
    rec.extOut.device = channel;
    rec.extOut.length = n;
    // Most significant byte first, right-aligned in the block.
    const int bytes = n < 4 ? n : 4;
    // Data 0x1234 with length 4 puts 0x34 in byte 3 and 0x12 in byte 2. With length 1 only 0x34 is
    // sent. The loop stops at 4 bytes because a 32-bit value must not be shifted by 32 or more.
    for (int i = 0; i < bytes; ++i)
        rec.extOut.data[n - 1 - i] = (uint8_t)(c >> (8 * i));
    return Send(*this, rec, "Cmd_OutputSPI");
}

int LineExecCls::Cmd_OutputSPIpin(int line, int channel, int pin, uint8_t state, int length)
{
    if (channel < 1 || channel > 2)
        return OutOfRange(owner, "Cmd_OutputSPIpin", "H", 1, 2);
    if (length > MotionCmd::kDataBytes)
        return TooLong(owner, "Cmd_OutputSPIpin");
    MotionCmd::Data rec = NewRecord(MotionCmd::ExtOut, line);
    rec.extOut.device = channel;
    rec.extOut.value = pin;
    // A length of 0 or less becomes 1, since the state byte itself has to be sent. It is placed
    // first in the block, not right-aligned as in Cmd_OutputSPI.
    rec.extOut.length = length > 0 ? length : 1;
    rec.extOut.data[0] = state;
    return Send(*this, rec, "Cmd_OutputSPIpin");
}

int LineExecCls::Cmd_OutputSPIparam(int line, int channel, int first, int count, int length)
{
    if (channel < 1 || channel > 2)
        return OutOfRange(owner, "Cmd_OutputSPIparam", "H", 1, 2);
    if (length > MotionCmd::kDataBytes || count > MotionCmd::kDataBytes)
        return TooLong(owner, "Cmd_OutputSPIparam");
    // A negative count takes no parameters (the block is all zeros).
    const int d = count > 0 ? count : 0;
    const int n = length > 0 ? length : 1;
    // The parameters must fit the block. A missing length counts as 1, so a count of 2 or more
    // needs an explicit length.
    if (n < d)
        return TooLong(owner, "Cmd_OutputSPIparam");
    // Checked before a record is built, unlike the TX and I2C variants, which send 0 for numbers
    // outside the table. #0 is refused too.
    if (first <= 0 || (long)first + d > kLastParam)
        return owner->LogError(1, "Cmd_OutputSPIparam", true, "Parameter is out of range '%d'", first);

    MotionCmd::Data rec = NewRecord(MotionCmd::ExtOut, line);
    rec.extOut.device = channel;
    rec.extOut.length = n;
    // Right-aligned in parameter order: length 4 with 2 parameters from #100 puts #100 in byte 2
    // and #101 in byte 3.
    for (int i = 0; i < d; ++i)
        rec.extOut.data[n - d + i] = ParamByte(owner->state, (long)first + i);
    return Send(*this, rec, "Cmd_OutputSPIparam");
}

int LineExecCls::Cmd_OutputTX(int line, int data)
{
    const uint32_t b = (uint32_t)data;
    MotionCmd::Data rec = NewRecord(MotionCmd::TXOut, line);
    rec.txOut.length = LengthOfValue(b);
    // Low byte first, the reverse of Cmd_OutputSPI: 0x1234 is sent as 0x34, 0x12.
    for (int i = 0; i < rec.txOut.length; ++i)
        rec.txOut.data[i] = (uint8_t)(b >> (8 * i));
    return Send(*this, rec, "Cmd_OutputTX");
}

int LineExecCls::Cmd_OutputTXparam(int line, int first, int count)
{
    MotionCmd::Data rec = NewRecord(MotionCmd::TXOut, line);
    const uint32_t n = (uint32_t)count;
    // A count above the block size is cut to it without an error. The comparison is unsigned, so a
    // negative count also ends up at the block size and the length can't become negative.
    rec.txOut.length = n > (uint32_t)MotionCmd::kDataBytes ? MotionCmd::kDataBytes : (int)n;
    for (int i = 0; i < rec.txOut.length; ++i)
        rec.txOut.data[i] = ParamByte(owner->state, (long)first + i);
    return Send(*this, rec, "Cmd_OutputTXparam");
}

int LineExecCls::Cmd_OutputI2C(int line, int address, int data)
{
    const uint32_t b = (uint32_t)data;
    MotionCmd::Data rec = NewRecord(MotionCmd::I2C, line);
    // The address travels in its own field and is not counted in the length of the data.
    rec.i2c.value = address;
    rec.i2c.length = LengthOfValue(b);
    for (int i = 0; i < rec.i2c.length; ++i)
        rec.i2c.data[i] = (uint8_t)(b >> (8 * i));
    return Send(*this, rec, "Cmd_OutputI2C");
}

int LineExecCls::Cmd_OutputI2Cparam(int line, int address, int first, int count, int v4, int v5)
{
    MotionCmd::Data rec = NewRecord(MotionCmd::I2C, line);
    rec.i2c.value = address;
    const uint32_t n = (uint32_t)count;
    // Same limit as in Cmd_OutputTXparam: too large or negative counts give a full block.
    rec.i2c.length = n > (uint32_t)MotionCmd::kDataBytes ? MotionCmd::kDataBytes : (int)n;
    for (int i = 0; i < rec.i2c.length; ++i)
        rec.i2c.data[i] = ParamByte(owner->state, (long)first + i);
    rec.i2c.argument = v4;
    rec.i2c.replyLength = v5;
    return Send(*this, rec, "Cmd_OutputI2Cparam");
}

int LineExecCls::Cmd_Input(int line, int pin, int target)
{
    // Pin 0 is accepted besides 1 to 8, as in Cmd_Output.
    if (pin != 0 && (pin < 1 || pin > kOutputCount))
        return OutOfRange(owner, "Cmd_Input", "P", 1, kOutputCount);
    MotionCmd::Data rec = NewRecord(MotionCmd::Input, line);
    rec.input.device = 0;
    rec.input.value = pin;
    rec.input.argument = target;
    rec.input.replyLength = 4;
    return Send(*this, rec, "Cmd_Input");
}

int LineExecCls::Cmd_InputSPI(int line, int channel, int v2, int v3)
{
    if (channel < 1 || channel > 2)
        return OutOfRange(owner, "Cmd_InputSPI", "H", 1, 2);
    MotionCmd::Data rec = NewRecord(MotionCmd::ExtIn, line);
    rec.extIn.device = channel;
    rec.extIn.argument = v2;
    rec.extIn.replyLength = v3;
    return Send(*this, rec, "Cmd_InputSPI");
}

int LineExecCls::Cmd_InputSPIpin(int line, int channel, int v2, int v3)
{
    if (channel < 1 || channel > 2)
        return OutOfRange(owner, "Cmd_InputSPIpin", "H", 1, 2);
    MotionCmd::Data rec = NewRecord(MotionCmd::ExtIn, line);
    rec.extIn.device = channel;
    // The arguments fill other fields than in Cmd_InputSPI: v2 is the value and v3 the argument,
    // while the reply length is fixed at 1.
    rec.extIn.value = v2;
    rec.extIn.argument = v3;
    rec.extIn.replyLength = 1;
    return Send(*this, rec, "Cmd_InputSPIpin");
}

int LineExecCls::Cmd_InputAux(int line, int input, int target)
{
    // The auxiliary inputs have their own range of 1 to 4, and 0 is not accepted.
    if (input < 1 || input > 4)
        return OutOfRange(owner, "Cmd_InputAux", "P", 1, 4);
    MotionCmd::Data rec = NewRecord(MotionCmd::Aux, line);
    rec.aux.device = 0;
    rec.aux.value = input;
    rec.aux.argument = target;
    rec.aux.replyLength = 2;
    return Send(*this, rec, "Cmd_InputAux");
}

} // namespace Interpreter
