#pragma once
// The rows of the state pages that show interpreter data: a named parameter,
// a numbered parameter, an expression's value, a caption without a value,
// and the three rows of the active codes (G, M, and feed, speed and tool).
//
// Every row reads gInterpreter on the refresh tick only while it is showing,
// and only under a tried lock of the interpreter's sharedLock: looking a
// name up reorders the parameter list the engine's thread walks, so a tick
// that finds the interpreter busy keeps the last value. Rows keep the name,
// never a pointer to a list entry, between ticks. Message thread only.

#include "ui/panels/Comp_ValueBase.h"

#include <string>

namespace Interpreter
{
class InterpCls;
}

class Comp_ValueNamed : public Comp_BaseValue
{
public:
    // Names beginning with "_" are the interpreter's global parameters,
    // others the main program's own.
    void SetParamName(const juce::String& name);
    const std::string& GetParamName() const { return name; }
    void Refresh() override;

    // The value the row shows for the name: NaN when there is none; a
    // system length in inches when units is 1. The caller holds the
    // interpreter's sharedLock.
    static double ReadNamed(Interpreter::InterpCls& interp, const std::string& name);

private:
    std::string name;
};

class Comp_ValueParam : public Comp_BaseValue
{
public:
    void SetNumber(int n) { number = n; }
    int GetNumber() const { return number; }
    void Refresh() override;

private:
    int number = 0;
};

class Comp_ValueExpr : public Comp_BaseValue
{
public:
    void SetExpression(const juce::String& e) { expression = e.toStdString(); }
    juce::String GetExpression() const { return juce::String(expression); }
    void Refresh() override;

private:
    std::string expression;
};

// A caption (a heading) without a value.
class Comp_ValueLabel : public Comp_BaseValue
{
public:
    void Refresh() override;
};

// The active-code texts of an interpreter's modal state.
juce::String ActiveGCodesText(const Interpreter::InterpCls& interp);
juce::String ActiveMCodesText(const Interpreter::InterpCls& interp);
juce::String OtherCodesText(const Interpreter::InterpCls& interp);

class Comp_ValueGCodes : public Comp_BaseText
{
public:
    Comp_ValueGCodes();
    void Refresh() override;
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent&) override {}
};

class Comp_ValueMCodes : public Comp_BaseText
{
public:
    Comp_ValueMCodes();
    void Refresh() override;
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent&) override {}
};

class Comp_ValueOtherCodes : public Comp_BaseText
{
public:
    Comp_ValueOtherCodes();
    void Refresh() override;
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent&) override {}
};
