#include "interp/ToolTable.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "interp/StateFiles.h"

namespace Interpreter {

namespace {

void ClearTool(ToolRec& rec)
{
    rec.number = -1;
    rec.offsets.SetZero();
    rec.diameter = 0.0;
    rec.I = 0.0;
    rec.J = 0.0;
    rec.Q = 0;
    rec.name[0] = 0;
}

int AxisIndex(char letter)
{
    static const char kAxes[] = "XYZABCUVW";
    const char* p = std::strchr(kAxes, letter);
    return (p != nullptr && letter != 0) ? static_cast<int>(p - kAxes) : -1;
}

// Reads one line into a record; false when the line breaks a rule, with the
// reason in *why.
bool ParseLine(char* line, ToolRec& rec, std::string* why)
{
    // Split at ';' as the C library's token splitter does: leading ';' are
    // skipped, the words run to the next ';', the name is the rest of the
    // line up to its line feed.
    char* p = line;
    while (*p == ';')
        ++p;
    char* semi = std::strchr(p, ';');
    if (semi != nullptr) {
        *semi = 0;
        char* name = semi + 1;
        size_t len = std::strcspn(name, "\n");
        if (len > static_cast<size_t>(kToolNameLen))
            len = kToolNameLen;
        std::memcpy(rec.name, name, len);
        rec.name[len] = 0;
    }
    // Only the space separates words; the line end closes the last word.
    p[std::strcspn(p, "\r\n")] = 0;
    char* save = nullptr;
    for (char* word = strtok_r(p, " ", &save); word != nullptr; word = strtok_r(nullptr, " ", &save)) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        double value = 0.0;
        if (!ToolTableCls::ParseNumberWord(word + 1, &value)) {
            *why = "the word \"" + std::string(word) + "\" has no readable number";
            return false;
        }
        switch (letter) {
        case 'T':
            if (!StateFiles::RoundToInt(value, &rec.number))
                rec.number = -1;  // far outside the table: not stored
            break;
        case 'D': rec.diameter = value; break;
        case 'I': rec.I = value; break;
        case 'J': rec.J = value; break;
        case 'Q':
            // A code that does not fit the integer field is a bad line.
            if (!StateFiles::RoundToInt(value, &rec.Q)) {
                *why = "the code of the word \"" + std::string(word) + "\" is too large";
                return false;
            }
            break;
        default: {
            const int axis = AxisIndex(letter);
            if (axis < 0) {
                *why = "the word \"" + std::string(word) + "\" is not a tool table word";
                return false;
            }
            rec.offsets.AxisRef(axis) = value;
            break;
        }
        }
    }
    return true;
}

void AppendWord(std::string& out, const char* word, double value)
{
    // A value that is not finite is left out: the reader would drop the whole
    // line for a word without a number, and a missing word reads 0.
    if (!StateFiles::IsWritable(value))
        return;
    out += word;
    StateFiles::AppendNumber(out, value);
}

}  // namespace

void ToolTableCls::Clear()
{
    for (ToolRec& rec : tools)
        ClearTool(rec);
    fileName.clear();
    unreadLines.clear();
    unreadable = false;
}

ToolRec* ToolTableCls::Get(int number)
{
    if (number < 0 || number >= kToolCount)
        return nullptr;
    return &tools[number];
}

const ToolRec* ToolTableCls::Get(int number) const
{
    return const_cast<ToolTableCls*>(this)->Get(number);
}

bool ToolTableCls::ParseNumberWord(const char* text, double* value)
{
    return StateFiles::ReadNumberWord(text, value);
}

int32_t ToolTableCls::ReadFile(const std::wstring& path)
{
    fileName = StateFiles::LimitFileName(path);
    FILE* file = StateFiles::OpenFile(fileName, "r");
    if (file == nullptr) {
        // A file that is there but cannot be read is not replaced by the
        // (empty) table: its tools would be gone.
        std::error_code error;
        unreadable = std::filesystem::exists(std::filesystem::path(StateFiles::WideToUtf8(fileName)), error);
        return -1;
    }
    return ParseFile(file);
}

int32_t ToolTableCls::ParseFile(FILE* file)
{
    if (file == nullptr)
        return 0;
    int32_t count = 0;
    int lineNumber = 0;
    const bool whole = StateFiles::ForEachLineWithLength(file, [&](char* line, size_t length) {
        ++lineNumber;
        std::string text(line, length);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        ToolRec rec;
        ClearTool(rec);
        std::string why;
        const bool read = ParseLine(line, rec, &why);
        if (read && (rec.number < 0 || rec.number >= kToolCount))
            why = "it has no tool number from 0 to 300";
        if (!read || !why.empty()) {
            // Blank lines carry nothing; any other line is kept for the next
            // write, so a line the operator mistyped is never lost.
            if (text.find_first_not_of(" \t\r") != std::string::npos)
                unreadLines.push_back({lineNumber, std::move(text), std::move(why)});
            return;
        }
        tools[rec.number] = rec;
        ++count;
    });
    std::fclose(file);
    if (!whole) {
        // The tools after that point would be lost by the next write.
        unreadable = true;
        StateFiles::LogStoppedRead(fileName);
    }
    return count;
}

std::string ToolTableCls::Format() const
{
    static const char* const kWords[9] = {" X", " Y", " Z", " A", " B", " C", " U", " V", " W"};
    std::string out;
    for (const ToolRec& rec : tools) {
        if (rec.number < 0)
            continue;
        out += 'T';
        out += std::to_string(rec.number);
        AppendWord(out, " D", rec.diameter);
        for (int i = 0; i < 9; ++i)
            AppendWord(out, kWords[i], rec.offsets.GetAxis(i));
        AppendWord(out, " I", rec.I);
        AppendWord(out, " J", rec.J);
        out += " Q";
        out += std::to_string(rec.Q);
        if (rec.name[0] != 0) {
            out += ';';
            // A line feed inside the name would split the record in two.
            for (const char* c = rec.name; *c != 0; ++c)
                out += (*c == '\n') ? ' ' : *c;
        }
        out += '\n';
    }
    for (const UnreadLine& line : unreadLines) {
        out += line.text;
        out += '\n';
    }
    return out;
}

int32_t ToolTableCls::WriteFile() const
{
    if (unreadable)
        return -1;
    return StateFiles::ReplaceFile(fileName, Format()) ? 0 : -1;
}

void ToolTableCls::CopyFrom(const ToolTableCls& other)
{
    if (&other == this)
        return;
    for (int i = 0; i < kToolCount; ++i)
        tools[i] = other.tools[i];
    fileName = other.fileName;
    unreadLines = other.unreadLines;
    unreadable = other.unreadable;
}

int ToolTableCls::GetToolDiameter(int number, double* diameter) const
{
    const ToolRec* rec = Get(number);
    if (diameter != nullptr)
        *diameter = rec != nullptr ? rec->diameter : 0.0;
    return 0;
}

int ToolTableCls::GetToolOffsets(int number, Position9* offsets) const
{
    const ToolRec* rec = Get(number);
    if (offsets != nullptr) {
        if (rec != nullptr)
            *offsets = rec->offsets;
        else
            offsets->SetZero();
    }
    return 0;
}

}  // namespace Interpreter
