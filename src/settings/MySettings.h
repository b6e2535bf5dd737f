#pragma once
// MySettings: a key/value store kept in one XML file.
//
// The root element is named by the owner; every key is one child element whose
// text is the value. Values are texts: integers as decimal digits, doubles with
// 20 significant digits ("0.10000000000000000555", "1.5", "100"), colours as
// "0x" and hexadecimal digits (written by the owner). Keys keep the order in
// which they were first set.
//
// The property set's own critical section (re-entrant) guards the values and
// the four fields below; every operation may be called from any thread. A
// change writes the file at once (saveDelayMs 0), after saveDelayMs
// milliseconds (> 0, through a timer on the message thread) or only on request
// (< 0); nothing is written while readOnly is set.
//
// The file is written to a temporary file beside it that then replaces it, so a
// failed write leaves the old file as it was.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <string>

class MySettings : public juce::PropertySet, public juce::ChangeBroadcaster, public juce::Timer
{
public:
    // Stores the file and the root tag, then loads the file.
    MySettings(const juce::File& file, const juce::String& rootTag);
    // Writes what is still unwritten (unless read-only); a failed write is not retried.
    ~MySettings() override;

    // loadedOk: true when the file does not exist, else the result of reading it.
    bool Load();
    // Writes the whole store to the file now; true when written. Refused while
    // readOnly is set and for an empty path; a path that names a folder, a
    // folder that cannot be made or a failed write fail (see onSaveFailed).
    bool Save();
    // True at once when nothing changed since the last write, else Save().
    bool SaveIfNeeded();

    // Writes the store to another file, also while readOnly is set; leaves
    // needsWriting alone. False for an empty path or a failed write.
    bool ExportToFile(const juce::File& file);
    // Merges the keys of another file into the store without marking a change.
    bool ImportFromFile(const juce::File& file);

    bool DoExportToFile(const juce::File& file);
    bool DoImportFromFile(const juce::File& file);

    // Writing a value. Doubles are stored with 20 significant digits whatever
    // the C locale; everything else as the text of the var. An empty key is
    // ignored; writing the text the key already holds changes nothing.
    // (Hides PropertySet::setValue so that every caller gets the same text.)
    void setValue(juce::StringRef keyName, const juce::var& value);
    void setValue(juce::StringRef keyName, const juce::XmlElement* xml) { juce::PropertySet::setValue(keyName, xml); }

    // Reading with the settings record's parse rules (see ParseInt, ParseDouble).
    // An absent key gives the default; a present key its text converted, a text
    // that does not begin with a number giving 0.
    int ReadInt(const juce::String& key, int defaultValue) const;
    double ReadDouble(const juce::String& key, double defaultValue) const;
    juce::String ReadText(const juce::String& key, const juce::String& defaultValue) const;
    // Present keys only: the text, or nothing.
    bool TryGetText(const juce::String& key, juce::String& text) const;

    void WriteInt(const juce::String& key, int value) { setValue(key, juce::var(value)); }
    void WriteDouble(const juce::String& key, double value) { setValue(key, juce::var(value)); }
    void WriteText(const juce::String& key, const juce::String& value) { setValue(key, juce::var(value)); }

    const juce::File& GetFile() const { return file; }
    const juce::String& GetRootTag() const { return rootTag; }

    // The XML text the store writes (declaration, root, one line per key).
    juce::String CreateDocumentText() const;

    // Text forms shared with the settings record.
    // A double with 20 significant digits in general notation, '.' as the point.
    static juce::String DoubleToText(double value);
    // Optional leading blanks and line breaks, optional sign, decimal digits
    // up to the first other character; no digits gives 0, beyond 32 bits the
    // nearer limit.
    static int ParseInt(const juce::String& text);
    // A decimal number independent of the C locale, after optional leading
    // blanks; "inf" and "nan" read as such; no number gives 0.
    static double ParseDouble(const juce::String& text);
    // True when the text is usable as an element name of the file.
    static bool IsValidKey(const juce::String& key);

    bool loadedOk = false;
    bool needsWriting = false;
    bool readOnly = false;
    int saveDelayMs = 0;
    // Called after a write of the file failed (not after a refused one),
    // with the reason, on the writing thread and with the lock held: it must
    // only record or post. Every failed write is logged as well.
    std::function<void(const juce::String& reason)> onSaveFailed;

protected:
    void propertyChanged() override;
    void timerCallback() override;

private:
    // Save steps 2 to 4, with the lock held.
    bool SaveLocked();
    // Logs a failed write and calls onSaveFailed; returns false.
    bool SaveFailed(const juce::String& reason);

    juce::File file;
    juce::String rootTag;

    JUCE_DECLARE_NON_COPYABLE(MySettings)
};

// The profile's settings store ("Settings.settings", root "Settings"); made by
// InitProfile and freed by ShutdownProfile; null before and after.
extern MySettings* gMySettings;
