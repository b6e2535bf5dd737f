// The XML settings store: file format, escaping, loading, the write rules
// (at once, batched, delayed, refused), import and export, safe writing and
// concurrent use.

#include "JuceTestEnvironment.h"
#include "settings/MySettings.h"
#include "settings/SettingsTestSupport.h"
#include "core/Report.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
// Loads the bytes as they are stored, so the layout test sees every carriage return and character
// reference. The result of loadFileAsData is dropped, so a file that cannot be read shows up as an
// empty string and fails the comparison that follows.
juce::String ReadRaw(const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData(mb);
    return mb.toString();
}

// Stores the bytes up to the first NUL unchanged. File::replaceWithText would by default rewrite
// line breaks as CR LF, and ReaderRules depends on its mix of "\n" and "\r\n" reaching the file as
// typed.
void WriteRaw(const juce::File& f, const char* text)
{
    f.replaceWithData(text, strlen(text));
}
} // namespace

TEST(MySettingsFile, LayoutOfTheWrittenFile)
{
    TempFolder temp;
    const juce::File f = temp.File("a.settings");
    MySettings s(f, "Settings");
    // While the flag is set, setValue changes only the store in memory, so the file compared below
    // comes from the one Save call.
    s.readOnly = true;
    s.setValue("first", 1);
    s.setValue("text", "x&y\"<>");
    s.setValue("empty", "");
    s.setValue("first", 2); // keeps its place
    s.readOnly = false;
    ASSERT_TRUE(s.Save());
    // Entries follow the order in which their keys were first set: "first" is set again last, yet
    // stays on top with its new value 2. An empty value still gets an opening and a closing tag,
    // which keeps the key in the file.
    EXPECT_EQ(ReadRaw(f), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                          "<Settings>\r\n"
                          "  <first>2</first>\r\n"
                          "  <text>x&amp;y&quot;&lt;&gt;</text>\r\n"
                          "  <empty></empty>\r\n"
                          "</Settings>\r\n");

    // A store without entries writes its root as one self-closing tag, named after the second
    // constructor argument.
    MySettings none(temp.File("none.settings"), "Obj3D");
    ASSERT_TRUE(none.Save());
    EXPECT_EQ(ReadRaw(temp.File("none.settings")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Obj3D/>\r\n");
}

// Checks both directions for each number: the text that setValue makes of a double, and
// ParseDouble giving back the identical double. Exact comparison is right here, since 17
// significant digits already identify a double and the writer uses up to 20.
TEST(MySettingsFile, DoublesAreWrittenWithTwentySignificantDigits)
{
    struct Case
    {
        double v;
        const char* text;
    };
    // 0.1 has no exact binary form, so its 20 digits show the stored value,
    // 0.10000000000000000555. Trailing zeros are dropped (1.5, 100), and an exponent appears for
    // 1e-5 but not for 2.5e9, which fits within the 20 digits.
    const Case cases[] = {{0.1, "0.10000000000000000555"}, {1.5, "1.5"}, {100, "100"}, {-20, "-20"},
                          {0, "0"}, {1e-5, "1.0000000000000000818e-05"}, {2.5e9, "2500000000"}};
    TempFolder temp;
    MySettings s(temp.File("d.settings"), "Settings");
    for (const Case& c : cases)
    {
        s.setValue("v", c.v);
        EXPECT_EQ(s.getValue("v"), c.text) << c.v;
        EXPECT_EQ(MySettings::ParseDouble(c.text), c.v) << c.text;
    }
}

// Every value the writer escapes comes back exactly, and the file stays
// loadable (plain ASCII, whatever the value holds).
TEST(MySettingsFile, EscapedCharactersReadBackAsWritten)
{
    // Line breaks are the delicate values. An XML reader turns a literal "\r\n" or "\r" into "\n",
    // so "a\rb" survives only if the writer stores the carriage return as a character reference.
    // Values made of white space need the same care, because the reader takes literal white space
    // alone as empty (see ReaderRules).
    const juce::String values[] = {
        "a&b\"c<d>e'f",
        juce::String(juce::CharPointer_UTF8("\xc3\xa9")),          // é
        juce::String(juce::CharPointer_UTF8("\xe6\x97\xa5\xe6\x9c\xac")), // two CJK characters
        juce::String(juce::CharPointer_UTF8("\xf0\x9f\x98\x80")),  // outside the basic plane
        "^`",
        "\t",
        "\r\n",
        "line1\r\nline2",
        "a\rb",
        "\n",
        juce::String::charToString(1) + juce::String::charToString(31) + juce::String::charToString(127),
        "  lead and trail  ",
        "x\ty",
    };
    TempFolder temp;
    const juce::File f = temp.File("esc.settings");
    {
        MySettings s(f, "Settings");
        s.readOnly = true;
        for (int i = 0; i < (int) std::size(values); ++i)
            s.setValue("k" + juce::String(i), values[i]);
        s.readOnly = false;
        // The inner block ends after this save, so the first store is gone before the file is
        // examined and loaded into a second one.
        ASSERT_TRUE(s.Save());
    }
    const juce::String raw = ReadRaw(f);
    for (auto p = raw.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        EXPECT_TRUE(c < 128) << "non-ASCII byte in the file";
    }
    // 233 is the code of é, and 94 and 96 are those of "^" and "`". The last two are plain ASCII,
    // yet the writer escapes them as well.
    EXPECT_TRUE(raw.contains("&#233;"));
    EXPECT_TRUE(raw.contains("&#94;&#96;"));

    auto back = ReadStore(f);
    ASSERT_TRUE(back->loadedOk);
    for (int i = 0; i < (int) std::size(values); ++i)
        EXPECT_EQ(back->getValue("k" + juce::String(i)), values[i]) << "value " << i;
}

TEST(MySettingsFile, ReaderRules)
{
    TempFolder temp;
    const juce::File f = temp.File("r.settings");
    // The "joined" literal is split in two because "?", "?", ">" in a row form a trigraph, which
    // older language modes replace inside string literals. Joined again, the text is 1<, <, ?, ?,
    // >, ?x?>2 without the commas.
    WriteRaw(f, "<?xml version=\"1.0\"?>\n"
                "<settings attr=\"1\">\n"
                "  stray text\n"
                "  <!-- a comment -->\n"
                "  <spaces>   </spaces>\n"
                "  <crlf>a\r\nb</crlf>\n"
                "  <nested>a<i>b</i>c</nested>\n"
                "  <twice>1</twice>\n"
                "  <twice>2</twice>\n"
                "  <withAttr x=\"9\">v</withAttr>\n"
                "  <Lang>upper</Lang>\n"
                "  <lang>lower</lang>\n"
                "  <pi><?note x?>after<?end?></pi>\n"
                "  <cdata><![CDATA[a<?dropped?>b]]></cdata>\n"
                "  <joined>1<<?" "?>?x?>2</joined>\n"
                "</settings>\n");
    auto s = ReadStore(f); // root tag compared without letter case
    ASSERT_TRUE(s->loadedOk);
    EXPECT_TRUE(s->containsKey("spaces"));
    EXPECT_EQ(s->getValue("spaces", "x"), ""); // literal white space alone is empty
    EXPECT_EQ(s->getValue("crlf"), "a\nb");
    // Text inside child elements is joined in document order, "a" + "b" + "c". The inner element
    // <i> does not become a key of its own, as the last check confirms.
    EXPECT_EQ(s->getValue("nested"), "abc");
    // A repeated key keeps the value that comes last in the file.
    EXPECT_EQ(s->getValue("twice"), "2");
    EXPECT_EQ(s->getValue("withAttr"), "v");
    EXPECT_EQ(s->getValue("Lang"), "upper"); // keys keep their letter case
    EXPECT_EQ(s->getValue("lang"), "lower");
    // Processing instructions are dropped wherever they stand, also one that
    // dropping another would make.
    EXPECT_EQ(s->getValue("pi"), "after");
    EXPECT_EQ(s->getValue("cdata"), "ab");
    // Dropping the empty instruction in the middle leaves "1<?x?>2", which now holds a new
    // instruction. Dropping that one too leaves "12", so a single pass over the text would not be
    // enough.
    EXPECT_EQ(s->getValue("joined"), "12");
    EXPECT_FALSE(s->containsKey("i"));
}

// Separates a file that is absent from one that cannot be used. Absence is the normal state of a
// new store and counts as loaded, while cut-off XML and a foreign root element both clear
// loadedOk.
TEST(MySettingsFile, MissingAndUnreadableFiles)
{
    TempFolder temp;
    MySettings missing(temp.File("no.settings"), "Settings");
    EXPECT_TRUE(missing.loadedOk);
    EXPECT_EQ(missing.getAllProperties().size(), 0);

    const juce::File bad = temp.File("bad.settings");
    WriteRaw(bad, "<Settings><a>1</a><b>");
    MySettings broken(bad, "Settings");
    EXPECT_FALSE(broken.loadedOk);

    const juce::File other = temp.File("other.settings");
    WriteRaw(other, "<Obj3D><a>1</a></Obj3D>");
    MySettings wrongRoot(other, "Settings");
    EXPECT_FALSE(wrongRoot.loadedOk);
    EXPECT_EQ(wrongRoot.getAllProperties().size(), 0);
}

TEST(MySettingsWrite, EachChangeWritesAtOnceButAnEqualValueDoesNot)
{
    TempFolder temp;
    const juce::File f = temp.File("w.settings");
    MySettings s(f, "Settings");
    s.setValue("k", 1);
    ASSERT_TRUE(f.existsAsFile());
    EXPECT_FALSE(s.needsWriting);

    // Deleting the file makes a write visible: if it is still absent after setValue, nothing was
    // written. The comparison is by text, so the number 1 and the string "1" are equal.
    f.deleteFile();
    s.setValue("k", 1); // same text: no change, no write
    EXPECT_FALSE(f.exists());
    s.setValue("k", "1");
    EXPECT_FALSE(f.exists());
    s.setValue("k", 2);
    EXPECT_TRUE(f.existsAsFile());
    s.setValue("", 5); // an empty key is ignored
    EXPECT_FALSE(s.containsKey(""));
}

TEST(MySettingsWrite, ReadOnlyBatchWritesOnceOnSaveIfNeeded)
{
    TempFolder temp;
    const juce::File f = temp.File("sub/folder/b.settings"); // folders are made on save
    MySettings s(f, "Settings");
    // The flag holds back writing, not changing: the ten values go into memory and needsWriting
    // records that the file is behind.
    s.readOnly = true;
    for (int i = 0; i < 10; ++i)
        s.setValue("k" + juce::String(i), i);
    EXPECT_FALSE(f.exists());
    EXPECT_TRUE(s.needsWriting);
    // A refused save must leave needsWriting set, otherwise SaveIfNeeded would later skip the
    // batch and the changes would be lost.
    EXPECT_FALSE(s.Save()); // refused while read-only
    EXPECT_TRUE(s.needsWriting);

    s.readOnly = false; // clearing the flag writes nothing by itself
    EXPECT_FALSE(f.exists());
    EXPECT_TRUE(s.SaveIfNeeded());
    EXPECT_TRUE(f.existsAsFile());
    EXPECT_FALSE(s.needsWriting);

    // SaveIfNeeded goes by needsWriting and not by whether the file exists, so it reports success
    // without making the deleted file again.
    f.deleteFile();
    EXPECT_TRUE(s.SaveIfNeeded()); // nothing changed: nothing written
    EXPECT_FALSE(f.exists());
}

TEST(MySettingsWrite, RefusedSaveIsRetriedByTheDestructor)
{
    TempFolder temp;
    const juce::File f = temp.File("d.settings");
    {
        MySettings s(f, "Settings");
        // A negative delay turns off writing on change. The value then reaches the file through
        // the destructor, which runs at the end of this block.
        s.saveDelayMs = -1; // only on request
        s.setValue("k", "v");
        EXPECT_FALSE(f.exists());
        EXPECT_TRUE(s.needsWriting);
    }
    ASSERT_TRUE(f.existsAsFile());
    EXPECT_EQ(ReadStore(f)->getValue("k"), "v");

    // A path that names a folder is refused and nothing is written.
    temp.File("dir.settings").createDirectory();
    MySettings d(temp.File("dir.settings"), "Settings");
    d.saveDelayMs = -1;
    d.setValue("k", "v");
    // The failed save leaves needsWriting set, so the change still counts as unsaved.
    EXPECT_FALSE(d.Save());
    EXPECT_TRUE(d.needsWriting);
}

TEST(MySettingsWrite, DelayedSaveWritesFromTheTimer)
{
    // JUCE runs timer callbacks on the message thread, so the delayed save can happen only while
    // this test dispatches messages.
    auto* mm = juce::MessageManager::getInstance();
    {
        TempFolder temp;
        const juce::File f = temp.File("t.settings");
        MySettings s(f, "Settings");
        s.saveDelayMs = 30;
        s.setValue("k", "v");
        EXPECT_FALSE(f.exists()); // not at once
        // Waits in steps of 25 ms and stops as soon as the file appears. The limit of 400 steps,
        // about 10 seconds, leaves room for a slow machine although the delay is only 30 ms.
        for (int i = 0; i < 400 && !f.exists(); ++i)
            mm->runDispatchLoopUntil(25);
        EXPECT_TRUE(f.existsAsFile());
        EXPECT_FALSE(s.needsWriting);
    }
}

TEST(MySettingsImportExport, ImportMergesWithoutWriting)
{
    TempFolder temp;
    const juce::File f = temp.File("s.settings");
    MySettings s(f, "Settings");
    s.readOnly = true;
    s.setValue("kept", "old");
    s.setValue("changed", "old");
    s.readOnly = false;
    // The setValue calls above set this flag. Clearing it by hand ensures that the check after the
    // import tells of the import alone.
    s.needsWriting = false;

    const juce::File in = temp.File("in.settings");
    WriteRaw(in, "<settings><changed>new</changed><added>1</added></settings>");
    EXPECT_TRUE(s.ImportFromFile(in));
    EXPECT_EQ(s.getValue("kept"), "old");
    EXPECT_EQ(s.getValue("changed"), "new");
    EXPECT_EQ(s.getValue("added"), "1");
    EXPECT_FALSE(s.needsWriting);
    EXPECT_FALSE(f.exists());

    const juce::File obj = temp.File("obj.txt");
    WriteRaw(obj, "<Obj3D><x>1</x></Obj3D>");
    // The wrong root element refuses the import as a whole, so "x" is not merged. An accepted root
    // without entries, further down, is a success that changes nothing.
    EXPECT_FALSE(s.ImportFromFile(obj));
    EXPECT_FALSE(s.containsKey("x"));

    const juce::File emptyRoot = temp.File("e.settings");
    WriteRaw(emptyRoot, "<Settings/>");
    EXPECT_TRUE(s.ImportFromFile(emptyRoot));
}

TEST(MySettingsImportExport, ExportWritesEvenWhenReadOnly)
{
    TempFolder temp;
    MySettings s(temp.File("s.settings"), "Settings");
    s.readOnly = true;
    s.setValue("k", "v");
    // An empty juce::File names no target, so the export reports failure.
    EXPECT_FALSE(s.ExportToFile(juce::File()));
    const juce::File out = temp.File("out.settings");
    EXPECT_TRUE(s.ExportToFile(out));
    // An export is a copy elsewhere. The store's own file is still behind, so the flag has to stay
    // set.
    EXPECT_TRUE(s.needsWriting); // untouched
    EXPECT_EQ(ReadStore(out)->getValue("k"), "v");
    EXPECT_FALSE(temp.File("s.settings").exists());
}

// A key that is no element name is kept in memory but not written, so the
// file still loads.
TEST(MySettingsFile, KeyThatIsNoElementNameIsNotWritten)
{
    TempFolder temp;
    const juce::File f = temp.File("k.settings");
    MySettings s(f, "Settings");
    // The spaces make this key invalid as an XML element name. The store holds both keys in
    // memory, the file only "good", and the log names the key that was left out.
    s.setValue("motionKinematics_Head 5_Tool Length", 1.5);
    s.setValue("good", "1");
    EXPECT_TRUE(s.containsKey("motionKinematics_Head 5_Tool Length"));
    auto back = ReadStore(f);
    ASSERT_TRUE(back->loadedOk);
    EXPECT_EQ(back->getValue("good"), "1");
    EXPECT_EQ(back->getAllProperties().size(), 1);
    EXPECT_TRUE(Report::LogContains("motionKinematics_Head 5_Tool Length"));
}

// The settings file is written beside itself and renamed over the old one:
// a write that fails (here: the file-size limit) leaves the old file whole.
TEST(MySettingsWrite, FailedWriteKeepsTheOldFile)
{
    TempFolder temp;
    const juce::File f = temp.File("safe.settings");
    MySettings s(f, "Settings");
    s.setValue("k", "old");
    ASSERT_TRUE(f.existsAsFile());
    const juce::String before = ReadRaw(f);

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the file-size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write returns an error that Save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The old file, with its three-letter value, fits into 200 bytes. The new value alone is 500
    // times "new", 1500 characters, so its write must fail. Only the soft limit is lowered, which
    // allows raising it again.
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    s.readOnly = true;
    s.setValue("k", juce::String::repeatedString("new", 500));
    s.readOnly = false;
    const bool saved = s.Save();

    // The limit holds for the whole process, so it is lifted before any check runs; output written
    // to a file by a failing check could otherwise be cut as well.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(s.needsWriting);
    EXPECT_EQ(ReadRaw(f), before);
    EXPECT_EQ(temp.Get().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden files too, unlike the line before, so a temporary file left behind under a
    // hidden name is also found.
    EXPECT_EQ(temp.Get().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1) << "temporary file left";

    EXPECT_TRUE(s.SaveIfNeeded()); // the next save writes it
    EXPECT_EQ(ReadStore(f)->getValue("k"), juce::String::repeatedString("new", 500));
}

// Parsing never fails outright: it skips leading white space, reads the longest number at the
// start and ignores the rest, giving 0 if there is none. So "75.9" reads as the int 75, "1,5" as
// the double 1, and "0x10" as 0, because reading stops at the "x".
TEST(MySettingsParse, NumbersFromText)
{
    struct IntCase
    {
        const char* text;
        int v;
    };
    // Values beyond the range of int stop at its ends instead of wrapping round: "99999999999"
    // gives INT_MAX.
    const IntCase ints[] = {{"12", 12},       {"  -7x", -7},        {"+3", 3},    {"75.9", 75},
                            {"abc", 0},       {"", 0},              {"-", 0},     {"99999999999", INT_MAX},
                            {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
                            {"0x10", 0},
                            // A value written on a line of its own (a file laid out by hand).
                            {"\r\n    500\r\n  ", 500}, {"\n\t-3", -3}};
    for (const IntCase& c : ints)
        EXPECT_EQ(MySettings::ParseInt(c.text), c.v) << c.text;

    struct DoubleCase
    {
        const char* text;
        double v;
    };
    // Too large a number becomes infinity with its sign kept, and too small a one becomes 0.
    const DoubleCase doubles[] = {{"1.5", 1.5}, {" -2.25e2", -225}, {".5", 0.5},   {"+4", 4},
                                  {"abc", 0},   {"", 0},            {"1,5", 1},    {"0x10", 0},
                                  {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"1e-999", 0}, {"inf", HUGE_VAL},
                                  {"\r\n    0.25\r\n  ", 0.25}};
    for (const DoubleCase& c : doubles)
        EXPECT_EQ(MySettings::ParseDouble(c.text), c.v) << c.text;
    // NaN is unequal to itself, so it cannot stand in the table compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(MySettings::ParseDouble("nan")));
}

// Many threads write, read and save one store at once; every write lands and
// the file loads afterwards.
TEST(MySettingsConcurrency, ThreadsShareOneStore)
{
    TempFolder temp;
    const juce::File f = temp.File("c.settings");
    MySettings s(f, "Settings"); // every change writes the file at once
    constexpr int kThreads = 6;
    constexpr int kKeys = 40;
    std::atomic<bool> go{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            // Holds each thread until all have been started, so that their work overlaps.
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < kKeys; ++i)
            {
                const juce::String key = "t" + juce::String(t) + "_" + juce::String(i);
                s.setValue(key, i);
                s.setValue(key, i + 1000);
                // Each thread uses keys with its own prefix, so no other thread can change the
                // value between the write and this read. Any difference is a fault of the store.
                if (s.ReadInt(key, -1) != i + 1000)
                    ++badReads;
                if (i % 10 == 0)
                {
                    s.Save();
                    s.CreateDocumentText();
                }
            }
        });
    }
    go = true;
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_TRUE(s.SaveIfNeeded());

    auto back = ReadStore(f);
    ASSERT_TRUE(back->loadedOk);
    // 6 threads with 40 keys each give 240 entries. Each key was set twice, and the later value, i
    // + 1000, must be the one in the file.
    EXPECT_EQ(back->getAllProperties().size(), kThreads * kKeys);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(back->ReadInt("t" + juce::String(t) + "_" + juce::String(i), -1), i + 1000);
}
