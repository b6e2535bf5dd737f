#include "settings/MySettings.h"

#include "core/SafeFile.h"
#include "core/Report.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <unordered_map>

MySettings* gMySettings = nullptr;

namespace
{
// Characters the file writes as they are; everything else is an entity or a
// character reference. Circumflex and grave accent are written as references.
bool IsPlainXmlChar(juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c)
    {
    case ' ': case '.': case ',': case ';': case ':': case '-': case '(': case ')':
    case '_': case '+': case '=': case '?': case '!': case '$': case '#': case '@':
    case '[': case ']': case '/': case '|': case '*': case '%': case '~': case '{':
    case '}': case '\'': case '\\':
        return true;
    default:
        return false;
    }
}

// Escapes a value. CR, LF, tab and every other character outside printable
// ASCII are written as character references, so that the reader gives back
// exactly the characters written (a literal CR LF would read as LF, and a
// value of escaped white space would otherwise read as empty).
void AppendEscaped(juce::MemoryOutputStream& out, const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (IsPlainXmlChar(c))
        {
            out << (char) c;
            continue;
        }
        switch (c)
        {
        case '&': out << "&amp;"; break;
        case '"': out << "&quot;"; break;
        case '>': out << "&gt;"; break;
        case '<': out << "&lt;"; break;
        default: out << "&#" << juce::String((juce::int64) (juce::uint32) c) << ";"; break;
        }
    }
}

struct KeyHash
{
    size_t operator()(const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
};

// A character reference that is malformed or names no character (zero, a
// surrogate, beyond U+10FFFF) is read as its own text: its "&" becomes
// "&amp;". The XML reader would otherwise put an invalid character, or a
// number made of whatever stood before the ";", into its text. (UTF-8 text:
// the ASCII characters looked at here never occur inside a longer character.)
std::string MendCharacterReferences(const std::string& text)
{
    if (text.find("&#") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 64);
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (text[i] != '&' || i + 1 >= n || text[i + 1] != '#')
        {
            out += text[i];
            continue;
        }
        // "&#", decimal digits (at most 12) or "x" and hexadecimal digits
        // (at most 8), ";".
        size_t q = i + 2;
        const bool hex = q < n && (text[q] == 'x' || text[q] == 'X');
        if (hex)
            ++q;
        unsigned long long value = 0;
        int digits = 0;
        for (; q < n; ++q)
        {
            const int d = hex ? juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar) (unsigned char) text[q])
                              : (text[q] >= '0' && text[q] <= '9' ? text[q] - '0' : -1);
            if (d < 0)
                break;
            if (++digits <= 12)
                value = value * (hex ? 16u : 10u) + (unsigned) d;
        }
        const bool valid = digits > 0 && digits <= (hex ? 8 : 12) && q < n && text[q] == ';' && value != 0
                           && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        out += valid ? "&" : "&amp;";
    }
    return out;
}

// Processing instructions ("<?" to "?>", the declaration among them) carry
// nothing the store reads, and the XML reader loops for ever on one that
// stands before text inside an element: every "<?" goes with what follows it
// up to its "?>" (or the end), also where dropping one would join a "<" and a
// "?" into a new one, so that the reader never meets a "<?".
std::string DropProcessingInstructions(const std::string& text)
{
    if (text.find("<?") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        if (text[i] == '?' && !out.empty() && out.back() == '<')
        {
            out.pop_back();
            const size_t close = text.find("?>", i + 1);
            i = close == std::string::npos ? n : close + 2;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// For every key written as a plain start tag, its text and its end tag with
// nothing between ("<key>text</key>"): whether that text holds a character
// reference, the last such element of the key deciding. One pass over the
// file text.
std::unordered_map<juce::String, bool, KeyHash> ReferencedTexts(const std::string& text)
{
    std::unordered_map<juce::String, bool, KeyHash> referenced;
    const size_t n = text.size();
    for (size_t at = text.find('<'); at != std::string::npos && at + 1 < n; at = text.find('<', at + 1))
    {
        size_t end = at + 1;
        while (end < n && text[end] != '>' && text[end] != '<' && text[end] != '/' && !std::isspace((unsigned char) text[end]))
            ++end;
        if (end == at + 1 || end >= n || text[end] != '>')
            continue;
        const std::string key = text.substr(at + 1, end - at - 1);
        const size_t next = text.find('<', end + 1);
        if (next == std::string::npos)
            continue;
        if (text.compare(next, key.size() + 3, "</" + key + ">") != 0)
            continue;
        const std::string inner = text.substr(end + 1, next - end - 1);
        referenced[juce::String::fromUTF8(key.c_str())] = inner.find("&#") != std::string::npos;
    }
    return referenced;
}

// True when a text came out of the reader as white space alone.
bool IsAllWhitespace(const juce::String& s)
{
    return s.trim().isEmpty();
}
} // namespace

MySettings::MySettings(const juce::File& f, const juce::String& tag)
    : juce::PropertySet(false), file(f), rootTag(tag)
{
    Load();
}

MySettings::~MySettings()
{
    const juce::ScopedLock sl(getLock());
    stopTimer();
    if (needsWriting)
        SaveLocked();
}

bool MySettings::Load()
{
    const juce::ScopedLock sl(getLock());
    if (!file.exists())
        loadedOk = true;
    else
        loadedOk = DoImportFromFile(file);
    return loadedOk;
}

bool MySettings::Save()
{
    const juce::ScopedLock sl(getLock());
    stopTimer();
    return SaveLocked();
}

bool MySettings::SaveLocked()
{
    if (readOnly || file == juce::File())
        return false;
    if (file.isDirectory())
        return SaveFailed("it is a folder");
    const juce::File folder = file.getParentDirectory();
    if (!folder.isDirectory())
    {
        const juce::Result made = folder.createDirectory();
        if (made.failed() || !folder.isDirectory())
            return SaveFailed("its folder cannot be made (" + made.getErrorMessage() + ")");
    }
    errno = 0;
    if (!DoExportToFile(file))
    {
        const int error = errno;
        return SaveFailed(error != 0 ? juce::String(std::strerror(error)) : juce::String("the write failed"));
    }
    needsWriting = false;
    return true;
}

bool MySettings::SaveFailed(const juce::String& reason)
{
    Report::Log(("The settings could not be written to " + file.getFullPathName() + ": " + reason).toStdString());
    if (onSaveFailed)
        onSaveFailed(reason);
    return false;
}

bool MySettings::SaveIfNeeded()
{
    const juce::ScopedLock sl(getLock());
    if (!needsWriting)
        return true;
    return Save();
}

bool MySettings::ExportToFile(const juce::File& f)
{
    if (f == juce::File())
        return false;
    return DoExportToFile(f);
}

bool MySettings::ImportFromFile(const juce::File& f)
{
    return DoImportFromFile(f);
}

juce::String MySettings::CreateDocumentText() const
{
    const juce::ScopedLock sl(getLock());
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    const juce::StringPairArray& props = const_cast<MySettings*>(this)->getAllProperties();
    const juce::StringArray& keys = props.getAllKeys();
    const juce::StringArray& values = props.getAllValues();

    int written = 0;
    juce::MemoryOutputStream body;
    for (int i = 0; i < keys.size(); ++i)
    {
        // A key that is no element name would make the whole file unreadable;
        // it stays in the store but is not written.
        if (!IsValidKey(keys[i]))
        {
            Report::Log(("Settings key not saved (not a valid name): " + keys[i]).toStdString());
            continue;
        }
        body << "  <" << keys[i] << ">";
        AppendEscaped(body, values[i]);
        body << "</" << keys[i] << ">\r\n";
        ++written;
    }
    if (written == 0)
        out << "<" << rootTag << "/>\r\n";
    else
        out << "<" << rootTag << ">\r\n" << body.toString() << "</" << rootTag << ">\r\n";
    return out.toString();
}

bool MySettings::DoExportToFile(const juce::File& target)
{
    if (target == juce::File() || target.isDirectory())
        return false;
    // Held for the whole write, so that two writes of one store never meet
    // in the one temporary file.
    const juce::ScopedLock sl(getLock());
    const juce::String text = CreateDocumentText();
    // Written beside the target, then renamed over it: a failed write leaves
    // the old file untouched.
    return ReplaceFileSafely(target.getFullPathName().toStdString(), text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool MySettings::DoImportFromFile(const juce::File& f)
{
    // The file's bytes are checked and decoded here; the XML reader only ever
    // sees valid text.
    juce::String decoded;
    if (!ReadTextFile(f, decoded))
        return false;
    const std::string raw = MendCharacterReferences(DropProcessingInstructions(decoded.toStdString()));
    const juce::String text = juce::String::fromUTF8(raw.data(), (int) raw.size());

    juce::XmlDocument doc(text);
    {
        std::unique_ptr<juce::XmlElement> outer = doc.getDocumentElement(true);
        if (outer == nullptr || !outer->getTagName().equalsIgnoreCase(rootTag))
            return false;
    }
    // Text made only of white space is kept here, so that white space written
    // as character references comes back; literal white space alone still
    // reads as an empty value (see below).
    juce::XmlDocument full(text);
    full.setEmptyTextElementsIgnored(false);
    std::unique_ptr<juce::XmlElement> root = full.getDocumentElement(false);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase(rootTag))
        return false;

    // The raw file text decides whether a white-space value was written as
    // references: only then is it kept.
    std::unordered_map<juce::String, bool, KeyHash> referenced;
    bool referencedKnown = false;
    const juce::ScopedLock sl(getLock());
    juce::StringPairArray& props = getAllProperties();
    for (auto* child : root->getChildIterator())
    {
        if (child->isTextElement())
            continue;
        const juce::String key = child->getTagName();
        if (key.isEmpty())
            continue;
        juce::String value = child->getAllSubText();
        if (value.isNotEmpty() && IsAllWhitespace(value))
        {
            // Kept only when the element's text in the file holds a character
            // reference; literal blanks and line breaks read as empty.
            if (!referencedKnown)
            {
                referenced = ReferencedTexts(raw);
                referencedKnown = true;
            }
            const auto it = referenced.find(key);
            if (it == referenced.end() || !it->second)
                value = {};
        }
        // Straight into the store: an import neither marks a change nor writes.
        props.set(key, value);
    }
    return true;
}

void MySettings::setValue(juce::StringRef keyName, const juce::var& value)
{
    if (value.isDouble())
        juce::PropertySet::setValue(keyName, juce::var(DoubleToText((double) value)));
    else
        juce::PropertySet::setValue(keyName, value);
}

bool MySettings::TryGetText(const juce::String& key, juce::String& text) const
{
    const juce::ScopedLock sl(getLock());
    if (!containsKey(key))
        return false;
    text = getValue(key);
    return true;
}

int MySettings::ReadInt(const juce::String& key, int defaultValue) const
{
    juce::String text;
    return TryGetText(key, text) ? ParseInt(text) : defaultValue;
}

double MySettings::ReadDouble(const juce::String& key, double defaultValue) const
{
    juce::String text;
    return TryGetText(key, text) ? ParseDouble(text) : defaultValue;
}

juce::String MySettings::ReadText(const juce::String& key, const juce::String& defaultValue) const
{
    juce::String text;
    return TryGetText(key, text) ? text : defaultValue;
}

void MySettings::propertyChanged()
{
    sendChangeMessage();
    const juce::ScopedLock sl(getLock());
    needsWriting = true;
    if (saveDelayMs > 0)
        startTimer(saveDelayMs);
    else if (saveDelayMs == 0 && needsWriting)
        SaveLocked();
}

void MySettings::timerCallback()
{
    const juce::ScopedLock sl(getLock());
    if (needsWriting)
    {
        stopTimer();
        SaveLocked();
    }
}

juce::String MySettings::DoubleToText(double value)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.precision(20);
    os << value;
    return juce::String(os.str());
}

int MySettings::ParseInt(const juce::String& text)
{
    auto p = text.getCharPointer();
    // Line breaks too: a value laid out on a line of its own still reads.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }
    long long v = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9')
    {
        any = true;
        if (v <= (long long) INT_MAX + 1)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (!any)
        return 0;
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int) v;
}

double MySettings::ParseDouble(const juce::String& text)
{
    std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    {
        negative = (s[i] == '-');
        ++i;
    }
    // from_chars is independent of the C locale; it takes no sign of its own here.
    if (i >= s.size() || s[i] == '+' || s[i] == '-')
        return 0.0;
    double v = 0.0;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ptr == first)
        return 0.0;
    if (res.ec == std::errc::result_out_of_range)
    {
        // The matched text is a valid decimal number: let strtod round it to
        // infinity or towards zero, in the C locale.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t) 0);
        const std::string number(first, res.ptr);
        v = strtod_l(number.c_str(), nullptr, cLocale);
    }
    return negative ? -v : v;
}

bool MySettings::IsValidKey(const juce::String& key)
{
    // The characters the reader takes as part of an element name.
    if (key.isEmpty())
        return false;
    for (auto p = key.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (!(juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == '.' || c == ':'))
            return false;
    }
    return true;
}
