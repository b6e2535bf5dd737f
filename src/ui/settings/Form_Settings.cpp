/*
 * Collects the shortcut entries and kinematics values when the window is built, hands them to the
 * pages for editing in place, and holds the static functions that carry them to the keys file, the
 * command table and the kinematics registry. Picking a list row destroys the current page and
 * creates the next one, so a page keeps nothing between visits except what it stored in the copy
 * or the lists. The buttons only settle the result and close the enclosing window; nothing is
 * written from here on OK unless the opener's handler does it.
 */
#include "ui/settings/Form_Settings.h"

#include "app/FileDialogs.h"
#include "app/KeyPressText.h"
#include "core/Report.h"
#include "kinematics/KinematicsItem.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "settings/Translations.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyDocumentWindow.h"
#include "ui/toolkit/UIColours.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
// Layout, in pixels.
const int kBorder = 2;
// A button cell is 80 by 35 and is inset by 5 on each side, which leaves a button of 70 by 25.
const int kButtonStrip = 35;
const int kButtonCell = 80;
const int kButtonInset = 5;
const int kListWidth = 170;
const int kListGap = 3;
// SizePage and paint both subtract this room, so the page and the panel painted behind it end at
// the same x. Change one and the other must follow.
const int kScrollBarRoom = 20;
const int kRowHeight = 22;

// Command ids the shortcut settings do not list: the recent files, the
// per-axis and per-tool families, the user-script slots beyond the named
// ones, and items that only exist as menu anchors.
bool IsExcludedId(int id)
{
    // Both ends of a pair belong to the range, so 105 is left out and 106 is listed. A single id
    // is written as a pair of equal numbers.
    static const int kRanges[][2] = {{5, 105},   {119, 151}, {237, 237},   {242, 242},   {248, 248},
                                     {277, 532}, {578, 833}, {882, 882},   {905, 905},   {926, 926},
                                     {946, 946}, {962, 962}, {991, 991},   {1121, 1131}, {1196, 1196}};
    for (const auto& r : kRanges)
        if (id >= r[0] && id <= r[1])
            return true;
    return false;
}

// Both 0 and -1 mean no input. KeyFileEntries counts only real bindings, or all the commands
// without an input would seem to share one.
bool HasBinding(int pin)
{
    return pin != 0 && pin != -1;
}
} // namespace

// ---------------------------------------------------------------- edits

std::vector<ShortcutEntry> Form_Settings::BuildShortcutEntries(Command& command)
{
    std::vector<ShortcutEntry> out;
    // Ids are walked upwards from 1 to 1199, which gives the list its id order. A command with a
    // higher id would not be listed until this limit is raised.
    for (int id = 1; id < 1200; ++id)
    {
        if (IsExcludedId(id))
            continue;
        // The path is the key of the command's line in the keys file, so an item with an empty
        // path could not be saved and is left out, as are paths that begin with a slash.
        const CommandItem* item = command.GetItem(id);
        if (item == nullptr || item->path.isEmpty() || item->path.startsWithChar('/'))
            continue;
        // A user-defined slot without a script keeps its placeholder name.
        if (item->path.startsWith("Machine/UserDefined_UD") && item->name.startsWith("UserDefined_UD"))
            continue;
        ShortcutEntry e;
        e.id = id;
        e.path = item->path;
        e.name = item->name;
        // Counts the leading "@" signs: "@@View" gives 2. The length test ends the loop on a path
        // made of nothing else.
        while (e.menuLevel < e.path.length() && e.path[e.menuLevel] == '@')
            ++e.menuLevel;
        e.depth = 1;
        // Starts at 1 and adds one for each slash, so "Machine/Axes/Home" has depth 3. The
        // character pointer walks the text once, while indexing a juce::String would scan from its
        // start for each character.
        for (auto p = e.path.getCharPointer(); !p.isEmpty(); ++p)
            if (*p == '/')
                ++e.depth;
        e.key = item->keyValue;
        e.text = item->keyText;
        e.pin = item->keyFlags;
        out.push_back(std::move(e));
    }
    return out;
}

// Values are kept by position, so index i here must mean parameter i again when
// ApplyKinematicsParams writes them back.
std::vector<KinematicsParamCopy> Form_Settings::BuildKinematicsCopies()
{
    std::vector<KinematicsParamCopy> out;
    for (const KinematicsItem* item : KinematicsItem::GetList())
    {
        if (item == nullptr)
            continue;
        KinematicsParamCopy c;
        c.id = item->GetId();
        for (int i = 0; i < item->GetParamCount(); ++i)
            c.values.add(item->GetParamValue(i));
        out.push_back(std::move(c));
    }
    return out;
}

// Works in two passes, since a line can be judged only after all the bindings are counted. If A
// and B both hold key 65 and only A is marked, the count is 2, A's line loses the key and B's
// keeps it. Once B has been given another key the count is 1 and A keeps it despite its mark. If
// both are marked, both lose it, because the counts are not lowered by a drop.
std::vector<CommandKeyEntry> Form_Settings::KeyFileEntries(const std::vector<ShortcutEntry>& entries,
                                                           juce::StringArray* dropped)
{
    // A mark is set on the entry being edited only; what counts is whether
    // another entry still holds the same binding now.
    std::map<int64_t, int> keyCount;
    // Texts are compared exactly, letter case included, so "G0 X0" and "g0 x0" are two different
    // bindings.
    std::map<juce::String, int> textCount;
    std::map<int, int> pinCount;
    for (const ShortcutEntry& e : entries)
    {
        if (e.key != 0)
            ++keyCount[e.key];
        if (e.text.isNotEmpty())
            ++textCount[e.text];
        if (HasBinding(e.pin))
            ++pinCount[e.pin];
    }

    std::vector<CommandKeyEntry> out;
    for (const ShortcutEntry& e : entries)
    {
        CommandKeyEntry line;
        line.path = e.path;
        line.keyValue = e.key;
        line.keyText = e.text;
        line.binding = e.pin;
        // The key, text and input are judged one by one, so a clash in one leaves the other two of
        // the same command in place. Only the outgoing line is changed; the entry keeps its
        // binding and its mark.
        if (e.keyConflict && e.key != 0 && keyCount[e.key] > 1)
        {
            line.keyValue = 0;
            if (dropped != nullptr)
                dropped->add(e.path + ": key " + juce::String::fromUTF8(KeyPressToText(e.key).c_str()));
        }
        if (e.textConflict && e.text.isNotEmpty() && textCount[e.text] > 1)
        {
            line.keyText.clear();
            if (dropped != nullptr)
                dropped->add(e.path + ": MDI text \"" + e.text + "\"");
        }
        if (e.pinConflict && HasBinding(e.pin) && pinCount[e.pin] > 1)
        {
            line.binding = 0;
            if (dropped != nullptr)
                dropped->add(e.path + ": input " + juce::String::toHexString(e.pin));
        }
        // A command with no binding left gets no line. WriteKeys still names its path as listed,
        // so its former line in the file is not counted among those to keep.
        if (line.keyValue != 0 || line.keyText.isNotEmpty() || line.binding != 0)
            out.push_back(line);
    }
    return out;
}

// The file is written first and the command table is set only after that succeeded, so the two do
// not drift apart when the disk refuses the write.
bool Form_Settings::WriteKeys(const std::vector<ShortcutEntry>& entries)
{
    juce::StringArray dropped;
    const std::vector<CommandKeyEntry> lines = KeyFileEntries(entries, &dropped);
    // The lines of the commands the page lists are its own; the file's other
    // lines (commands it does not list, paths of no command) stay.
    std::set<juce::String> listed;
    for (const ShortcutEntry& e : entries)
        listed.insert(e.path);
    const juce::File file = Command::GetKeysFile();
    std::vector<CommandKeyEntry> written;
    // An empty juce::File means there is no place to write to; it is tested first so that the
    // update is not tried with it. The lambda holds the path set by reference, which is enough for
    // the length of the call.
    if (file == juce::File()
        || !Command::UpdateKeysFile(file, lines, [&listed](const juce::String& path) { return listed.count(path) != 0; },
                                    &written))
    {
        ReportFileError("The shortcut keys could not be saved to " + file.getFullPathName()
                        + "; the keys, MDI texts and inputs of the commands stay as they were.");
        return false;
    }
    // Logged only after the write, since a failed save has dropped nothing.
    for (const juce::String& d : dropped)
        Report::Log(("Shortcut not saved, another command has the same binding: " + d).toStdString());
    // The table is set from the lines the writer handed back, not from the page's own lines.
    // Without a command table the saved file alone counts as success.
    if (Command* command = gCommand)
        command->ApplyKeys(written);
    return true;
}

// Kinematics are looked up again by id because the registry may have changed since the copies were
// made; one that is gone is skipped.
void Form_Settings::ApplyKinematicsParams(const std::vector<KinematicsParamCopy>& copies)
{
    for (const KinematicsParamCopy& c : copies)
    {
        KinematicsItem* item = KinematicsItem::FindById(c.id);
        if (item == nullptr)
            continue;
        // The loop follows the item's present parameter count, not the copy's. With 2 copied
        // values and 4 parameters, the last two become 0; surplus copied values are ignored.
        for (int i = 0; i < item->GetParamCount(); ++i)
            item->SetParamValue(i, i < c.values.size() ? c.values.getUnchecked(i) : 0.0);
    }
}

// ---------------------------------------------------------------- window

Form_Settings::Form_Settings(SettingsStruct& copy) : settings(copy), edits(std::make_shared<SettingsEdits>())
{
    setName("Settings");
    if (Command* command = gCommand)
    {
        // The edits are filled before a row is selected below, because selecting builds a page and
        // the page may ask for them in its constructor.
        edits->shortcuts = BuildShortcutEntries(*command);
        edits->shortcutsListed = true;
    }
    edits->kinematics = BuildKinematicsCopies();

    // The model is set before selectRow, since the list box reports the selection to its model and
    // that report creates the first page. The transparent colours let the panel drawn by paint
    // show through.
    pageList.setModel(this);
    pageList.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    pageList.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    pageList.setRowHeight(kRowHeight);
    viewport.setScrollBarsShown(true, false);

    const int pages = SettingsPageList::GetList().size();
    // A stored row is held to the list: 40 with 12 pages becomes 11. No pages is a case of its
    // own, as the upper limit would then be -1.
    const int first = pages > 0 ? juce::jlimit(0, pages - 1, gSettings.settingsPageNumber) : 0;
    gSettings.settingsPageNumber = first;
    if (pages > 0)
        pageList.selectRow(first);

    addAndMakeVisible(pageList);
    addAndMakeVisible(viewport);
    ok.setButtonText("OK");
    cancel.setButtonText("Cancel");
    ok.addListener(this);
    cancel.addListener(this);
    addAndMakeVisible(ok);
    addAndMakeVisible(cancel);
    setSize(780, 400);
}

Form_Settings::~Form_Settings()
{
    ok.removeListener(this);
    cancel.removeListener(this);
    // The viewport lets go of the page before the page is destroyed. The false says that the
    // viewport does not own it; the unique_ptr does.
    viewport.setViewedComponent(nullptr, false);
    page.reset();
    pageList.setModel(nullptr);
}

int Form_Settings::GetCommandCount() const
{
    return static_cast<int>(edits->shortcuts.size());
}

// The pointer leads into the vector, so it holds only as long as no entry is added or removed.
ShortcutEntry* Form_Settings::GetCommand(int index)
{
    if (index < 0 || index >= GetCommandCount())
        return nullptr;
    return &edits->shortcuts[static_cast<size_t>(index)];
}

void Form_Settings::GetKinematicsParams(int id, juce::Array<double>& values) const
{
    values.clear();
    for (const KinematicsParamCopy& c : edits->kinematics)
        if (c.id == id)
        {
            values.addArray(c.values);
            return;
        }
}

// The number of values is not compared with the kinematics here; ApplyKinematicsParams copes with
// too few or too many.
void Form_Settings::SetKinematicsParams(int id, const juce::Array<double>& values)
{
    for (KinematicsParamCopy& c : edits->kinematics)
        if (c.id == id)
        {
            c.values = values;
            return;
        }
}

// Goes through the list box, so the highlighted row and the page shown stay together.
void Form_Settings::SelectPage(int row)
{
    pageList.selectRow(row);
}

// The list box passes -1 when no row is selected; the page on show then stays. Since the old page
// is destroyed here, a page that calls SelectPage must not touch its own members afterwards.
void Form_Settings::selectedRowsChanged(int row)
{
    const SettingsPageList::Registry& pages = SettingsPageList::GetList();
    if (row < 0 || row >= pages.size() || pages[row] == nullptr)
        return;
    gSettings.settingsPageNumber = row;
    settings.settingsPageNumber = row;

    // The old page is detached and destroyed before the new one is created, so two pages never
    // work on the same edits at once.
    viewport.setViewedComponent(nullptr, false);
    page.reset();
    page = pages[row]->Create(*this);
    pageRow = row;
    if (page != nullptr)
    {
        page->setName(pages[row]->GetName());
        // Laid out before it joins the window, and joined while the page
        // area is hidden: every widget placed or added inside a showing
        // window asks the X server whether the window is minimised, a round
        // trip each, hundreds on a page of many rows.
        SizePage();
        viewport.setVisible(false);
        viewport.setViewedComponent(page.get(), false);
        viewport.setVisible(true);
    }
    resized();
}

juce::MouseCursor Form_Settings::getMouseCursorForRow(int)
{
    return juce::MouseCursor::PointingHandCursor;
}

void Form_Settings::resized()
{
    // At 780 by 400 the inner area is 776 by 396. The strip takes the lowest 35, the list gets (2,
    // 2, 170, 361) and the viewport (175, 2, 603, 361).
    juce::Rectangle<int> r = getLocalBounds().reduced(kBorder);
    juce::Rectangle<int> strip = r.removeFromBottom(kButtonStrip);
    auto cell = [&]() {
        juce::Rectangle<int> c = strip.getWidth() >= kButtonCell ? strip.removeFromRight(kButtonCell)
                                                                 : strip.removeFromRight(strip.getWidth());
        return c.reduced(kButtonInset);
    };
    // Cells are cut from the right, so Cancel, asked for first, is the rightmost button and OK
    // sits to its left.
    cancel.setBounds(cell());
    ok.setBounds(cell());

    pageList.setBounds(r.removeFromLeft(kListWidth));
    r.removeFromLeft(kListGap);
    viewport.setBounds(r);
    SizePage();
}

// Sets only the width, 583 for a viewport of 603; the page works out its own height when it is
// resized. A new page has height 0 and starts from 1.
void Form_Settings::SizePage()
{
    if (page != nullptr)
        page->setSize(std::max(viewport.getWidth() - kScrollBarRoom, 0), std::max(page->getHeight(), 1));
}

void Form_Settings::PaintPanel(juce::Graphics& g, juce::Rectangle<int> r, PanelPicture& picture)
{
    // The panel is drawn one pixel in, w - 1 by h - 2, so 2 by 3 is the smallest area that leaves
    // anything to fill.
    if (r.getWidth() < 2 || r.getHeight() < 3)
        return;
    const juce::Colour colours[5] = {GetUIColour(3), GetUIColour(8), GetUIColour(9), GetUIColour(10),
                                     GetUIColour(11)};
    // The picture is drawn again only when the place, the size or one of the five colours has
    // changed, so a new colour set shows at the next repaint without a separate reset.
    if (!picture.image.isValid() || picture.area != r || !std::equal(colours, colours + 5, picture.colours))
    {
        picture.area = r;
        std::copy(colours, colours + 5, picture.colours);
        // On the window's background, so that an opaque one is copied
        // without blending.
        picture.image = juce::Image(colours[0].isOpaque() ? juce::Image::RGB : juce::Image::ARGB, r.getWidth(),
                                    r.getHeight(), true);
        juce::Graphics p(picture.image);
        p.fillAll(colours[0]);
        // In the window's coordinates: the gradient is centred on its corner.
        p.setOrigin(-r.getPosition());
        const float x = static_cast<float>(r.getX()), y = static_cast<float>(r.getY());
        const float w = static_cast<float>(r.getWidth()), h = static_cast<float>(r.getHeight());
        // The final true makes the gradient radial around the window's corner with radius h - 1,
        // so a panel's look depends on where it sits. That is why its position is compared as well
        // as its size.
        p.setGradientFill(juce::ColourGradient(colours[1], 0.0f, 0.0f, colours[2], 0.0f, h - 1.0f, true));
        p.fillRect(x + 1.0f, y + 1.0f, w - 1.0f, h - 2.0f);
        p.setColour(colours[4]);
        p.drawLine(x + 1.0f, y + 2.0f, x + w - 1.0f, y + 2.0f);
        p.setColour(colours[3]);
        p.drawRect(x + 1.0f, y + 1.0f, w - 1.0f, h - 2.0f, 1.0f);
    }
    g.drawImageAt(picture.image, r.getX(), r.getY());
}

void Form_Settings::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(3));
    PaintPanel(g, viewport.getBounds().withTrimmedRight(kScrollBarRoom), pagePanel);
    PaintPanel(g, pageList.getBounds(), listPanel);
}

int Form_Settings::getNumRows()
{
    return SettingsPageList::GetList().size();
}

void Form_Settings::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const SettingsPageList::Registry& pages = SettingsPageList::GetList();
    // A list box can ask for rows past the last one while it fills its area, so the range is
    // tested before the registry is read.
    if (row < 0 || row >= pages.size())
        return;
    if (selected)
    {
        g.setColour(GetUIColour(12));
        g.fillRect(2, 2, width - 4, height - 4);
    }
    bool indented = false;
    const juce::String text = SettingsPageList::ListText(pages[row]->GetName(), indented);
    const int x = indented ? 36 : 6;
    // Colours 3 and 12 change places on the selected row, which keeps its text readable on the
    // bar.
    g.setColour(GetUIColour(selected ? 3 : 12));
    g.setFont(juce::Font(15.0f, juce::Font::plain));
    g.drawText(text, x, 0, width - 2, height, juce::Justification::centredLeft, true);
}

void Form_Settings::buttonClicked(juce::Button* button)
{
    auto* window = findParentComponentOfClass<MyDocumentWindow>();
    if (window == nullptr)
        return;
    if (button == &ok && okHandler)
    {
        // A refused OK (the machine is busy) keeps the window and its edits.
        const juce::Component::SafePointer<Form_Settings> self(this);
        // The handler runs code of the opener that may close or delete this window. The pointer is
        // therefore tested before any member is touched, and the enclosing window is looked up
        // again.
        const bool taken = okHandler();
        if (self == nullptr || !taken)
            return;
        window = findParentComponentOfClass<MyDocumentWindow>();
        if (window == nullptr)
            return;
    }
    // The result is stored before the close call, as no member may be used after it.
    result = button == &ok ? MyDocumentWindow::kOk : MyDocumentWindow::kCancel;
    window->CloseWithResult(result);   // deletes this
}
