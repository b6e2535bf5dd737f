#pragma once
// What the script functions of the Program group need of an interpreter: its
// numbered parameters #0..#5000 and its named parameters.
//
// The script context calls this interface only; the interpreter installs an
// implementation with ScriptCls::SetProgramAccess. ScriptStateAccess is the
// implementation over the interpreter's program state (numbered parameters,
// global list, frames and modal units), so the interpreter only constructs it.

namespace Interpreter {

class ProgramStateCls;

class ScriptProgramAccess {
public:
    virtual ~ScriptProgramAccess() = default;

    // Numbered parameter #n; the caller passes only 0 <= n <= 5000.
    virtual double GetParam(int n) = 0;
    virtual void SetParam(int n, double value) = 0;

    // Named parameter for a script, in program units where the name's unit
    // class asks for it. Names beginning "_" are global (0 when unknown);
    // other names live in the current frame (NaN when unknown).
    virtual double GetNamedParam(const char* name) = 0;
    // Sets a named parameter without any unit conversion ("_" names in the
    // global list, other names in the current frame).
    virtual void SetNamedParam(const char* name, double value) = 0;
};

// The Program functions over an interpreter's program state:
// - numbered parameters: state.numbered;
// - "_" names: state.globalParams (a system parameter is refreshed or written
//   through by the list itself); in inch mode (state.modal.units == 1) a
//   length (unit class 1) is divided by 25.4; steps per length unit (class 3)
//   and every other class are given unchanged, as the displays show them;
// - other names: the local list of the current frame (state.Current()).
class ScriptStateAccess : public ScriptProgramAccess {
public:
    explicit ScriptStateAccess(ProgramStateCls& programState) : state(programState) {}

    double GetParam(int n) override;
    void SetParam(int n, double value) override;
    double GetNamedParam(const char* name) override;
    void SetNamedParam(const char* name, double value) override;

private:
    ProgramStateCls& state;
};

}  // namespace Interpreter
