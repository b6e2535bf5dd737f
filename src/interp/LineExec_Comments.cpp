// Comment commands: "(msg,...)", "(print,...)", "(log...)", "(probe...)",
// "(exec...)" and the dialog forms.
//
// Not built yet: a comment that starts with one of the command keywords
// records "Not implemented in this version" (while comment commands are
// switched off, as in the preview, the output commands are passed over);
// every other comment is a plain comment and does nothing.

#include <cctype>
#include <cstring>

#include "interp/Interp.h"
#include "interp/LineExec.h"

namespace Interpreter
{

int LineExecCls::ExecComment(bool* handled)
{
    *handled = false;
    static const char* const kKeywords[] = {"msg,", "msgdlg,", "print,", "log,", "logopen,", "logappend,",
                                            "logclose", "probeopen,", "probeclose", "exec,", "execwait,",
                                            "name,", "dlg,"};
    const char* text = owner->line.comment.Text();
    while (*text == ' ' || *text == '\t')
        ++text;
    for (const char* k : kKeywords) {
        const size_t n = std::strlen(k);
        size_t i = 0;
        while (i < n && text[i] != 0 && std::tolower((unsigned char)text[i]) == k[i])
            ++i;
        if (i == n) {
            const bool dialogForm = k[0] == 'n' || k[0] == 'd';
            if (!owner->tables.allowCommentCommands && !dialogForm)
                return 0;
            return owner->LogError(1, "ExecComment", true, "Not implemented in this version");
        }
    }
    return 0;
}

} // namespace Interpreter
