/*
 * Holds the work coordinate systems in memory and moves them between the record array and a text
 * file with one system per line. Reading runs from ReadFile through ParseFile, which parses a line
 * into a fresh record and stores it in the slot of its number. Writing runs the other way: Format
 * builds the whole text before WriteFile hands it over to replace the file. WriteFile takes no
 * name, so ReadFile or CopyFrom must have set one before. Reading leaves the slots it does not
 * meet as they were, so a full reload needs Clear first.
 */
#include "interp/CoordSysTable.h"

#include <cctype>
#include <cstring>

#include "interp/StateFiles.h"

namespace Interpreter {

namespace {

// The struct gives number and rotation no initial values, so the constructor and ParseFile depend
// on this before a record is read.
void ClearRecord(CoordSysRec& rec)
{
    rec.number = -1;
    rec.offsets.SetZero();
    rec.rotation = 0.0;
}

// Reads one line into a record; false when the line breaks a rule.
bool ParseLine(char* line, CoordSysRec& rec)
{
    // Leading ';' are skipped first, then the text up to the next ';' counts.
    char* p = line;
    while (*p == ';')
        ++p;
    if (char* semi = std::strchr(p, ';'))
        *semi = 0;
    char* save = nullptr;
    // A tab does not separate words. A line without words passes with number -1, which ParseFile
    // then skips; a repeated letter keeps its last value.
    for (char* word = strtok_r(p, " \r\n", &save); word != nullptr;
         word = strtok_r(nullptr, " \r\n", &save)) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        double value = 0.0;
        if (!StateFiles::ReadNumberWord(word + 1, &value))
            return false;
        switch (letter) {
        case 'N':
            // A number outside the table (or outside int) is not stored.
            if (!StateFiles::RoundToInt(value, &rec.number))
                rec.number = -1;
            break;
        case 'R': rec.rotation = value; break;
        case 'X': rec.offsets.AxisRef(0) = value; break;
        case 'Y': rec.offsets.AxisRef(1) = value; break;
        case 'Z': rec.offsets.AxisRef(2) = value; break;
        case 'A': rec.offsets.AxisRef(3) = value; break;
        case 'B': rec.offsets.AxisRef(4) = value; break;
        case 'C': rec.offsets.AxisRef(5) = value; break;
        case 'U': rec.offsets.AxisRef(6) = value; break;
        case 'V': rec.offsets.AxisRef(7) = value; break;
        case 'W': rec.offsets.AxisRef(8) = value; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

void CoordSysTableCls::Clear()
{
    for (CoordSysRec& rec : records)
        ClearRecord(rec);
    fileName.clear();
}

CoordSysRec* CoordSysTableCls::Get(int number)
{
    if (number < 1 || number > kCoordSysCount)
        return nullptr;
    return &records[number - 1];
}

const CoordSysRec* CoordSysTableCls::Get(int number) const
{
    return const_cast<CoordSysTableCls*>(this)->Get(number);
}

int CoordSysTableCls::ReadFile(const std::wstring& name)
{
    // The name is kept even when the open below fails, so a later WriteFile still goes to it.
    fileName = StateFiles::LimitFileName(name);
    FILE* file = StateFiles::OpenFile(fileName, "r");
    if (file == nullptr)
        return -1;
    return ParseFile(file);
}

int CoordSysTableCls::ParseFile(FILE* file)
{
    if (file == nullptr)
        return 0;
    int count = 0;
    const bool whole = StateFiles::ForEachLine(file, [&](char* line) {
        CoordSysRec rec;
        ClearRecord(rec);
        if (!ParseLine(line, rec))
            return;
        if (rec.number < 1 || rec.number > kCoordSysCount)
            return;
        // The whole record is replaced, not merged: "N5 X1" followed by "N5 Y2" leaves X 0 and Y
        // 2, and counts as two.
        records[rec.number - 1] = rec;
        ++count;
    });
    std::fclose(file);
    // Records stored before the reading stopped stay in the table and in the count.
    if (!whole)
        StateFiles::LogStoppedRead(fileName);
    return count;
}

std::string CoordSysTableCls::Format() const
{
    static const char* const kWords[9] = {" X", " Y", " Z", " A", " B", " C", " U", " V", " W"};
    std::string out;
    for (const CoordSysRec& rec : records) {
        if (rec.number <= 0)
            continue;
        out += 'N';
        out += std::to_string(rec.number);
        // A value that is not finite is left out: the reader would drop the
        // whole line for a word without a number, and a missing word reads 0.
        for (int i = 0; i < 9; ++i) {
            const double v = rec.offsets.GetAxis(i);
            if (!StateFiles::IsWritable(v))
                continue;
            out += kWords[i];
            StateFiles::AppendNumber(out, v);
        }
        if (StateFiles::IsWritable(rec.rotation)) {
            out += " R";
            StateFiles::AppendNumber(out, rec.rotation);
        }
        out += '\n';
    }
    return out;
}

bool CoordSysTableCls::WriteFile() const
{
    return StateFiles::ReplaceFile(fileName, Format());
}

void CoordSysTableCls::CopyFrom(const CoordSysTableCls& other)
{
    if (&other == this)
        return;
    for (int i = 0; i < kCoordSysCount; ++i)
        records[i] = other.records[i];
    // The copy takes over the file name too, so its WriteFile targets the same file as the source.
    fileName = other.fileName;
}

}  // namespace Interpreter
