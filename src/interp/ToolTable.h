// The tool table: tools 0 to 300 with offsets, diameter, two further
// dimensions, an integer code and a short name, and the profile file
// "ToolTable.txt".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Position9.h"

namespace Interpreter {

constexpr int kToolCount = 301;         // tool numbers 0..300
constexpr int kToolNameLen = 39;        // characters of a tool name

struct ToolRec {
    int32_t number;     // equals the record's index; -1 no tool
    Position9 offsets;  // X Y Z A B C U V W, millimetres and degrees
    double diameter;
    double I;
    double J;
    int32_t Q;
    char name[kToolNameLen + 1];
};

// A line of the file that holds no tool: kept to be written back as it was.
struct UnreadLine {
    int number;          // line number in the file, from 1
    std::string text;    // the line without its line feed
    std::string reason;  // why it was not read, for the operator
};

class ToolTableCls {
public:
    ToolTableCls() { Clear(); }

    // Every record empty; file name emptied.
    void Clear();
    // The record for 0..300 (also when empty); null for any other number.
    ToolRec* Get(int number);
    const ToolRec* Get(int number) const;
    // Stores the path and reads the file (without clearing first); the number
    // of lines stored, -1 when the file cannot be opened.
    int32_t ReadFile(const std::wstring& path);
    // Reads the lines of an open file and closes it; the number of lines stored.
    // Lines that hold no tool (other than blank ones) are kept in UnreadLines.
    int32_t ParseFile(FILE* file);
    // The file text of every record with a number of 0 or more, followed by
    // the unread lines as they were.
    std::string Format() const;
    // Writes the table to the stored file name through a temporary file;
    // 0 on success, -1 when the file cannot be written (the old file stays),
    // also when the last read found the file but could not open it.
    int32_t WriteFile() const;
    void CopyFrom(const ToolTableCls& other);

    // Diameter of a tool; 0 for a number outside 0..300. Result 0.
    int GetToolDiameter(int number, double* diameter) const;
    // Offsets of a tool; all 0 for a number outside 0..300. Result 0.
    int GetToolOffsets(int number, Position9* offsets) const;

    // Reads an optional run of '+' and '-' followed by digits and '.'.
    static bool ParseNumberWord(const char* text, double* value);

    const std::wstring& GetFileName() const { return fileName; }
    // The lines of the file read that hold no tool, in file order.
    const std::vector<UnreadLine>& UnreadLines() const { return unreadLines; }
    // True when the last read found the file but could not open it.
    bool FileUnreadable() const { return unreadable; }

    ToolRec tools[kToolCount];

private:
    std::wstring fileName;
    std::vector<UnreadLine> unreadLines;
    bool unreadable = false;
};

}  // namespace Interpreter
