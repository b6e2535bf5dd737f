// Exec whitelist and the file-name test of the comment commands.

#include "interp/ExecWhitelist.h"

#include <juce_core/juce_core.h>

namespace Interpreter
{

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// For text of blanks alone the first loop runs to the end, the second stops at once, and the
// result is empty.
std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a]))
        ++a;
    while (b > a && IsBlank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}
} // namespace

std::vector<std::string> SplitExecCommandLine(const std::string& commandLine)
{
    std::vector<std::string> tokens;
    std::string current;
    bool inToken = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            // A quote opens a token even with nothing inside it, so "" yields an empty token.
            // Quotes may also sit within a word: a"b c"d becomes the single token ab cd.
            inToken = true;
            continue;
        }
        if (!quoted && IsBlank(c)) {
            if (inToken)
                tokens.push_back(current);
            current.clear();
            inToken = false;
            continue;
        }
        current += c;
        inToken = true;
    }
    // The last token has no blank after it; an unclosed quote ends here as well, with the blanks
    // it took in.
    if (inToken)
        tokens.push_back(current);
    return tokens;
}

std::string ExecFileName(const std::string& program)
{
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

bool IsExecAllowed(const std::string& whitelist, const std::string& program)
{
    const std::string name = ExecFileName(program);
    if (name.empty())
        return false;
    std::string entry;
    // The test for an empty entry covers separators in a row, such as "; ". An entry "tool" admits
    // "/opt/tool", but an entry "/opt/tool" does not admit plain "tool".
    auto matches = [&]() { return !entry.empty() && (entry == name || entry == program); };
    for (char c : whitelist) {
        if (c == ';' || c == ',' || IsBlank(c)) {
            if (matches())
                return true;
            entry.clear();
        } else {
            entry += c;
        }
    }
    return matches();
}

bool IsExecAllowed(const std::wstring& whitelist, const std::string& program)
{
    // The comparison is byte by byte, so the list is turned into UTF-8 to match the program text.
    return IsExecAllowed(juce::String(whitelist.c_str()).toStdString(), program);
}

bool IsUsableCommentFileName(const std::string& name, std::string* reason)
{
    // Only the test uses the trimmed name; the caller's string keeps its blanks.
    const std::string trimmed = Trim(name);
    std::string why;
    if (trimmed.empty())
        why = "File name is missing";
    else if (trimmed.back() == '/'
             || juce::File::getCurrentWorkingDirectory().getChildFile(trimmed).isDirectory())
        why = "'" + trimmed + "' is a folder";
    if (why.empty())
        return true;
    if (reason != nullptr)
        *reason = why;
    return false;
}

} // namespace Interpreter
