/*
 * Turns a line-based text of layers, paths and points into a program in two stages. Convert loads
 * the file and has Read fill the layers of a GCode_ImportWriter; Generate then runs the geometry
 * passes over those layers and writes the program, and it is reached only when Read succeeded. The
 * names collected in drillLayers link the two stages, since Generate looks each layer up there to
 * choose how it is written. PathsImportThread runs Convert through ImportFrame on its own copy of
 * the options, and the error text passes by reference through all the stages into its member.
 */
#include "import/PathsImport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "core/SafeFile.h"
#include "import/CSV2GCode.h"
#include "import/DxfHpglProgram.h"
#include "import/GCodeImportWriter.h"
#include "import/ImportFrame.h"
#include "interp/LineList.h"

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of a line (at most max of them; false when it has more).
bool SplitWords(const char* line, size_t length, std::vector<std::string>& words, size_t max)
{
    // The limit is tested only once a further word has been found, so trailing blanks do no harm:
    // with max 4, "1 2 3 4 " passes and "1 2 3 4 5" fails. On failure words still holds the first
    // max words.
    words.clear();
    size_t p = 0;
    while (true) {
        while (p < length && IsBlank(line[p]))
            ++p;
        if (p >= length)
            return true;
        const size_t start = p;
        while (p < length && !IsBlank(line[p]))
            ++p;
        if (words.size() == max)
            return false;
        words.emplace_back(line + start, p - start);
    }
}

bool IsNan(const std::string& word)
{
    // Setting bit 0x20 folds ASCII capitals to small letters, so "NaN" and "NAN" match too; a
    // signed "-nan" has four characters and does not.
    return word.size() == 3 && (word[0] | 0x20) == 'n' && (word[1] | 0x20) == 'a' && (word[2] | 0x20) == 'n';
}

// Whether the whole word is a decimal number: sign, digits, point, digits,
// exponent.
bool IsDecimal(const std::string& w)
{
    // digits counts on both sides of the point, so "5." and ".5" pass while "+" and "." fail. An
    // exponent needs a digit of its own: "1e3" passes, "1e" does not.
    size_t p = 0, digits = 0;
    const auto isDigit = [&w](size_t i) { return i < w.size() && w[i] >= '0' && w[i] <= '9'; };
    if (p < w.size() && (w[p] == '+' || w[p] == '-'))
        ++p;
    while (isDigit(p))
        ++p, ++digits;
    if (p < w.size() && w[p] == '.')
        for (++p; isDigit(p); ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (p < w.size() && (w[p] == 'e' || w[p] == 'E')) {
        ++p;
        if (p < w.size() && (w[p] == '+' || w[p] == '-'))
            ++p;
        if (!isDigit(p))
            return false;
        while (isDigit(p))
            ++p;
    }
    return p == w.size();
}

// A whole word as a number; "nan" gives unset when allowed.
bool ReadWord(const std::string& word, bool allowUnset, double* value)
{
    // This has to come before the decimal test, which would refuse the letters of "nan".
    if (allowUnset && IsNan(word)) {
        *value = Position9::kUnset;
        return true;
    }
    // Length and shape are tested first, so ReadNumber sees only plain decimal words of limited
    // length.
    return word.size() <= (size_t)CSV2GCode::kRowLimit && IsDecimal(word) &&
           CSV2GCode::ReadNumber(word.data(), word.size(), value);
}

juce::String LineError(size_t line, const char* text)
{
    return "line " + juce::String((juce::int64)line + 1) + ": " + text;
}

void WriteLine(Interpreter::LineListCls& program, const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    // Longer texts are cut to kLineListAppendMax bytes, which also keeps the cast to int within
    // range.
    const size_t n = std::strlen(bytes);
    program.AppendLine((int)std::min(n, (size_t)Interpreter::kLineListAppendMax), bytes);
}
} // namespace

namespace PathsImport
{
bool Read(const char* text, size_t size, GCode_ImportWriter& writer, juce::StringArray& drillLayers,
          juce::String& error, const Step& step)
{
    // Counts the lines exactly as the loop below walks them, so that step gets a matching total. A
    // final line break opens no further line: "a\nb" and "a\nb\n" both give 2.
    size_t lines = 0;
    for (const char* p = text; p != nullptr && p < text + size; ++lines) {
        p = static_cast<const char*>(std::memchr(p, '\n', (size_t)(text + size - p)));
        if (p != nullptr)
            ++p;
    }
    ImportLayer* layer = nullptr;
    ImportPath* path = nullptr;
    int64_t points = 0;
    std::vector<std::string> words;
    size_t index = 0;
    for (size_t pos = 0; pos < size; ++index) {
        if (step && !step(index, lines)) {
            error = "stopped";
            return false;
        }
        const char* begin = text + pos;
        const char* end = static_cast<const char*>(std::memchr(begin, '\n', size - pos));
        size_t length = end != nullptr ? (size_t)(end - begin) : size - pos;
        // Must run before the carriage returns are stripped, as pos needs the full length of the
        // line. Without a final line break pos ends at size + 1, which also ends the loop.
        pos += length + 1;
        while (length > 0 && begin[length - 1] == '\r')
            --length;
        size_t first = 0;
        while (first < length && IsBlank(begin[first]))
            ++first;
        if (first == length || begin[first] == '#')
            continue;
        const char* line = begin + first;
        const size_t rest = length - first;

        // Handled before the split into words, because a layer name may hold blanks and more than
        // four words. The character after "layer" must be a blank, so "layers" is no layer
        // statement; "layer" alone selects the layer with an empty name.
        if (rest >= 5 && std::strncmp(line, "layer", 5) == 0 && (rest == 5 || IsBlank(line[5]))) {
            size_t n = 5;
            while (n < rest && IsBlank(line[n]))
                ++n;
            layer = writer.GetLayer(juce::String::fromUTF8(line + n, (int)(rest - n)));
            // Without this reset, points following the layer line would go into a path of the
            // previous layer; now they are an error until a new path statement comes.
            path = nullptr;
            continue;
        }
        if (!SplitWords(line, rest, words, 4)) {
            error = LineError(index, "too many words");
            return false;
        }
        const std::string& keyword = words[0];
        if (keyword == "tool" || keyword == "drill" || keyword == "path") {
            if (layer == nullptr) {
                error = LineError(index, "no layer before it");
                return false;
            }
            if (keyword == "drill") {
                if (words.size() != 1) {
                    error = LineError(index, "drill takes no value");
                    return false;
                }
                // A layer may be selected again and marked again, so its name is added just once.
                drillLayers.addIfNotAlreadyThere(layer->GetName());
            } else if (keyword == "path") {
                if (words.size() != 1) {
                    error = LineError(index, "path takes no value");
                    return false;
                }
                path = new ImportPath();
                layer->AddPath(path);
            } else {
                double number = 0, diameter = 0;
                // The order of the tests matters: number is examined only after ReadWord has set
                // it. It must be whole and within +-2147483647 so that the cast to int below is
                // defined: "3.0" and "1e3" pass, "2.5" fails. A diameter not given stays 0.
                if (words.size() < 2 || words.size() > 3 || !ReadWord(words[1], false, &number) ||
                    number != std::floor(number) || std::fabs(number) > 2147483647.0 ||
                    (words.size() == 3 && !ReadWord(words[2], false, &diameter))) {
                    error = LineError(index, "tool needs a tool number and may have a diameter");
                    return false;
                }
                layer->SetTool((int)number, diameter);
            }
            continue;
        }
        // With three words v[3] keeps its 0, a straight segment. An unknown keyword also ends up
        // here and fails, either by having too few words or by not being a number.
        double v[4] = {0, 0, 0, 0};
        bool ok = words.size() >= 3;
        for (size_t k = 0; ok && k < words.size(); ++k)
            ok = ReadWord(words[k], true, &v[k]);
        if (!ok) {
            error = LineError(index, "not a statement or a point X Y Z [BULGE]");
            return false;
        }
        if (path == nullptr) {
            error = LineError(index, "a point before any path");
            return false;
        }
        // Counts over all layers and before the point is stored, so exactly kImportMaxPoints
        // points are accepted and the next one fails.
        if (++points > kImportMaxPoints) {
            error = LineError(index, "more than 10000000 points");
            return false;
        }
        path->AddPoint(v[0], v[1], v[2], v[3]);
    }
    return true;
}

bool Generate(const ImportCADOptions& o, GCode_ImportWriter& w, const juce::StringArray& drillLayers,
              Interpreter::LineListCls& program, juce::String& error)
{
    // The writer needs its output before the first Printf. The function has a single exit, so the
    // output is always detached again at the end and the writer keeps no pointer to program.
    w.SetOutput(&program);
    w.Printf("%%");
    w.FlushLine();
    DxfHpglProgram::Configure(w, o);

    bool ok = true;
    // UseUVW interpolates the arcs even when InterpolateArcs is off, and the copy comes second so
    // that U V W receive the interpolated points as well.
    if (o.InterpolateArcs || o.UseUVW) {
        ok = w.InterpolateArcs();
        if (ok && o.UseUVW) {
            w.AxesUVW = true;
            w.CopyXYZToUVW();
        }
    }
    // Prepare is skipped once interpolation has failed. The failure still falls through to the
    // closing "%", so the program ends in the same way either way.
    ok = ok && w.Prepare();
    if (!ok) {
        error = "more than 10000000 points";
        WriteLine(program, ";  Error: " + error);
    } else if (w.GetPathCount() < 1) {
        WriteLine(program, "(no elements)");
    } else {
        w.Header();
        for (ImportLayer* layer : w.GetLayersByToolAndName()) {
            if (drillLayers.contains(layer->GetName()))
                w.WriteDrillLayer(layer->GetName());
            else
                w.WriteLayer(layer->GetName(), 0);
        }
        w.Footer();
    }
    w.Printf("%%");
    w.FlushLine();
    w.SetOutput(nullptr);
    return ok;
}

bool Convert(const ImportCADOptions& options, Interpreter::LineListCls& program, ImportProgress& progress,
             juce::String& error)
{
    juce::String text;
    std::string why;
    if (options.FileName.isEmpty() || !ReadTextFile(juce::File(options.FileName), text, &why)) {
        error = "cannot read " + options.FileName;
        if (!why.empty())
            error << ": " << juce::String::fromUTF8(why.c_str());
        return false;
    }
    // Set only after the file was read, so a failed read leaves program as it was.
    program.SetFileName(options.FileName.toWideCharPointer());
    GCode_ImportWriter writer;
    juce::StringArray drillLayers;
    const bool read = Read(text.toRawUTF8(), text.getNumBytesAsUTF8(), writer, drillLayers, error,
                           [&progress](size_t line, size_t lines) { return progress.Step(line, lines); });
    return read && Generate(options, writer, drillLayers, program, error);
}
} // namespace PathsImport

PathsImportThread::PathsImportThread() : juce::Thread("Paths2GCode")
{
}

PathsImportThread::~PathsImportThread()
{
    // The negative timeout waits without limit: run uses options and error, which must not be
    // destroyed under it.
    stopThread(-1);
}

bool PathsImportThread::StartConversion(const ImportCADOptions& newOptions)
{
    // run uses both members, so they are changed inside the callback handed to ImportFrame::Start
    // rather than ahead of it. newOptions is captured by reference and is valid only during this
    // call.
    return ImportFrame::Start(*this, [this, &newOptions] {
        options = newOptions;
        error.clear();
    });
}

juce::String PathsImportThread::GetError() const
{
    return error;
}

void PathsImportThread::run()
{
    ImportFrame::Run(*this, [this](Interpreter::LineListCls& program, ImportProgress& progress) {
        return PathsImport::Convert(options, program, progress, error);
    });
}
