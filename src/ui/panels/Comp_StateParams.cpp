/*
 * Builds the rows of a page from a text file. Read cuts the text into lines, and AddLine splits
 * each into tokens, picks the row type by the first one and hands the new row to AddEntry, which
 * owns it and registers it for refreshes. This happens in the constructors, so the rows stand in
 * file order, and resizing only places what was built.
 */
#include "ui/panels/Comp_StateParams.h"

#include "core/SafeFile.h"
#include "settings/Profile.h"

#include <algorithm>
#include <climits>

namespace
{
// The largest number of decimals a row shows; more would only draw zeros.
constexpr int kMaxDecimals = 15;
} // namespace

Comp_StateParams::Comp_StateParams(const juce::String& fileName) : juce::Component(fileName), title(fileName)
{
    Read(GetProfileFolder().getChildFile(fileName));
}

Comp_StateParams::Comp_StateParams(const juce::File& file)
    : juce::Component(file.getFileName()), title(file.getFileName())
{
    Read(file);
}

Comp_StateParams::~Comp_StateParams() = default;

juce::StringArray Comp_StateParams::Tokenise(const juce::String& line)
{
    juce::StringArray tokens;
    if (line.isEmpty())
        return tokens;
    bool quoted = false;
    auto p = line.getCharPointer();
    auto start = p;
    for (;;)
    {
        // The position is noted before advancing, so a token ends in front of its separator. Two
        // spaces in a row give an empty token: "param  5" becomes "param", "" and "5", which
        // shifts the fields behind it. A quote left open makes the rest of the line one token.
        const auto here = p;
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == 0 || (c == ' ' && !quoted))
        {
            tokens.add(juce::String(start, here));
            if (c == 0)
                break;
            start = p;
        }
        else if (c == '"')
        {
            quoted = !quoted;
        }
    }
    return tokens;
}

juce::String Comp_StateParams::Trimmed(const juce::String& token)
{
    return token.trimCharactersAtStart("\"").trimCharactersAtEnd("\"");
}

long long Comp_StateParams::IntegerOf(const juce::String& token)
{
    auto p = token.getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<long long>(v * 10 + (*p - '0'), static_cast<long long>(INT_MAX) + 1);
    v = negative ? -v : v;
    return std::clamp<long long>(v, INT_MIN, static_cast<long long>(INT_MAX) + 1);
}

void Comp_StateParams::Read(const juce::File& file)
{
    juce::String text;
    if (!ReadTextFile(file, text))
        return;
    // One pass over the characters: indexing a long text by position would
    // walk it from its start for every line.
    auto p = text.getCharPointer();
    auto start = p;
    for (;;)
    {
        const auto here = p;
        const juce::juce_wchar c = p.getAndAdvance();
        // The terminating zero also ends a line, so the last one needs no newline. If the text
        // does end with one, the extra empty line has no tokens and adds nothing.
        if (c != 0 && c != '\n')
            continue;
        juce::String line(start, here);
        // A carriage return left in place would stick to the last token, and "gcodes" would no
        // longer match.
        if (line.endsWithChar('\r'))
            line = line.dropLastCharacters(1);
        AddLine(line);
        if (c == 0)
            break;
        start = p;
    }
}

void Comp_StateParams::AddLine(const juce::String& line)
{
    if (line.startsWithChar(';'))
        return;
    if (line.startsWith("---"))
    {
        AddEntry(*this, nullptr);
        return;
    }
    const juce::StringArray t = Tokenise(line);
    // These keywords need exactly two tokens, so a text with spaces must be quoted: label "Tool
    // data" works, while label Tool data has three tokens and is dropped.
    if (t.size() == 2)
    {
        if (t[0] == "name")
        {
            // A title that trims to nothing would give a tab without a name,
            // which the tab bar leaves out: the file name stays.
            const juce::String name = Trimmed(t[1]);
            if (name.isNotEmpty())
                title = name;
        }
        else if (t[0] == "panel")
        {
            if (t[1] == "gcodes")
                AddEntry(*this, std::make_unique<Comp_ValueGCodes>());
            else if (t[1] == "mcodes")
                AddEntry(*this, std::make_unique<Comp_ValueMCodes>());
            else if (t[1] == "othercodes")
                AddEntry(*this, std::make_unique<Comp_ValueOtherCodes>());
        }
        else if (t[0] == "label")
        {
            auto row = std::make_unique<Comp_ValueLabel>();
            // The reference stays valid after the move, since only ownership passes to the page.
            Comp_ValueLabel& label = *row;
            AddEntry(*this, std::move(row));
            label.SetName(Trimmed(t[1]));
            juce::Font f = label.GetNameLabel().getFont();
            f.setBold(true);
            f.setHeight(f.getHeight() + 2.0f);
            label.GetNameLabel().setFont(f);
            label.SetValueText({});
        }
        return;
    }
    // Tokens after the fourth are ignored, so an unquoted caption is cut to its first word.
    if (t.size() < 4)
        return;
    Comp_BaseValue* row = nullptr;
    if (t[0] == "named")
    {
        auto r = std::make_unique<Comp_ValueNamed>();
        row = r.get();
        AddEntry(*this, std::move(r));
        static_cast<Comp_ValueNamed*>(row)->SetParamName(t[1]);
    }
    else if (t[0] == "param")
    {
        auto r = std::make_unique<Comp_ValueParam>();
        row = r.get();
        AddEntry(*this, std::move(r));
        // A number beyond an int is beyond the parameters as well: -1 shows "---".
        const long long n = IntegerOf(t[1]);
        static_cast<Comp_ValueParam*>(row)->SetNumber(n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : -1);
    }
    else if (t[0] == "expr")
    {
        auto r = std::make_unique<Comp_ValueExpr>();
        row = r.get();
        AddEntry(*this, std::move(r));
        static_cast<Comp_ValueExpr*>(row)->SetExpression(Trimmed(t[1]));
    }
    else
    {
        return;
    }
    // "B" and negative numbers both give -1, "40" is held to 15, and text without leading digits
    // counts as 0.
    const int format =
        t[2] == "B" ? -1 : static_cast<int>(std::clamp<long long>(IntegerOf(t[2]), -1, kMaxDecimals));
    row->SetDecimals(format);
    if (format < 0)
    {
        juce::Font f = row->GetValueLabel().getFont();
        f.setHeight(f.getHeight() - 6.0f);
        row->GetValueLabel().setFont(f);
    }
    row->SetName(Trimmed(t[3]));
}

void Comp_StateParams::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    area.removeFromLeft(std::min(2, area.getWidth()));
    area.setWidth(area.getWidth() <= 18 ? 0 : area.getWidth() - 18);
    area.removeFromTop(std::min(2, area.getHeight()));
    LayOut(area, false);
}
