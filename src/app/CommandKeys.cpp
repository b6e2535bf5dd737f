// The shortcut-key file "Keys.txt": its built-in defaults, its reader and
// its writers (construction writes the defaults; the settings window writes
// the keys it edits and keeps the file's other lines).

#include "app/Command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "app/Alerts.h"
#include "core/SafeFile.h"
#include "settings/Profile.h"
#include "core/Report.h"

namespace
{
// Splits at sep; text between double quotes is not split. Each part is
// taken whole between two separators, so a line costs time in proportion to
// its length.
juce::StringArray SplitQuoted(const juce::String& text, juce::juce_wchar sep)
{
    juce::StringArray parts;
    bool quoted = false;
    auto start = text.getCharPointer();
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '"')
            quoted = !quoted;
        else if (c == sep && !quoted)
        {
            parts.add(juce::String(start, p));
            start = p + 1;
        }
    }
    parts.add(juce::String(start));
    return parts;
}

// Decimal 64-bit: leading blanks and a sign allowed, reading stops at the
// first other character. No digits, or a number beyond 64 bits, gives 0 and
// false.
bool ReadKeyValue(const juce::String& piece, int64_t& value)
{
    const std::string s = piece.toStdString();
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    value = 0;
    if (end == s.c_str() || errno == ERANGE)
        return false;
    value = static_cast<int64_t>(v);
    return true;
}

// The built-in key of a path; 0 when it has none.
int64_t DefaultKeyOf(const juce::String& path)
{
    for (const CommandKeyEntry& d : Command::GetDefaultKeys())
        if (d.path == path)
            return d.keyValue;
    return 0;
}

// Hexadecimal; characters other than hex digits are ignored. All bits set
// (-1), or more than 32 bits, gives 0.
int ReadBinding(const juce::String& piece)
{
    uint64_t v = 0;
    for (auto p = piece.getCharPointer(); !p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(*p);
        if (digit < 0)
            continue;
        v = (v << 4) | static_cast<uint64_t>(digit);
        if (v > 0xffffffffu)
            return 0;
    }
    if (v == 0xffffffffu)
        return 0;
    return static_cast<int>(static_cast<uint32_t>(v));
}

// A UTF-16 byte-order mark (either order) first: zero bytes are part of the text.
bool IsUtf16(const FileBytes& bytes)
{
    if (bytes.size() < 2)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return (b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff);
}

// The path of a key line as the reader takes it: false for a line it skips
// (too long, or not one "=" outside double quotes). The line has no line
// break left.
bool SplitKeyLine(const juce::String& line, juce::StringArray& halves)
{
    if (line.length() > Command::kMaxKeyLine)
        return false;
    halves = SplitQuoted(line, '=');
    return halves.size() == 2;
}

// The file's lines as the reader sees them: split at line feeds, a carriage
// return before the feed dropped.
juce::StringArray KeyFileLines(const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens(text, "\n", "");
    for (juce::String& line : lines)
        if (line.endsWithChar('\r'))
            line = line.dropLastCharacters(1);
    return lines;
}

bool HasBinding(const CommandKeyEntry& e)
{
    return e.keyValue != 0 || e.keyText.isNotEmpty() || (e.binding != 0 && e.binding != -1);
}

juce::String Unquote(const juce::String& s)
{
    if (s.length() >= 2 && ((s.startsWithChar('"') && s.endsWithChar('"'))
                            || (s.startsWithChar('\'') && s.endsWithChar('\''))))
        return s.substring(1, s.length() - 1);
    return s;
}
} // namespace

std::vector<CommandKeyEntry> Command::GetDefaultKeys()
{
    static const struct
    {
        const char* path;
        int64_t key;
        int binding;
    } kDefaults[] = {
        {"View/Top View", 268435646, 0},
        {"View/Side View", 268435647, 0},
        {"View/Front View", 268435648, 0},
        {"View/Perspective View", 268435649, 0},
        {"View/Zoom In", 268435650, 0},
        {"View/Zoom Out", 268435651, 0},
        {"View/Zoom Position", 268435652, 0},
        {"View/Zoom Part", 268435653, 0},
        {"View/Follow Position", 268435654, 0},
        {"View/Center Zero", 268435655, 0},
        {"Program/Lines/Next", 268435543, 0},
        {"Program/Lines/Next Page", 268435542, 0},
        {"Program/Lines/Previous", 268435536, 0},
        {"Program/Lines/Previous Page", 268435541, 0},
        {"Program/Lines/Find Comment", 8589934694LL, 0},
        {"Program/MDI/Show History", 268435538, 0},
        {"Program/Bookmarks/Select Next", 12884901958LL, 0},
        {"Program/Bookmarks/Toggle", 9, 0},
        {"Program/Copy To Clipboard", 8589934691LL, 0},
        {"Program/Paste From Clipboard", 8589934710LL, 0},
        {"Machine/Emergency Stop", 27, 0},
        {"Machine/Pause", 8, 0},
        {"Jog Axis X-", 8858370129LL, 0x1001},
        {"Jog Axis X+", 8858370131LL, 0x1002},
        {"Jog Axis Y-", 8858370132LL, 0x1003},
        {"Jog Axis Y+", 8858370130LL, 0x1004},
        {"Jog Axis Z-", 8858370303LL, 0x1005},
        {"Jog Axis Z+", 8858370147LL, 0x1006},
        {"Jog Axis A-", 0, 0x1007},
        {"Jog Axis A+", 0, 0x1008},
        {"Jog Axis X- Step", 13153337425LL, 0x2001},
        {"Jog Axis X+ Step", 13153337427LL, 0x2002},
        {"Jog Axis Y- Step", 13153337428LL, 0x2003},
        {"Jog Axis Y+ Step", 13153337426LL, 0x2004},
        {"Jog Axis Z- Step", 13153337599LL, 0x2005},
        {"Jog Axis Z+ Step", 13153337443LL, 0x2006},
        {"Jog Axis A- Step", 0, 0x2007},
        {"Jog Axis A+ Step", 0, 0x2008},
    };
    std::vector<CommandKeyEntry> out;
    for (const auto& d : kDefaults)
        out.push_back({d.path, d.key, {}, d.binding});
    return out;
}

std::vector<CommandKeyEntry> Command::ParseKeys(const juce::String& text, juce::StringArray* problems,
                                                const PathCheck& isCommand)
{
    std::vector<CommandKeyEntry> out;
    std::map<juce::String, size_t> index;
    int number = 0;
    for (const juce::String& line : KeyFileLines(text))
    {
        ++number;
        juce::StringArray halves;
        if (!SplitKeyLine(line, halves))
        {
            if (problems == nullptr)
                continue;
            if (line.length() > kMaxKeyLine)
                problems->add("line " + juce::String(number) + " is longer than " + juce::String(kMaxKeyLine)
                              + " characters");
            else if (line.trim().isNotEmpty())
                problems->add("line " + juce::String(number) + " is not a key line");
            continue;
        }
        const juce::StringArray pieces = SplitQuoted(halves[1], '/');
        CommandKeyEntry e;
        e.path = halves[0];
        e.line = number;
        if (!ReadKeyValue(pieces[0], e.keyValue))
        {
            // A hand-edited key gone wrong; a command with a key of its own
            // (the emergency stop's Escape) keeps it.
            e.keyValue = DefaultKeyOf(e.path);
            if (problems != nullptr)
                problems->add("line " + juce::String(number) + ": the key of " + e.path + " is not a number");
        }
        if (isCommand && !isCommand(e.path) && problems != nullptr)
            problems->add("line " + juce::String(number) + " names no command (" + e.path + ")");
        if (pieces.size() > 1)
            e.keyText = Unquote(pieces[1]);
        if (pieces.size() > 2)
            e.binding = ReadBinding(pieces[2]);
        const auto it = index.find(e.path);
        if (it != index.end())
        {
            out[it->second] = e;
            continue;
        }
        index.emplace(e.path, out.size());
        out.push_back(e);
    }
    return out;
}

bool Command::ReadKeysFileText(const juce::File& file, juce::String& text, juce::String& why)
{
    FileBytes bytes;
    std::string notRead;
    const juce::int64 size = file.getSize();
    if (!file.existsAsFile())
        why = "is not a file";
    else if (size > kMaxKeysFileBytes)
        why = "is too large for a key file (" + juce::String(size) + " bytes)";
    else if (!ReadInputFile(file.getFullPathName().toRawUTF8(), bytes, &notRead))
        why = notRead.empty() ? juce::String("cannot be read") : "cannot be read: " + juce::String(notRead);
    else if (!IsUtf16(bytes) && bytes.size() > 0 && std::memchr(bytes.data(), 0, bytes.size()) != nullptr)
        why = "is not a text file";
    else
    {
        text = TextFromFileBytes(bytes.data(), bytes.size());
        return true;
    }
    return false;
}

std::vector<CommandKeyEntry> Command::LoadKeysFile(const juce::File& file, juce::String& problem,
                                                   const PathCheck& isCommand)
{
    problem.clear();
    if (file == juce::File() || !file.exists())
    {
        // Written so that the operator finds the keys to edit; Escape is the
        // emergency stop also when the file cannot be written.
        std::vector<CommandKeyEntry> entries = GetDefaultKeys();
        if (file != juce::File())
            WriteKeysFile(file, entries);
        return entries;
    }

    juce::String why;
    juce::StringArray lineProblems;
    std::vector<CommandKeyEntry> entries;
    juce::String text;
    if (ReadKeysFileText(file, text, why))
    {
        entries = ParseKeys(text, &lineProblems, isCommand);
        if (entries.empty() && !lineProblems.isEmpty())
            why = "holds no key line (" + lineProblems[0] + ")";
    }

    const juce::String name = file.getFullPathName();
    if (why.isNotEmpty())
    {
        // The file stays as it is: the operator may mend it.
        problem = "The shortcut key file " + name + " " + why + ". The built-in keys are used; the file is left as it is.";
        return GetDefaultKeys();
    }
    if (!lineProblems.isEmpty())
    {
        problem = "The shortcut key file " + name + ": " + lineProblems[0];
        if (lineProblems.size() > 1)
            problem << " (and " << (lineProblems.size() - 1) << " more " << (lineProblems.size() > 2 ? "lines" : "line")
                    << ")";
        problem << "; skipped.";
    }
    return entries;
}

juce::String Command::FormatKeyLine(const CommandKeyEntry& e)
{
    juce::String line = e.path + "=" + juce::String(e.keyValue);
    if (e.keyText.isNotEmpty() || e.binding != 0)
        line += "/\"" + e.keyText + "\"";
    if (e.binding != 0 && e.binding != -1)
        line += "/" + juce::String::toHexString(static_cast<uint32_t>(e.binding));
    return line + "\n";
}

bool Command::WriteKeysFile(const juce::File& file, const std::vector<CommandKeyEntry>& entries)
{
    std::string bytes;
    for (const CommandKeyEntry& e : entries)
        if (HasBinding(e))
            bytes += FormatKeyLine(e).toStdString();
    if (ReplaceFileSafely(file.getFullPathName().toStdString(), bytes.data(), bytes.size()))
        return true;
    Report::Log("The shortcut keys could not be written to " + file.getFullPathName().toStdString());
    return false;
}

juce::String Command::MergeKeyLines(const juce::String& oldText, const std::vector<CommandKeyEntry>& entries,
                                    const PathCheck& edited)
{
    // The line each path is to have; a later entry of a path wins, as a
    // later line does in the reader.
    std::map<juce::String, const CommandKeyEntry*> byPath;
    for (const CommandKeyEntry& e : entries)
        byPath[e.path] = &e;
    const auto rewritten = [&](const juce::String& path) { return edited(path) || byPath.count(path) != 0; };

    // The old lines as they were written, their carriage returns too; the
    // text's last line end closes its last line and begins none.
    juce::StringArray raw;
    raw.addTokens(oldText, "\n", "");
    if (oldText.endsWithChar('\n'))
        raw.remove(raw.size() - 1);
    // The path of each line of a rewritten path (none for the other lines).
    std::vector<std::optional<juce::String>> pathOf(static_cast<size_t>(raw.size()));
    std::map<juce::String, int> lastLineOf;
    for (int i = 0; i < raw.size(); ++i)
    {
        const juce::String line = raw[i].endsWithChar('\r') ? raw[i].dropLastCharacters(1) : raw[i];
        juce::StringArray halves;
        if (SplitKeyLine(line, halves) && rewritten(halves[0]))
        {
            pathOf[static_cast<size_t>(i)] = halves[0];
            lastLineOf[halves[0]] = i;
        }
    }

    // Every line stays where it stands; the line of a rewritten path that
    // the reader takes (its last) becomes the path's new line, in place, and
    // its earlier ones, which that line overrode, go.
    juce::String text;
    std::set<juce::String> placed;
    for (int i = 0; i < raw.size(); ++i)
    {
        const juce::String& written = raw[i];
        const std::optional<juce::String>& rewrittenPath = pathOf[static_cast<size_t>(i)];
        if (!rewrittenPath)
        {
            text << written << "\n";
            continue;
        }
        const juce::String& path = *rewrittenPath;
        const auto entry = byPath.find(path);
        if (lastLineOf[path] != i || entry == byPath.end() || !HasBinding(*entry->second))
            continue;
        placed.insert(path);
        text << FormatKeyLine(*entry->second);
    }
    // The bindings of paths that had no line, at the end in the entries' order.
    for (const CommandKeyEntry& e : entries)
    {
        const CommandKeyEntry& last = *byPath[e.path];
        if (HasBinding(last) && placed.insert(e.path).second)
            text << FormatKeyLine(last);
    }
    return text;
}

bool Command::UpdateKeysFile(const juce::File& file, const std::vector<CommandKeyEntry>& entries,
                             const PathCheck& edited, std::vector<CommandKeyEntry>* written)
{
    juce::String oldText;
    if (file.exists())
    {
        // A file that cannot be read as text is not replaced: what it holds
        // is not known.
        juce::String why;
        if (!ReadKeysFileText(file, oldText, why))
        {
            Report::Log("The shortcut keys were not saved: " + file.getFullPathName().toStdString() + " "
                        + why.toStdString());
            return false;
        }
    }
    const juce::String text = MergeKeyLines(oldText, entries, edited);
    const std::string bytes = text.toStdString();
    if (!ReplaceFileSafely(file.getFullPathName().toStdString(), bytes.data(), bytes.size()))
    {
        Report::Log("The shortcut keys could not be written to " + file.getFullPathName().toStdString());
        return false;
    }
    if (written != nullptr)
        *written = ParseKeys(text);
    return true;
}

int Command::ValidBinding(int id, int binding)
{
    const int input = binding & 0xff;
    const int bits = binding & ~0xff;
    if (binding == 0 || input < 1 || input > 8)
        return 0;
    const bool jog = id >= kFirstJogInputId && id <= kLastJogInputId;
    if (jog)
        return (bits == 0x1000 || bits == 0x2000 || bits == 0x4000 || bits == 0x8000) ? binding : 0;
    return bits == 0x100 ? binding : 0;
}

juce::File Command::GetKeysFile()
{
    return GetProfileFile("Keys.txt");
}

void Command::ApplyKeys(const std::vector<CommandKeyEntry>& entries)
{
    std::map<juce::String, const CommandKeyEntry*> byPath;
    for (const CommandKeyEntry& e : entries)
        byPath[e.path] = &e;   // a later line of the same path wins
    for (int id = 0; id < kCount; ++id)
    {
        CommandItem* item = GetItem(id);
        if (item == nullptr || item->path.startsWithChar('/'))
            continue;
        item->keyValue = 0;
        item->keyText.clear();
        item->keyFlags = 0;
        const auto it = byPath.find(item->path);
        if (it != byPath.end())
        {
            item->keyValue = it->second->keyValue;
            item->keyText = it->second->keyText;
            item->keyFlags = ValidBinding(id, it->second->binding);
        }
        UpdateItemText(item);
    }
    RebuildKeyList();
}
