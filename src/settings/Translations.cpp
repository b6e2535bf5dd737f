/*
 * Holds the list of language files and the texts of the loaded language, and writes a template
 * file for translators. LoadLanguage fills a fresh Language object and then swaps the shared
 * pointer `current`; Translate, the two getters and WriteTemplate work on a snapshot taken through
 * Current(), so a swap in the middle does not disturb them. The language list is separate,
 * unsynchronised state that stays empty until ScanLanguages has run. ScanLanguages reads each file
 * just far enough to find its name, while LoadLanguage reads the whole file.
 */
#include "settings/Translations.h"

#include "core/SafeFile.h"
#include "settings/Profile.h"

#include <atomic>
#include <unordered_map>

// Null until set from outside; the free Translate below checks for that.
Translations* gTranslations = nullptr;

namespace
{
// Lets juce::String be a key of std::unordered_map. Lookup compares whole strings, so keys are
// case-sensitive: "ok" does not find "OK".
struct StringHash
{
    size_t operator()(const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
};

using Table = std::unordered_map<juce::String, juce::String, StringHash>;

// Splits a file's text into lines at LF, CR or CR LF.
juce::StringArray SplitLines(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    return lines;
}

// Takes off all closing brackets at the end, not just one: "Deutsch))" gives "Deutsch". A string
// without one comes back unchanged.
juce::String DropClosingBrackets(juce::String s)
{
    while (s.endsWithChar(')'))
        s = s.dropLastCharacters(1);
    return s;
}

// A language file name must name a file inside "Lang": no folders, no "..".
bool IsPlainFileName(const juce::String& name)
{
    // An empty name fails here too, which is how LoadLanguage("") ends up with the built-in
    // English without touching the disk.
    return name.isNotEmpty() && !name.containsAnyOf("/\\") && name != "." && name != "..";
}

// An entry line "key=text": cut at every "=" outside double quotes; exactly
// one such "=" makes an entry. The key loses the "@" characters at its start.
bool ParseEntry(const juce::String& line, juce::String& key, juce::String& text)
{
    // Quotes only hide "=" and stay in the result: "a=b"=c, with those quotes in the line, gives
    // the key "a=b" still quoted and the text c. A quote that is not closed hides every later "=",
    // so such a line can end with no cut at all.
    bool inQuotes = false;
    int cut = -1;
    int count = 0;
    for (int i = 0; i < line.length(); ++i)
    {
        const juce::juce_wchar c = line[i];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == '=' && !inQuotes)
        {
            ++count;
            cut = i;
        }
    }
    // On this path key and text are left untouched, so a caller may use them only after true.
    if (count != 1)
        return false;

    key = line.substring(0, cut);
    // Spaces around the "=" are not trimmed: "OK = Gut" gives the key "OK " with a trailing space,
    // which does not match "OK".
    while (key.startsWithChar('@'))
        key = key.substring(1);
    text = line.substring(cut + 1);
    // The text may be empty: "OK=" is a valid entry and makes Translate return an empty string,
    // whereas "@=x" is refused because no key is left.
    return key.isNotEmpty();
}
} // namespace

// One loaded language. It is filled before it is published and not changed afterwards, which is
// why readers need no lock. With all fields empty it stands for the built-in English.
struct Translations::Language
{
    Table table;
    juce::String file;
    juce::String name;
};

// Starting with an empty Language keeps `current` non-null from the beginning, so the readers
// dereference it without a check.
Translations::Translations()
    : current(std::make_shared<const Language>())
{
}

Translations::~Translations() = default;

juce::File Translations::GetLanguageFolder()
{
    return GetApplicationFolder().getChildFile("Lang");
}

std::shared_ptr<const Translations::Language> Translations::Current() const
{
    // Pairs with the atomic_store in LoadLanguage. The returned copy shares ownership, so the old
    // table stays alive until the last reader lets go of it, even after a swap.
    return std::atomic_load(&current);
}

void Translations::ScanLanguages()
{
    // The array owns its entries, so clearing it deletes them: a pointer obtained from GetLanguage
    // must not be used after a new scan.
    languages.clear();
    // Added before the folder is looked at, so the list has this entry even without a "Lang"
    // folder, and languages[0] below is valid.
    languages.add(new LanguageEntry{ "English", "" });

    const juce::File folder = GetLanguageFolder();
    if (!folder.isDirectory())
        return;

    // In the folder's own order; the menu shows them as found.
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, "*.txt"))
    {
        juce::String text;
        // An unreadable file is skipped and the scan goes on with the next one.
        if (!ReadTextFile(file, text))
            continue;

        juce::String name;
        for (juce::String line : SplitLines(text))
        {
            line = line.trim();
            if (line.isEmpty() || line.startsWithChar(';'))
                continue;
            if (line.startsWithIgnoreCase("(name,"))
            {
                // 6 is the length of "(name,". For "(name, Deutsch )" the steps give "Deutsch )",
                // then "Deutsch " and finally "Deutsch"; the second trim removes the space that
                // stood before the bracket.
                name = DropClosingBrackets(line.substring(6).trim()).trim();
                break;
            }
            if (line.startsWithChar('('))
                continue;
            break; // an entry before the name line: the file has no name
        }
        if (name.isEmpty())
            continue;

        // A file that calls itself exactly "English" gets no entry of its own but is attached to
        // entry 0, so it can replace the built-in texts. With several such files the last one
        // found wins; other names that occur twice are listed twice.
        if (name == "English")
            languages[0]->fileName = file.getFileName();
        else
            languages.add(new LanguageEntry{ name, file.getFileName() });
    }
}

bool Translations::LoadLanguage(const juce::String& fileName)
{
    // Filled through a non-const pointer while nobody else can see it; it becomes const when it is
    // published below.
    auto next = std::make_shared<Language>();
    bool hadEntries = false;

    juce::String text;
    // The name is checked before a path is built from it. A refused name and a failed read both
    // skip the block, which leaves an empty Language to be published and false as the result.
    if (IsPlainFileName(fileName) && ReadTextFile(GetLanguageFolder().getChildFile(fileName), text))
    {
        // Set as soon as the file was read, even if no entry follows.
        next->file = fileName;
        for (juce::String line : SplitLines(text))
        {
            line = line.trim();
            if (line.isEmpty() || line.startsWithChar(';'))
                continue;
            if (line.startsWith("(name,"))
            {
                next->name = DropClosingBrackets(line.substring(6));
                continue;
            }
            if (line.startsWithChar('('))
                continue;

            // Set before the line is parsed, so a file whose entry lines are all malformed still
            // counts as loaded, with an empty table.
            hadEntries = true;
            juce::String key, value;
            if (ParseEntry(line, key, value))
                next->table[key] = value; // a later entry replaces an earlier one
        }
    }

    // Published on failure too, so the previous language does not linger after a bad load. Nothing
    // may write to the object from here on.
    std::atomic_store(&current, std::shared_ptr<const Language>(std::move(next)));
    return hadEntries;
}

juce::String Translations::Translate(const juce::String& key) const
{
    // The snapshot is held until return, so the iterator stays valid while another thread swaps
    // the language.
    const std::shared_ptr<const Language> lang = Current();
    if (!lang->table.empty())
    {
        auto it = lang->table.find(key);
        if (it != lang->table.end())
            return it->second;
    }
    // "DlgShift/Zero" gives "Zero"; a key without "/" such as "OK" comes back whole. An English
    // text that itself contains "/" would lose everything before its last one.
    return key.fromLastOccurrenceOf("/", false, false);
}

int Translations::GetLanguageCount() const
{
    return languages.size();
}

const LanguageEntry* Translations::GetLanguage(int index) const
{
    // The list keeps ownership of the entry; the pointer is valid until the next ScanLanguages.
    if (index < 0 || index >= languages.size())
        return nullptr;
    return languages[index];
}

// This and GetCurrentName take separate snapshots, so two calls with a LoadLanguage between them
// can describe different languages. WriteTemplate reads both from one snapshot for that reason.
juce::String Translations::GetCurrentFile() const
{
    return Current()->file;
}

juce::String Translations::GetCurrentName() const
{
    return Current()->name;
}

bool Translations::WriteTemplate(const std::vector<MenuText>& menu)
{
    const std::shared_ptr<const Language> lang = Current();
    juce::String fileName = lang->file;
    juce::String name = lang->name;
    // Both are needed: the file name as the target and the name for the first line. If either is
    // missing, both fall back together, so a file name is not paired with a foreign name.
    if (fileName.isEmpty() || name.isEmpty())
    {
        fileName = "ENG.txt";
        name = "English";
    }

    juce::String out;
    const auto line = [&out](const juce::String& text) { out << text << "\r\n"; };
    // Writes one section: the comment line, "key=current text" for each key, and an empty line.
    // Untranslated keys get their English text, for example "DlgShift/Zero=Zero".
    const auto entries = [&](const char* comment, std::initializer_list<const char*> keys) {
        line(comment);
        for (const char* key : keys)
            line(juce::String(key) + "=" + Translate(key));
        line({});
    };

    // Has to come before the first entry, because ScanLanguages stops looking for the name at the
    // first entry line.
    line("(name," + name + ")");
    line({});
    entries(";General", { "OK", "Cancel", "Apply", "Close", "True", "False", "On", "Off", "Script",
                          "Firmware", "Info", "Warning", "Error", "Alert" });

    line(";Menu");
    for (const MenuText& item : menu)
    {
        if (item.path.startsWithChar('/'))
            continue;
        if (item.path.startsWithChar('@'))
            line({});
        juce::String key = item.path;
        // Strips any mix of leading marks: "@File/Open" becomes "File/Open", and "@/x" becomes
        // "x", since the test above sees just the first character.
        while (key.startsWithChar('@') || key.startsWithChar('/'))
            key = key.substring(1);
        // The text comes from the caller's item, not from Translate, so the caller decides what
        // the menu part shows.
        line(key + "=" + item.name);
    }
    line({});

    entries(";DlgShift", { "DlgShift/Shift", "DlgShift/Copy From", "DlgShift/Zero", "DlgShift/Extents To Zero",
                           "DlgShift/Extents To Position", "DlgShift/Extents To G-Code Line",
                           "DlgShift/Center To Zero", "DlgShift/Center To Position",
                           "DlgShift/Center To G-Code Line" });
    entries(";DlgScale", { "DlgScale/Scale" });
    entries(";DlgRotate", { "DlgRotate/Rotate", "DlgRotate/XY Plane", "DlgRotate/UV Plane" });
    entries(";DlgMirror", { "DlgMirror/Mirror" });
    entries(";DlgPoints", { "DlgPoints/Points", "DlgPoints/Source", "DlgPoints/Destination", "DlgPoints/Zero",
                            "DlgPoints/G-Code Line", "DlgPoints/Position", "DlgPoints/Camera", "DlgPoints/Add",
                            "DlgPoints/Update", "DlgPoints/Delete", "DlgPoints/Load ...", "DlgPoints/Save ..." });
    entries(";DlgWarp", { "DlgWarp/Warp", "DlgWarp/Load ...", "DlgWarp/Resolution", "DlgWarp/Count" });
    entries(";DlgCoord", { "DlgCoord/Copy From", "DlgCoord/Zero", "DlgCoord/Absolute Position",
                           "DlgCoord/Work Position", "DlgCoord/Work Offset", "DlgCoord/G-Code Extents",
                           "DlgCoord/G-Code Center", "DlgCoord/G-Code Line" });
    entries(";DlgCamera", { "DlgCamera/Camera" });
    entries(";DlgCameraOffset", { "DlgCameraOffset/Camera Offset", "DlgCameraOffset/Point 1",
                                  "DlgCameraOffset/Point 2" });
    entries(";DlgControllerParams", { "DlgControllerParams/Controller Parameters" });
    entries(";DlgLog", { "DlgLog/Log", "DlgLog/Clear", "DlgLog/Computer", "DlgLog/Device", "DlgLog/USB" });

    // These keys have no section. None contains "=" or "/": the first would make ParseEntry reject
    // the line, the second would cut the English fallback short.
    line(";Msg");
    for (const char* key : { "Help file does not exist!",
                             "Computer with at least dual core CPU is recommended for this software!",
                             "Computer with at least 1GB memory is recommended for this software!",
                             "Firmware version is not correct!", "Machine is running!",
                             "Controller is not connected!", "Error in script", "Error in G-Code",
                             "Can not execute MDI if machine is running.", "Machine is paused!",
                             "Can not execute MDI at this pause. MDI runs only at a program's own stop between two "
                             "lines (M0, M1, single step).",
                             "Can not execute MDI at this stop: the program had read past it when single step "
                             "was switched on. MDI runs at a later stop, once those lines have run.",
                             "Can not execute MDI at a stop of manual input. MDI runs at a program's own stop; "
                             "resume or stop the manual input first." })
        line(juce::String(key) + "=" + Translate(key));

    // Written beside the target and then renamed over it: a failed write
    // leaves the old file as it was.
    const juce::File folder = GetLanguageFolder();
    // Also succeeds when the folder already exists.
    if (!folder.createDirectory().wasOk())
        return false;
    const juce::File target = folder.getChildFile(fileName);
    // The byte count leaves out the terminating zero, so none ends up in the file.
    return ReplaceFileSafely(target.getFullPathName().toStdString(), out.toRawUTF8(), out.getNumBytesAsUTF8());
}

// Lets user-interface code ask for texts even while no Translations object exists, with the same
// fallback as the method. The pointer is read without synchronisation, so it must not be set or
// cleared while another thread may be calling this.
juce::String Translate(const juce::String& key)
{
    if (const Translations* t = gTranslations)
        return t->Translate(key);
    return key.fromLastOccurrenceOf("/", false, false);
}
