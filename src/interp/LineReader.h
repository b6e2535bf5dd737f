#pragma once
// The G-code line reader: turns one line of text into the block record. It
// checks the line character by character, reads every word with its value and
// refuses codes that may not share a line; it executes nothing.
//
// The reader belongs to one interpreter instance and works on that instance's
// state. The owning interpreter links the state it keeps elsewhere (program
// state, frame level, line number, skip target, pending dialog) through the
// pointers below; a reader made on its own keeps that state itself, which is
// what the program check and the tests use.

#include "interp/BlockRecord.h"
#include "interp/InterpErrors.h"
#include "interp/InterpTexts.h"
#include "interp/SystemParams.h"

#include <memory>

namespace Interpreter
{

// Positions 0 to kReaderLineMax - 1 of a line are read; a longer line is
// refused with an error that names it instead of being cut.
constexpr int kReaderLineMax = 511;
constexpr int kReaderBufferSize = 512;

// True when a comment's text (blanks before it skipped) begins with one of the
// comment command words ("msg,", "print,", "array,", ...).
bool StartsWithCommentCommand(const char* text);

class LineReaderCls
{
public:
    LineReaderCls(BlockCls& block, ErrorLogCls& errors);
    virtual ~LineReaderCls();
    LineReaderCls(const LineReaderCls&) = delete;
    LineReaderCls& operator=(const LineReaderCls&) = delete;

    // Reads the whole line (writable, terminated) into the block record.
    // length is the line's full length as the program text gave it, or -1 to
    // measure it here. Returns 0 when the line was read (also for a line that
    // holds nothing to do), 2 when a pending dialog was shown and ended with a
    // nonzero result, and 1 when the line is wrong.
    int ReadLine(char* line, int length, bool injected);

    // Word readers, called with readPos on the word's letter.
    int ReadX();
    int ReadY();
    int ReadZ();
    int ReadA();
    int ReadB();
    int ReadC();
    int ReadU();
    int ReadV();
    int ReadW();
    int ReadI();
    int ReadJ();
    int ReadK();
    int ReadP();
    int ReadQ();
    int ReadR();
    int ReadD();
    int ReadE();
    int ReadH();
    int ReadL();
    int ReadF();
    int ReadS();
    int ReadT();
    int ReadPolarDist();
    int ReadPolarAngle();
    int ReadN();
    int ReadG();
    int ReadM();

    // Values: one value with any leading signs: a number, a parameter
    // reference, a function call or a bracket expression.
    virtual int ReadNumberValue(double* value);
    // A value made whole: within 0.0001 of an integer (0.9999 above rounds up),
    // else "Invalid number %s".
    int ReadIntegerValue(int* value);
    // A plain number (no parameter, function or expression), and the same
    // made whole.
    int ReadNumber(double* value);
    int ReadInteger(int* value);
    // The parameter reference after a "#": a name in angle brackets or a
    // numbered parameter. precision is set for names only (-1 without suffix).
    // Without mustExist a missing name gives NaN and no error.
    int ReadParameter(double* value, int* precision, bool mustExist);
    // The name in angle brackets at "<" into name (kReaderBufferSize bytes).
    int ReadParameterName(char* name, int* length, int* precision);
    // The assignment after a "#" at word level.
    virtual int ReadParameterSet();
    // A bracket expression, starting at its "[".
    int ReadExpression(double* value);
    int ReadBinaryOperator(int* code);
    static int BinaryOperatorPrecedence(int code);
    int ExecBinary(double* left, int code, double right);
    // A function call at its name.
    int ReadFunction(double* value);
    int ReadFunctionOperator(int* code, int* argumentCount);
    int ExecFuction(int code, int argumentCount, double* value);
    // A text up to terminator (a blank: up to white space) into buffer
    // (kReaderBufferSize bytes: at most 511 characters and the terminator).
    int ReadString(char* buffer, int* length, char terminator, bool allowLetters, bool allowDigits,
                   bool allowAny, bool substitute);

    // The rest of the reader's syntax: O-words, comments, scripts.
    virtual int ReadO();
    virtual int ReadComment(bool dialogForms);
    virtual int ReadScriptBlock();
    virtual int ReadScriptLine();
    // At "/": skips an optional-block slash, or reads the rest as a comment.
    int ReadOptional();
    // The scan for subprogram definitions before a run: reads line (writable,
    // terminated) and adds "sub" and bare-label definitions to the O-word
    // table. 0, -1 at the program's closing "%", or the error code.
    int ReadSubs(char* line);

    // Links the reader to an interpreter's parameters and state: numbered and
    // named parameters, program units, frames, O-word table, positions, the
    // pending dialog and the program state.
    void LinkValues(SystemParamsContext* context);
    SystemParamsContext& Values();
    ProgramStateCls& State() { return *Values().state; }

    // Reports an error of this line (code 1) under name with the formatted message.
    int Error(const char* name, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    // Passes a callee's error on under name (no message).
    int PassOn(int code, const char* name);

    // State the reader reads and changes; each points at the reader's own
    // field until the owning interpreter links its own.
    int* programState;           // 0 before "%", 1 in the program, 2 in a script block
    const int* frameLevel;       // 0 main program, 1..100 a subroutine, -1 passing a definition
    const int* lineNumber;       // 0-based current line
    const TextCls* skipTarget;   // non-empty while lines are skipped to an O-word
    DlgRequestCls** pendingDialog;
    // Shows the pending dialog (the interpreter's ShowDlg) and returns its
    // result; without one the dialog is only discarded.
    int (*showDialog)(void* user) = nullptr;
    void* showDialogUser = nullptr;
    bool optionalBlock = false;  // a leading "/" is skipped and the line read
    bool strictNumbers = false;  // NaN and infinite values are errors

    BlockCls& Block() { return block; }

protected:
    // The character at readPos (0 at the end of the readable line). Inline:
    // the readers call these several times for every word.
    char Peek(int offset = 0) const
    {
        const int p = block.readPos + offset;
        if (block.lineText == nullptr || p < 0 || p >= readEnd)
            return 0;
        return block.lineText[p];
    }
    void SkipSpace()
    {
        // A printable ASCII character other than the blank is never a space
        // in any locale: the common case needs no loop.
        while (block.readPos < readEnd)
        {
            const unsigned char c = (unsigned char)block.lineText[block.readPos];
            if (c > ' ' && c < 127)
                return;
            // The blank is a space in every locale.
            if (c != ' ')
            {
                SkipSpaceSlow();
                return;
            }
            ++block.readPos;
        }
    }
    void SkipSpaceSlow();
    int ReadWord(char letter, WordSlot& slot, const char* name);
    // Shows and discards a pending dialog; returns the dialog's result (0
    // without dialog).
    int ShowPendingDialog();
    void DiscardPendingDialog();

    BlockCls& block;
    ErrorLogCls& errors;
    int readEnd = 0;             // readable characters of the current line
    // The block holds only what ReadSubs's clearing left (line text and read
    // position aside): the subprogram scan need not clear it again.
    bool subsBlockCleared = false;

    // Helpers of the value and O-word readers.
    int WholeNumber(double v, int* out, const char* name);
    int ReadLetters(char* buffer, int size);
    int ReadOLabel(char* label, const char* name);
    int ReadCallArguments();
    int ReadDialogName();
    int ReadDialogField();
    int ExecOneArgFunction(int code, double x, double* value);
    int DomainError(const char* name, double* value);
    bool MatchWord(const char* word) const;

private:
    int ownProgramState = 0;
    int ownFrameLevel = 0;
    int ownLineNumber = 0;
    TextCls ownSkipTarget;
    DlgRequestCls* ownDialog = nullptr;
    SystemParamsContext* values = nullptr;
    std::unique_ptr<ProgramStateCls> ownState;
    SystemParamsContext ownValues;
};

} // namespace Interpreter
