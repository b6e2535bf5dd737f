// Comment commands: a comment in parentheses that begins with a command word
// ("msg,", "print,", "log...", "probe...", "exec...") becomes a Comment record
// of the motion stream, which the motion engine carries out in program order;
// "array," and "arrchr," set numbered parameters at once. The dialog forms
// "name," and "dlg," are consumed by the reader and are an error here.
//
// Names of log and probe files must name a file: an empty name or a folder is
// refused here, before the record reaches the engine. Whether an exec command
// may start its program is decided by the engine with IsExecAllowed
// (ExecWhitelist.h).

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/MotionCmd.h"
#include "interp/ExecWhitelist.h"
#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

namespace
{
struct CommentWord
{
    const char* word;
    int subCommand;   // 0: dialog form, -1 array, -2 arrchr
};

// Tried in this order; the first match decides.
const CommentWord kWords[] = {
    {"name,", 0},
    {"dlg,", 0},
    {"msg,", MotionCmd::CommentMsg},
    {"msgdlg,", MotionCmd::CommentMsgDlg},
    {"print,", MotionCmd::CommentPrint},
    {"log,", MotionCmd::CommentLog},
    {"logopen,", MotionCmd::CommentLogOpen},
    {"logappend,", MotionCmd::CommentLogAppend},
    {"logclose", MotionCmd::CommentLogClose},
    {"probeopen,", MotionCmd::CommentProbeOpen},
    {"probeclose", MotionCmd::CommentProbeClose},
    {"exec,", MotionCmd::CommentExec},
    {"execwait,", MotionCmd::CommentExecWait},
    {"array,", -1},
    {"arrchr,", -2},
};

bool StartsWithNoCase(const char* text, const char* word)
{
    for (; *word != 0; ++word, ++text)
        if (*text == 0 || std::tolower((unsigned char)*text) != *word)
            return false;
    return true;
}

// A decimal integer at the start of a token: leading blanks, an optional
// sign, digits up to the first other character; no digits read 0. Large
// values are held at a bound far outside every parameter index.
long long ReadTokenInteger(const std::string& token)
{
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        if (v < 1000000000LL)
            v = v * 10 + (token[i] - '0');
    return negative ? -v : v;
}

std::vector<std::string> SplitCommas(const char* text)
{
    std::vector<std::string> parts;
    std::string current;
    for (; *text != 0; ++text) {
        if (*text == ',') {
            parts.push_back(current);
            current.clear();
        } else {
            current += *text;
        }
    }
    parts.push_back(current);
    return parts;
}
} // namespace

bool StartsWithCommentCommand(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    for (const CommentWord& w : kWords)
        if (StartsWithNoCase(text, w.word))
            return true;
    return false;
}

int LineExecCls::ExecComment(bool* handled)
{
    InterpCls& I = *owner;
    BlockCls& b = I.line;
    *handled = false;
    if (!b.commentClosed)
        return 0;
    const char* text = b.comment.Text();
    while (*text == ' ' || *text == '\t')
        ++text;

    const CommentWord* hit = nullptr;
    for (const CommentWord& w : kWords)
        if (StartsWithNoCase(text, w.word)) {
            hit = &w;
            break;
        }
    if (hit == nullptr)
        return 0;
    *handled = true;
    const char* rest = text + std::strlen(hit->word);

    if (hit->subCommand == 0)
        return I.LogError(1, "ExecLine", true, "Unexpected");

    if (hit->subCommand == -1) {
        // (array,B,v1,v2,...): #B = count, #(B+i) = vi.
        const std::vector<std::string> parts = SplitCommas(rest);
        const long long base = ReadTokenInteger(parts[0]);
        for (size_t i = 1; i < parts.size(); ++i) {
            const long long target = base + (long long)i;
            if (base <= 0 || target > 5000)
                continue;
            const double v = (double)ReadTokenInteger(parts[i]);
            I.state.numbered[base] = (double)i;
            I.state.numbered[target] = v;
            b.paramSets.Set((int)base, (double)i);
            b.paramSets.Set((int)target, v);
        }
        return 0;
    }
    if (hit->subCommand == -2) {
        // (arrchr,B,text): #(B+k) = character k, #B = characters stored.
        const std::vector<std::string> parts = SplitCommas(rest);
        const long long base = ReadTokenInteger(parts[0]);
        if (parts.size() < 2 || base <= 0 || base + 1 > 5000)
            return 0;
        const std::string& chars = parts[1];
        for (size_t k = 0; k < chars.size() && base + 1 + (long long)k <= 5000; ++k) {
            const int target = (int)(base + 1 + (long long)k);
            const double v = (double)(unsigned char)chars[k];
            I.state.numbered[target] = v;
            I.state.numbered[base] = (double)(k + 1);
            b.paramSets.Set(target, v);
            b.paramSets.Set((int)base, (double)(k + 1));
        }
        return 0;
    }

    if (!I.tables.allowCommentCommands)
        return 0;

    const int sub = hit->subCommand;
    if (sub == MotionCmd::CommentLogOpen || sub == MotionCmd::CommentLogAppend || sub == MotionCmd::CommentProbeOpen) {
        std::string reason;
        if (!IsUsableCommentFileName(rest, &reason))
            return I.LogError(1, "ExecLine", true, "%s", reason.c_str());
    }

    MotionCmd::Data rec;
    rec.type = MotionCmd::Comment;
    rec.lineIndex = I.GetFrameLineIndex();
    rec.comment.subCommand = sub;
    if (sub != MotionCmd::CommentLogClose) {
        size_t n = std::strlen(rest);
        if (n > (size_t)MotionCmd::kTextChars - 1)
            n = (size_t)MotionCmd::kTextChars - 1;
        std::memcpy(rec.comment.text, rest, n);
        rec.comment.text[n] = 0;
    } else {
        rec.comment.text[0] = 0;
    }
    const int r = MotionCmd_Process(&rec);
    if (r != 0)
        return I.LogError(r, "ExecLine", false, nullptr);
    return 0;
}

} // namespace Interpreter
