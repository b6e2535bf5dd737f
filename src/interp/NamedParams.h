// Named parameters: the list type that holds them, the table of names every
// interpreter registers, and the profile's parameter file.
//
// Names that begin with "_" live in the interpreter's global list; other names
// live in the list of the current frame. Names are compared without regard to
// letter case over at most 512 characters wherever a list is searched.
#pragma once

#include <cstdio>
#include <string>

namespace Interpreter {

class InterpCls;
class ModalStateCls;

// Unit class of a parameter: how its value converts between program units
// and the stored units.
enum NamedParamUnit {
    kUnitNone = 0,
    kUnitLength = 1,
    kUnitAngle = 2,
    kUnitStepsPerLength = 3,
    kUnitStepsPerAngle = 4,
    kUnitSurfaceSpeed = 5,
};

// Number of characters of a name that are stored and compared.
constexpr int kNamedParamNameLen = 512;

// Highest id of a system parameter.
constexpr int kSystemParamCount = 488;

// Number of names every interpreter registers.
constexpr int kRegisteredParamCount = 513;

struct NamedParamRec {
    NamedParamRec* next;
    char name[kNamedParamNameLen + 1];
    double value;
    int id;         // 0 plain parameter, 1..488 system parameter
    int unitClass;  // NamedParamUnit
};

class ParamListCls {
public:
    // The system-parameter access (value lookup and setter by id) is
    // provided by the interpreter; while it is not installed, system entries
    // read 0 and sets do not write through, as for a list without owner.
    using LookupGetFn = double (*)(InterpCls* owner, int id);
    using LookupSetFn = int (*)(InterpCls* owner, int id, double value);
    static LookupGetFn lookupGet;
    static LookupSetFn lookupSet;

    // Per-list access, installed by the interpreter instance that owns the
    // list (each instance runs on its own thread and reads its own state).
    // While installed it takes the place of the static hooks above.
    using InstanceGetFn = double (*)(void* user, int id);
    using InstanceSetFn = int (*)(void* user, int id, double value);
    void SetLookup(InstanceGetFn get, InstanceSetFn set, void* user)
    {
        instanceGet = get;
        instanceSet = set;
        instanceUser = user;
    }
    void* GetLookupUser() const { return instanceUser; }
    // Result of the last write-through of a system entry (0 when none failed).
    int lastLookupResult = 0;

    ParamListCls();
    ~ParamListCls();
    ParamListCls(const ParamListCls&) = delete;
    ParamListCls& operator=(const ParamListCls&) = delete;

    // Frees every entry.
    void Clear();
    void SetOwner(InterpCls* instance) { owner = instance; }
    InterpCls* GetOwner() const { return owner; }

    // The entry or null; a system entry's value is refreshed first.
    NamedParamRec* FindNamedParam(const char* name);
    // The value; NaN when the name is absent.
    double GetNamedParam(const char* name);
    // Creates or finds the entry and stores the value (never null).
    NamedParamRec* SetNamedParam(const char* name, int id, int unitClass, double value);
    // Copies every entry of the other list; returns the number copied.
    int Merge(ParamListCls& other);

    int Count() const;
    NamedParamRec* First() const { return head; }

    bool changed;

private:
    // Finds the entry by name and moves it to the head; no refresh.
    NamedParamRec* Search(const char* name);
    void Refresh(NamedParamRec* rec);
    void WriteThrough(NamedParamRec* rec, double value);

    InterpCls* owner;
    NamedParamRec* head;
    InstanceGetFn instanceGet = nullptr;
    InstanceSetFn instanceSet = nullptr;
    void* instanceUser = nullptr;
};

// One row of the registration table.
struct NamedParamDef {
    const char* name;
    int id;
    int unitClass;
};

// The 513 registered names in registration order.
const NamedParamDef* GetRegisteredParams(int* count);

// Registers the 513 names in the list in table order; every value 0, except
// `_probe_x` to `_probe_w`, which get NaN.
void RegisterNamedParams(ParamListCls& globals);

// Stores a value read from the parameter file into the modal state; knows only
// the 27 persistent ids (work offset, home positions 1 and 2) and ignores
// every other id. Returns true when the id was one of them.
bool LoadPersistentParam(ModalStateCls& modal, int id, double value);

// Reads the parameter lines of an open file into the registered entries of
// `globals` (and the persistent ones into the modal state). Closes the file.
// False when the reading stopped before the end (StateFiles::ForEachLine).
bool ParseParameterFile(FILE* file, ParamListCls& globals, ModalStateCls& modal);

// The text of the parameter file for a modal state: the work offset, an empty
// line, home position 1, an empty line, home position 2. Unset (and any other
// non-finite) values are left out.
std::string FormatParameterFile(const ModalStateCls& modal);

// Writes the parameter file. Nothing is written and the result is 0 when the
// name is empty; -1 when the file cannot be written (the old file stays).
int WriteParameterFile(const std::wstring& fileName, const ModalStateCls& modal);

}  // namespace Interpreter
