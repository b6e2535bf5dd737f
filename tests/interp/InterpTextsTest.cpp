/*
 * Checks the interpreter's small building blocks one at a time: counted texts, linked lists,
 * parsed-line records, word claims, arc splitting and the operator dialog. Lists are walked with a
 * node taken from the first entry, which the Next functions move on until they report the end. An
 * ArcSegmenter is set up first and then asked for points until Next returns 1. The dialog takes
 * its sliders from a request and a parameter list and writes them back when it is accepted.
 * Several classes give NaN for a number that was not set, hence isnan instead of a comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interp/ArcSegmenter.h"
#include "interp/BlockRecord.h"
#include "interp/CodeTables.h"
#include "interp/InterpTexts.h"
#include "interp/OperatorDialogForm.h"

using namespace Interpreter;

namespace
{

// Collects the folders in search order. NextFolder moves the local node and not the list, so the
// same list can be walked again afterwards.
std::vector<std::wstring> Folders(const PathListCls& list)
{
    std::vector<std::wstring> out;
    wchar_t buffer[kPathMax];
    ListNodeRec* node = list.First();
    while (NextFolder(node, buffer, kPathMax))
        out.push_back(buffer);
    return out;
}

} // namespace

TEST(InterpTexts, CountedTexts)
{
    TextCls t;
    EXPECT_TRUE(t.IsEmpty());
    // The count decides where the text ends, so five characters of "Probe Tool" give "Probe". The
    // comparisons below ignore case but need the same length: both "Prob" and "Probes" differ.
    t.Set("Probe Tool", 5);
    EXPECT_STREQ(t.Text(), "Probe");
    EXPECT_EQ(t.Length(), 5);
    EXPECT_TRUE(t.Equals("PROBE"));
    EXPECT_TRUE(t.Differs("Probes"));
    EXPECT_TRUE(t.Differs("Prob"));
    TextCls u;
    u.Copy(t);
    // Copying a text onto itself must keep it; emptying the target first would lose the source as
    // well.
    u.Copy(u);
    EXPECT_TRUE(u.Equals(t));
    // The leading number is no limit on the result: with 2 the eight characters of "MAIN#100"
    // still arrive whole, and with 40 the text "7" is not padded. A null format empties the text.
    u.Format(2, "%s#%d", "MAIN", 100);
    EXPECT_STREQ(u.Text(), "MAIN#100");
    EXPECT_EQ(u.Length(), 8);
    u.Format(40, "%d", 7);
    EXPECT_STREQ(u.Text(), "7");
    u.Format(3, nullptr);
    EXPECT_TRUE(u.IsEmpty());
    t.Set(nullptr, 3);
    EXPECT_TRUE(t.IsEmpty());

    WTextCls w;
    w.Set(L"Sub", 3);
    EXPECT_TRUE(w.Equals(L"sUB"));
    EXPECT_TRUE(w.Differs(L"Subs"));
}

TEST(InterpTexts, FolderListOrderAndCopies)
{
    PathListCls list;
    // The empty line after /a is skipped and the carriage return after /b is dropped, which leaves
    // three folders.
    EXPECT_EQ(SetPathList(list, L"/a\n\n/b\r\n/c"), 3);
    // The folder added last comes first.
    EXPECT_EQ(Folders(list), (std::vector<std::wstring>{L"/c", L"/b", L"/a"}));
    EXPECT_EQ(list.Count(), 3);

    // A copy searches its folders in the same order as the original.
    PathListCls copy;
    // The copy starts with a folder of its own to show that copying replaces and does not append.
    // Adding the source's folders in walk order would reverse them, because a new folder goes to
    // the front.
    SetPathList(copy, L"/old");
    CopyPathList(copy, list);
    EXPECT_EQ(Folders(copy), Folders(list));
    CopyPathList(copy, copy);
    EXPECT_EQ(Folders(copy), Folders(list));

    // Folders are bounded; a short buffer gets a terminated start.
    SetPathList(list, std::wstring(5000, L'x').c_str());
    wchar_t small[4];
    ListNodeRec* node = list.First();
    // Four characters hold three of the folder and the terminator. The call still reports success,
    // so a caller cannot tell from the result that the folder was cut.
    EXPECT_TRUE(NextFolder(node, small, 4));
    EXPECT_EQ(std::wstring(small), L"xxx");
    EXPECT_EQ(Folders(list).front().size(), (size_t)kPathMax - 1);

    ClearPathList(list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Folders(list).empty());
}

TEST(InterpTexts, StringLines)
{
    StringListCls lines;
    EXPECT_EQ(lines.SplitLines("G0\nG1\n\nM30"), 3);
    std::vector<std::string> out;
    char buffer[16];
    ListNodeRec* node = lines.First();
    while (NextText(node, buffer, sizeof(buffer)))
        out.push_back(buffer);
    EXPECT_EQ(out, (std::vector<std::string>{"M30", "G1", "G0"}));
}

TEST(InterpTexts, LocalNumberedList)
{
    LocalNumberedList list;
    EXPECT_TRUE(std::isnan(list.Get(5)));
    // Set returns 1 when the number is new and 0 when it replaces the value of an existing one.
    EXPECT_EQ(list.Set(5, 1.5), 1);
    EXPECT_EQ(list.Set(5, 2.5), 0);
    EXPECT_EQ(list.Get(5), 2.5);
    list.Set(1, 10);
    list.Set(30, 3);
    list.Set(0, 99);

    LocalNumberedList other;
    other.Set(5, 7);
    // The merged list holds 5, 1, 30 and 0. Number 5 is already in the target, so its 7 is
    // replaced by 2.5 and four entries remain, index 0 among them; it is Apply that leaves index 0
    // out.
    EXPECT_EQ(other.Merge(list), 4);
    EXPECT_EQ(other.Count(), 4);
    EXPECT_EQ(other.Get(5), 2.5);

    // Room for the indices 0 to 30, so entry 30 lands on the last element.
    double params[31] = {};
    other.Apply(params, 31);
    EXPECT_EQ(params[0], 0);   // index 0 is never written
    EXPECT_EQ(params[1], 10);
    EXPECT_EQ(params[5], 2.5);
    EXPECT_EQ(params[30], 3);
    other.Clear();
    EXPECT_EQ(other.Find(5), nullptr);
}

TEST(InterpTexts, DialogRequestFields)
{
    DlgRequestCls dlg;
    dlg.SetTitle("Setup", 5);
    int length = 0;
    EXPECT_STREQ(dlg.GetTitle(&length), "Setup");
    EXPECT_EQ(length, 5);
    DlgFieldRec* width = dlg.FindOrCreateField("Width");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->decimals, 3);
    EXPECT_EQ(width->defaultValue, 0);
    EXPECT_EQ(width->minimum, -100000);
    EXPECT_EQ(width->maximum, 100000);
    EXPECT_TRUE(std::isnan(width->value));
    DlgFieldRec* height = dlg.FindOrCreateField("Height");
    // Field labels are matched without regard to case, so "WIDTH" gives back the first record and
    // the count stays at 2. FindField never adds a field and gives null for an unknown label.
    EXPECT_EQ(dlg.FindOrCreateField("WIDTH"), width);
    EXPECT_EQ(dlg.FieldCount(), 2);
    EXPECT_EQ(dlg.FindField("height"), height);
    EXPECT_EQ(dlg.FindField("depth"), nullptr);
    // The fields stay in the order they were first asked for, whatever was
    // looked up since.
    DlgFieldRec* depth = dlg.FindOrCreateField("Depth");
    EXPECT_EQ(dlg.FindField("WIDTH"), width);
    std::vector<DlgFieldRec*> order;
    ListNodeRec* node = dlg.FirstField();
    while (DlgFieldRec* f = DlgRequestCls::NextField(node))
        order.push_back(f);
    EXPECT_EQ(order, (std::vector<DlgFieldRec*>{width, height, depth}));
}

TEST(InterpTexts, BlockRecordClearCopyAndAccessors)
{
    BlockCls block;
    EXPECT_EQ(block.gCodes[20], -1);
    EXPECT_TRUE(std::isnan(block.oWordValue));
    block.X = {true, 1};
    block.W = {true, -2};
    block.polarAngle = {true, 30};
    block.N = {true, 10};
    block.mWord = true;
    // G codes are stored times ten, so 530 is G53, and an unused slot holds -1. This entry is what
    // makes HasMachineCoordinates true.
    block.gCodes[0] = 530;
    block.comment.Set("note", 4);
    block.paramSets.Set(3, 4.5);
    block.namedParamSets.SetNamedParam("width", 0, 0, 12);
    block.repeatLine = true;
    // The block only points into this local array. A copy therefore starts without line text, read
    // position and repeat flag, while words, comment and parameters are carried over.
    char text[] = "G53 X1";
    block.lineText = text;
    block.readPos = 3;

    EXPECT_TRUE(block.HasMachineCoordinates());
    // The argument is the fallback for a word that is not given: X yields its own 1, Y yields the
    // 9 passed in. GetPosition uses its argument the same way, so NaN marks the missing axes.
    EXPECT_EQ(block.GetX(9), 1);
    EXPECT_EQ(block.GetY(9), 9);
    EXPECT_EQ(block.Word('^', 0), 30);
    EXPECT_EQ(block.GetN(0), 10);
    const Position9 p = block.GetPosition(std::nan(""));
    EXPECT_EQ(p.x, 1);
    EXPECT_TRUE(std::isnan(p.y));
    EXPECT_EQ(p.w, -2);
    EXPECT_TRUE(block.HasAnyAxis());
    EXPECT_TRUE(block.HasPolar());
    EXPECT_FALSE(block.HasAnyIJK());
    EXPECT_FALSE(block.HasWord('G'));
    EXPECT_FALSE(block.HasWord('O'));
    char letters[32];
    EXPECT_EQ(block.PresentWords(letters), 5);
    EXPECT_STREQ(letters, "XW^NM");

    BlockCls copy;
    copy.CopyFrom(block);
    EXPECT_EQ(copy.lineText, nullptr);
    EXPECT_EQ(copy.readPos, 0);
    EXPECT_FALSE(copy.repeatLine);
    EXPECT_STREQ(copy.comment.Text(), "note");
    EXPECT_EQ(copy.paramSets.Get(3), 4.5);
    EXPECT_EQ(copy.namedParamSets.GetNamedParam("WIDTH"), 12);
    EXPECT_EQ(copy.GetW(0), -2);
    // Clearing the source shows that the copy has its own comment text and does not share storage
    // with the block.
    block.Clear();
    EXPECT_STREQ(copy.comment.Text(), "note");
    EXPECT_FALSE(block.X.given);
    EXPECT_TRUE(block.comment.IsEmpty());
    EXPECT_EQ(block.namedParamSets.Count(), 0);
}

TEST(InterpTexts, WordChecks)
{
    InitCodeTables();
    struct Case
    {
        std::vector<const char*> wordLists;   // the codes of a line
        char claimed;                         // letter claimed twice, or 0
    };
    // A letter may be claimed once per line, with D as the exception: D twice passes, E twice does
    // not. For E, E, D the second list already returns 'E', so the loop below stops before D.
    const Case cases[] = {
        {{"XYZABCUVW@^", "XYZABCUVW"}, 'X'},
        {{"D", "D"}, 0},
        {{"E", "E", "D"}, 'E'},
        {{"E", "E", "D", "D"}, 'E'},
        {{"DS", "HPQE"}, 0},
        {{"P", "PQ"}, 'P'},
        {{"XYZ", "IJK"}, 0},
    };
    for (const Case& c : cases)
    {
        WordUseCounts counts;
        counts.Clear();
        char result = 0;
        for (const char* words : c.wordLists)
            if ((result = BlockCls::ClaimWords(words, counts)) != 0)
                break;
        EXPECT_EQ(result, c.claimed) << c.wordLists.size();
    }

    BlockCls block;
    block.A = {true, 90};
    block.Q = {true, 1};
    block.F = {true, 100};
    WordUseCounts counts;
    counts.Clear();
    BlockCls::ClaimWords("XYZA", counts);
    // The total counts the axis letters claimed by the codes, here X, Y, Z and A, although the
    // block itself holds only A.
    EXPECT_EQ(counts.counts[WordUseCounts::AxisTotal], 4);
    // A is claimed even though no code lists C; Q is not; F is never reported.
    EXPECT_EQ(block.UnclaimedWord(counts), 'Q');
    BlockCls::ClaimWords("Q", counts);
    EXPECT_EQ(block.UnclaimedWord(counts), 0);

    BlockCls w;
    w.W = {true, 1};
    // The star asks for at least one axis word, and W is enough. With "*K" the star is met and K
    // is reported; on an empty block the star itself comes back.
    EXPECT_EQ(w.MissingWord("*"), 0);
    EXPECT_EQ(w.MissingWord("*K"), 'K');
    BlockCls none;
    EXPECT_EQ(none.MissingWord("*F"), '*');
    EXPECT_EQ(none.MissingWord(""), 0);
}

TEST(ArcSegmenter, StepsWithinTheTolerance)
{
    const Position9 start = Position9::FromXYZ(10, 0, 0);
    const Position9 end = Position9::FromXYZ(-10, 0, 0);
    const Position9 centre = Position9::FromXYZ(0, 0, 0);
    const Vector3 axisZ(0, 0, 1);
    ArcSegmenter arc;
    // A half circle of radius 10 with tolerance 0.01: acos(0.999) per step.
    EXPECT_EQ(arc.Setup(start, end, centre, M_PI, 10, 0.01, Vector3(0, 0, 0), axisZ), 71);
    // acos(0.999) is about 0.0447, and half a turn divided by it is about 70.2. Rounding up to 71
    // makes the steps smaller, never larger, than the tolerance allows.
    EXPECT_NEAR(arc.GetStepAngle(), M_PI / 71, 1e-12);
    Position9 p;
    int points = 0;
    Position9 previous = start;
    double worstSagitta = 0;
    for (;;)
    {
        const int last = arc.Next(p);
        ++points;
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-9);
        EXPECT_GE(p.y, -1e-9);   // counter-clockwise from +X through +Y
        const double mx = (p.x + previous.x) / 2, my = (p.y + previous.y) / 2;
        // The centre is the origin, so the gap between chord and arc is the radius minus the
        // distance of the chord's midpoint from the origin.
        worstSagitta = std::max(worstSagitta, 10 - std::hypot(mx, my));
        previous = p;
        if (last == 1)
            break;
        ASSERT_LT(points, 1000);
    }
    EXPECT_EQ(points, 71);
    // Compared exactly and not within a margin: the last point must be the programmed end itself,
    // without rounding errors from the rotation.
    EXPECT_EQ(p.x, -10);
    EXPECT_EQ(p.y, 0);
    EXPECT_LE(worstSagitta, 0.01 + 1e-9);

    // A tolerance as large as the radius: one step straight to the end.
    EXPECT_EQ(arc.Setup(start, end, centre, M_PI, 10, 10, Vector3(0, 0, 0), axisZ), 0);
    EXPECT_EQ(arc.Next(p), 1);
    EXPECT_EQ(p.x, -10);
}

TEST(ArcSegmenter, ZeroToleranceEndsAndClockwiseHelix)
{
    Position9 start = Position9::FromXYZ(10, 0, 0);
    start.a = 0;
    Position9 end = Position9::FromXYZ(10, 0, -4);
    end.a = 360;
    const Position9 centre = Position9::FromXYZ(0, 0, 0);
    ArcSegmenter arc;
    // With 1e-300 the term 1 - tolerance / radius rounds to 1 and its acos is 0, which would ask
    // for endless steps. The count must stay between 1 and kArcMaxSteps for such values.
    for (double tolerance : {0.0, -1.0, 1e-300})
    {
        const int steps = arc.Setup(start, end, centre, -2 * M_PI, 10, tolerance, Vector3(0, 0, -4),
                                    Vector3(0, 0, 1));
        EXPECT_GT(steps, 0);
        EXPECT_LE(steps, kArcMaxSteps);
        Position9 p;
        // Starts at 1 because the call that returns 1 ends the loop without being counted.
        int points = 1;
        while (arc.Next(p) == 0)
            ++points;
        EXPECT_EQ(points, steps);
        EXPECT_EQ(p.z, -4);
        EXPECT_EQ(p.a, 360);
    }

    // Clockwise: the first point goes below the X axis; Z and A move linearly.
    arc.Setup(start, end, centre, -2 * M_PI, 10, 0.5, Vector3(0, 0, -4), Vector3(0, 0, 1));
    const int steps = arc.GetStepCount();
    Position9 p;
    arc.Next(p);
    EXPECT_LT(p.y, 0);
    EXPECT_NEAR(p.z, -4.0 / steps, 1e-9);
    EXPECT_NEAR(p.a, 360.0 / steps, 1e-9);

    // The form with the change of every axis gives the same points.
    ArcSegmenter other;
    Position9 change;
    for (int i = 0; i < 9; ++i)
        change.AxisRef(i) = end.GetAxis(i) - start.GetAxis(i);
    // No start is passed here; it follows from the end minus the change of each of the nine axes.
    other.SetupFromChange(end, centre, change, -2 * M_PI, 10, 0.5, Vector3(0, 0, -4), Vector3(0, 0, 1));
    Position9 q;
    other.Next(q);
    EXPECT_NEAR(q.x, p.x, 1e-12);
    EXPECT_NEAR(q.y, p.y, 1e-12);
    EXPECT_NEAR(q.a, p.a, 1e-12);

    // NaN angles or radii are taken in one step.
    EXPECT_EQ(arc.Setup(start, end, centre, std::nan(""), 10, 0.01, Vector3(), Vector3(0, 0, 1)), 0);
    EXPECT_EQ(arc.Next(p), 1);
}

TEST(ArcSegmenter, Midpoint)
{
    Vector3 mid;
    // Counter-clockwise quarter from +X to +Y.
    double sagitta = ArcMidpoint(1, Vector3(10, 0, 0), Vector3(0, 10, 0), Vector3(0, 0, 0), &mid);
    EXPECT_NEAR(mid.x, 10 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(mid.y, 10 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(sagitta, (1 - std::cos(M_PI / 4)) * 10, 1e-12);
    // Clockwise the same points go the long way round.
    ArcMidpoint(-1, Vector3(10, 0, 0), Vector3(0, 10, 0), Vector3(0, 0, 0), &mid);
    EXPECT_NEAR(mid.x, -10 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(mid.y, -10 / std::sqrt(2.0), 1e-12);
    // Start equal to end is a full circle.
    sagitta = ArcMidpoint(1, Vector3(10, 0, 0), Vector3(10, 0, 0), Vector3(0, 0, 0), &mid);
    EXPECT_NEAR(mid.x, -10, 1e-12);
    EXPECT_NEAR(sagitta, 20, 1e-12);
}

TEST(FormDlgGCode, BuildsFromTheRequestAndWritesOnOk)
{
    Interpreter::OperatorDialogForm none(nullptr, nullptr, false, nullptr);
    EXPECT_EQ(none.getName(), "ERROR");
    EXPECT_TRUE(none.getSliders().empty());

    ParamListCls globals;
    // Stored as a length of 50.8, which the form shows as 50.8 / 25.4 = 2 inches. The depth has no
    // stored value, so its slider starts at the default 3, unconverted.
    globals.SetNamedParam("_setup-width", 0, kUnitLength, 50.8);
    DlgRequestCls request;
    request.SetTitle("Setup", 5);
    for (const char* label : {"Width", "Depth"})
    {
        DlgFieldRec* f = request.FindOrCreateField(label);
        std::snprintf(f->paramName, sizeof(f->paramName), "_setup-%s", label[0] == 'W' ? "width" : "depth");
        f->decimals = 2;
        f->defaultValue = 3;
        f->minimum = 0;
        f->maximum = 100;
    }
    bool accepted = false;
    Interpreter::OperatorDialogForm form(&request, &globals, true, &accepted);
    EXPECT_EQ(form.getName(), "Setup");
    EXPECT_EQ(form.getColumnCount(), 1);
    ASSERT_EQ(form.getSliders().size(), 2u);
    // Fields in list order, the order they were asked for; a length
    // parameter shows in inches.
    const Interpreter::OperatorDialogForm::Slider& width = form.getSliders()[0];
    const Interpreter::OperatorDialogForm::Slider& depth = form.getSliders()[1];
    EXPECT_EQ(depth.label, "Depth");
    EXPECT_EQ(depth.value, 3);
    EXPECT_NEAR(depth.interval, 0.01, 1e-15);
    EXPECT_EQ(width.label, "Width");
    EXPECT_NEAR(width.value, 2.0, 1e-12);

    // Cancel returns 1 and must leave both the flag and the parameters untouched; OK returns 2,
    // sets the flag and writes the sliders back.
    EXPECT_EQ(form.buttonClicked(false), 1);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(std::isnan(globals.GetNamedParam("_setup-depth")));

    form.getSliders()[0].value = 3;   // inches
    EXPECT_EQ(form.buttonClicked(true), 2);
    EXPECT_TRUE(accepted);
    // The width goes back as 3 * 25.4 = 76.2. The depth was never stored as a length, so its 3 is
    // written as it stands.
    EXPECT_NEAR(globals.GetNamedParam("_setup-width"), 76.2, 1e-9);
    EXPECT_EQ(globals.GetNamedParam("_setup-depth"), 3);

    // Two fields fit in one column; with these eleven there are thirteen, and the form needs a
    // second.
    for (int i = 0; i < 11; ++i)
        request.FindOrCreateField(("F" + std::to_string(i)).c_str());
    Interpreter::OperatorDialogForm wide(&request, &globals, false, nullptr);
    EXPECT_EQ(wide.getColumnCount(), 2);
}
