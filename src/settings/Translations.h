#pragma once
// Translated user-interface texts and the language files "Lang/*.txt".
//
// A text is named by a key made of a section, "/" and the English text
// ("DlgShift/Zero"), or by the English text alone ("OK"). Translate returns
// the current language's text for the key, else the English text: the part of
// the key after its last "/".
//
// A language file is UTF-8 text. Each line is trimmed, then:
//   empty or beginning with ";"   a comment
//   "(name,<Language>)"           names the language
//   any other "(..."              ignored
//   key=text                      an entry; "=" inside double quotes does not
//                                 count, a line with no or several "=" is
//                                 ignored, "@" at the start of the key is dropped
//
// Threads: Translate may be called on any thread at any time while the object
// exists. LoadLanguage builds the new table aside and swaps it in atomically,
// so a reader sees either the old language or the new one, never a half-filled
// table. ScanLanguages, LoadLanguage and WriteTemplate run on the message thread.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct LanguageEntry
{
    juce::String name;     // as the language menu shows it
    juce::String fileName; // file name inside "Lang", without folder; "" for the built-in English
};

// One entry of the menu as the language template lists it: its menu path and
// its current name. A path beginning with "@" starts a new group (an empty
// line before it); a path beginning with "/" is no menu entry and is left out.
struct MenuText
{
    juce::String path;
    juce::String name;
};

class Translations
{
public:
    Translations();
    ~Translations();

    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // Rebuilds the language list: entry 0 the built-in English, then one entry
    // per "Lang/*.txt" file that names its language.
    void ScanLanguages();

    // Loads "Lang/<fileName>" as the current language (an empty name gives the
    // built-in English). True when the file was read and held at least one
    // entry-kind line. On failure every text falls back to English.
    bool LoadLanguage(const juce::String& fileName);

    // The current language's text for the key, else the part after the last "/".
    juce::String Translate(const juce::String& key) const;

    int GetLanguageCount() const;
    // Null when the index is negative or not below the count.
    const LanguageEntry* GetLanguage(int index) const;

    // File name and name of the loaded language ("" for English).
    juce::String GetCurrentFile() const;
    juce::String GetCurrentName() const;

    // Writes a template language file "Lang/<current file>" ("ENG.txt" named
    // English when no language is loaded) with every known key and its current
    // text; the menu part lists the menu entries handed in, in their order.
    // False when the file could not be written (the old file then stays).
    bool WriteTemplate(const std::vector<MenuText>& menu);

    // The language folder "Lang" inside the application folder.
    static juce::File GetLanguageFolder();

private:
    struct Language;

    std::shared_ptr<const Language> Current() const;

    juce::OwnedArray<LanguageEntry> languages;
    // The loaded language; replaced as a whole with std::atomic_store.
    std::shared_ptr<const Language> current;
};

// The translation table; made by InitProfile, deleted by ShutdownProfile.
extern Translations* gTranslations;

// Translation through gTranslations; without it every key gives its English text.
juce::String Translate(const juce::String& key);
