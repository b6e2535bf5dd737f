// The 300 work coordinate systems (G54 .. G59.3 select 1 to 9, G54.1 P and
// G59 P any number up to 300) and the profile file "CoordinateSystem.txt".
#pragma once

#include <cstdio>
#include <string>

#include "core/Position9.h"

namespace Interpreter {

constexpr int kCoordSysCount = 300;

struct CoordSysRec {
    int number;         // 1..300; -1 free
    Position9 offsets;  // X Y Z A B C U V W, stored units
    double rotation;    // rotation of the system (R word), degrees
};

class CoordSysTableCls {
public:
    CoordSysTableCls() { Clear(); }

    // Every record free with zero offsets and rotation; file name emptied.
    void Clear();
    // The record for numbers 1..300 (used or not); null otherwise.
    CoordSysRec* Get(int number);
    const CoordSysRec* Get(int number) const;
    // Stores the name and reads the file; does not clear first.
    // -1 when the file cannot be opened, else the number of records read.
    int ReadFile(const std::wstring& fileName);
    // Reads the lines of an open file and closes it; number of records read.
    int ParseFile(FILE* file);
    // The file text of the used records.
    std::string Format() const;
    // Writes the used records to the stored file name through a temporary
    // file; false when the file cannot be written (the old file stays).
    bool WriteFile() const;
    void CopyFrom(const CoordSysTableCls& other);

    const std::wstring& GetFileName() const { return fileName; }

    CoordSysRec records[kCoordSysCount];

private:
    std::wstring fileName;
};

}  // namespace Interpreter
