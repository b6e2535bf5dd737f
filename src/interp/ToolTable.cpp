#include "interp/ToolTable.h"

#include <cctype>
#include <cstring>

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

// Reads one line into a record; false when the line breaks a rule.
bool ParseLine(char* line, ToolRec& rec)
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
        if (!ToolTableCls::ParseNumberWord(word + 1, &value))
            return false;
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
            if (!StateFiles::RoundToInt(value, &rec.Q))
                return false;
            break;
        default: {
            const int axis = AxisIndex(letter);
            if (axis < 0)
                return false;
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
    if (file == nullptr)
        return -1;
    return ParseFile(file);
}

int32_t ToolTableCls::ParseFile(FILE* file)
{
    if (file == nullptr)
        return 0;
    int32_t count = 0;
    StateFiles::ForEachLine(file, [&](char* line) {
        ToolRec rec;
        ClearTool(rec);
        if (!ParseLine(line, rec))
            return;
        if (rec.number < 0 || rec.number >= kToolCount)
            return;
        tools[rec.number] = rec;
        ++count;
    });
    std::fclose(file);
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
    return out;
}

int32_t ToolTableCls::WriteFile() const
{
    return StateFiles::ReplaceFile(fileName, Format()) ? 0 : -1;
}

void ToolTableCls::CopyFrom(const ToolTableCls& other)
{
    if (&other == this)
        return;
    for (int i = 0; i < kToolCount; ++i)
        tools[i] = other.tools[i];
    fileName = other.fileName;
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
