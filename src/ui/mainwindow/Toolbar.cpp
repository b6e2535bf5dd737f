/*
 * Supplies JUCE toolbars with their buttons: fixed icon buttons for the top and left bars, and
 * text buttons that a profile file adds to each of the four bars. A factory reads its file once,
 * in its constructor, and resolves the names against gCommand, which must be filled by then. JUCE
 * later asks for the id lists and passes single ids to createItem. The flag kFileItemFlag in an id
 * tells a file button from a built-in one, so the same command can appear as both.
 */
#include "ui/mainwindow/Toolbar.h"

#include "app/Command.h"
#include "core/SafeFile.h"
#include "settings/Profile.h"
#include "ui/mainwindow/IconData.h"
#include "ui/panels/KeyCommand.h"
#include "ui/toolkit/ButtonImages.h"
#include "ui/toolkit/StopControls.h"
#include "ui/toolkit/UIColours.h"

#include <map>

namespace
{
// Equals JUCE's separatorBarId, so the toolbar builds the separator itself and does not pass this
// id to createItem.
constexpr int kSep = -1;
const std::initializer_list<int> kTopSet = {227, kSep, 3,   kSep, 228, 229, 230, kSep, 155, 156, 157,
                                            158, kSep, 159, 160,  161, 162, kSep, 260, 261, 262};
const std::initializer_list<int> kLeftSet = {880, 893, 895, 896, kSep, 944, 937, 930, 939, 976, kSep, 1004};

// Holds the addresses of the icon's pointer and size, not their values. They are read when a
// button is made, so the table does not depend on the start-up order of the icon data.
struct BuiltInIcon
{
    int commandId;
    const char* const* data;
    const int* size;
};
#define BREV_ICON(id, name) {id, &IconData::Brevantic_Toolbar_##name, &IconData::Brevantic_Toolbar_##name##Size}
const BuiltInIcon kIcons[] = {
    BREV_ICON(227, Emergencystop),   BREV_ICON(3, Openfile),          BREV_ICON(228, Start),
    BREV_ICON(229, Stop),            BREV_ICON(230, Pause),           BREV_ICON(155, Topview),
    BREV_ICON(156, Sideview),        BREV_ICON(157, Frontview),       BREV_ICON(158, Perspectiveview),
    BREV_ICON(159, Zoomin),          BREV_ICON(160, Zoomout),         BREV_ICON(161, Zoomposition),
    BREV_ICON(162, Zoompart),        BREV_ICON(260, Mist),            BREV_ICON(261, Flood),
    BREV_ICON(262, Spindle),         BREV_ICON(880, Movetozero),      BREV_ICON(893, MoveXYtozero),
    BREV_ICON(895, MovetoG28),       BREV_ICON(896, MovetoG30),       BREV_ICON(944, Workoffsettozero),
    BREV_ICON(937, WorkXYtozero),    BREV_ICON(930, WorkZtozero),     BREV_ICON(939, Workmeasure),
    BREV_ICON(976, Tooloffsetmeasure), BREV_ICON(1004, Home),
};
#undef BREV_ICON

const juce::Colour kHighlight(0xFFFFA500);

// The caption of a text button made from the command's full name: the part
// after the last "/", without trailing spaces, "_" and ".", "_" as spaces.
juce::String CaptionFromLabel(const juce::String& label)
{
    // Without a "/" the whole label is kept. "Work/Go_to_zero_..." gives "Go to zero".
    juce::String caption = label.fromLastOccurrenceOf("/", false, false);
    int end = caption.length();
    while (end > 0 && (caption[end - 1] == ' ' || caption[end - 1] == '_' || caption[end - 1] == '.'))
        --end;
    return caption.substring(0, end).replaceCharacter('_', ' ');
}
} // namespace

MyToolbarItemFactory::MyToolbarItemFactory(juce::Button::Listener* listenerIn) : listener(listenerIn) {}

// Turns a command path into the single word that names it in a toolbar file: "/Work/Go to X
// (fast)" becomes "Work.Go_to_X_fast". Slashes are tested before the removed characters, so inner
// ones become dots although the set contains them.
juce::String MyToolbarItemFactory::NormaliseCommandPath(const juce::String& path)
{
    static const juce::String removed = "\\/:*?\"<>|[]()^#%&!@+={}'~";
    int start = 0;
    while (start < path.length() && path[start] == '/')
        ++start;
    juce::String out;
    out.preallocateBytes(static_cast<size_t>(path.getNumBytesAsUTF8()));
    for (auto p = path.getCharPointer() + start; !p.isEmpty(); ++p)
    {
        juce::juce_wchar c = *p;
        if (c == '/')
            c = '.';
        else if (c == ' ')
            c = '_';
        else if (removed.containsChar(c))
            continue;
        out += juce::String::charToString(c);
    }
    return out;
}

ToolbarItemList MyToolbarItemFactory::ParseItems(const juce::String& text)
{
    ToolbarItemList list;
    // Names of the commands, each with its ids in ascending order.
    std::map<juce::String, std::vector<int>> byName;
    // Ids start at 1 because 0 marks a separator in the list. Without gCommand the map stays empty
    // and only separator lines give items.
    if (gCommand != nullptr)
        for (int id = 1; id < Command::kCount; ++id)
            if (const CommandItem* item = gCommand->GetItem(id))
            {
                const juce::String name = NormaliseCommandPath(item->path);
                if (name.isNotEmpty())
                    byName[name].push_back(id);
            }

    juce::StringArray lines;
    lines.addLines(text);
    for (const juce::String& line : lines)
    {
        // An indented line is skipped, like an empty one or one starting with ";".
        if (line.isEmpty() || line[0] == ' ' || line[0] == '\t')
            continue;
        const juce::StringArray tokens = juce::StringArray::fromTokens(line, " \t\r\n", "\"");
        if (tokens.isEmpty() || tokens[0].isEmpty() || tokens[0].startsWithChar(';'))
            continue;
        if (tokens[0].startsWith("---"))
        {
            list.push_back({0, {}});
            continue;
        }
        // The match is exact, including upper and lower case; a line with an unknown name is
        // dropped.
        const auto found = byName.find(tokens[0]);
        if (found == byName.end())
            continue;
        // Different paths can normalise to one name; the line then adds a button for each of those
        // commands.
        for (int id : found->second)
            list.push_back({id | kFileItemFlag, tokens.size() > 1 ? tokens[1] : juce::String()});
    }
    return list;
}

// A missing or unreadable file gives an empty list, which leaves the bar with its built-in
// buttons.
ToolbarItemList MyToolbarItemFactory::ReadItems(const juce::File& file)
{
    juce::String text;
    if (!file.existsAsFile() || !ReadTextFile(file, text))
        return {};
    return ParseItems(text);
}

void MyToolbarItemFactory::Read(const char* fileName)
{
    items = ReadItems(GetProfileFile(fileName));
}

// Leaves data and size untouched when the command has no icon, so the caller must set them
// beforehand.
bool MyToolbarItemFactory::GetBuiltInIcon(int commandId, const char*& data, int& size)
{
    for (const BuiltInIcon& icon : kIcons)
        if (icon.commandId == commandId)
        {
            data = *icon.data;
            size = *icon.size;
            return true;
        }
    return false;
}

// The extra separator goes in only when there are items on both sides of it, so a bar without
// built-in buttons does not start with one. The list's id 0 is translated to kSep.
void MyToolbarItemFactory::AppendDefaultSet(juce::Array<int>& ids, std::initializer_list<int> builtIn) const
{
    for (int id : builtIn)
        ids.add(id);
    if (builtIn.size() > 0 && !items.empty())
        ids.add(kSep);
    for (const ToolbarItem& item : items)
        ids.add(item.id == 0 ? kSep : item.id);
}

// Lists what the bar can offer rather than its arrangement: the separators of both sources are
// left out, and JUCE's three special ids are added once instead.
void MyToolbarItemFactory::AppendAllIds(juce::Array<int>& ids, std::initializer_list<int> builtIn) const
{
    for (int id : builtIn)
        if (id != kSep)
            ids.add(id);
    ids.add(juce::ToolbarItemFactory::separatorBarId);
    ids.add(juce::ToolbarItemFactory::spacerId);
    ids.add(juce::ToolbarItemFactory::flexibleSpacerId);
    for (const ToolbarItem& item : items)
        if (item.id != 0)
            ids.add(item.id);
}

juce::ToolbarItemComponent* MyToolbarItemFactory::createItem(int itemId)
{
    // Only the low 28 bits are used as the command id, so a marker in the bits above does not
    // reach the lookups.
    const int commandId = itemId & 0x0FFFFFFF;
    const juce::String label = gCommand != nullptr ? gCommand->GetItemFullName(commandId, "/") : juce::String();
    const juce::Colour textColour = GetUIColour(12);
    const char* icon = nullptr;
    int iconSize = 0;
    juce::String caption;
    juce::Colour colour = textColour;
    if ((itemId & kFileItemFlag) == 0)
    {
        GetBuiltInIcon(commandId, icon, iconSize);
        if (commandId == 227)
            colour = juce::Colour(0xFFFF0000);
    }
    else
    {
        caption = CaptionFromLabel(label);
        // JUCE passes just the id, so the file's text is searched for again. If the file repeats a
        // command, the first entry decides, and an empty text keeps the caption made from the
        // label.
        for (const ToolbarItem& item : items)
            if (item.id == itemId)
            {
                if (item.text.isNotEmpty())
                    caption = item.text;
                break;
            }
    }
    auto normal = CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, icon, iconSize, colour, false, false,
                                    kHighlight, caption);
    auto ticked = CreateButtonImage(63, 63, 0, 0, 1.8f, 0.0f, nullptr, 0, icon, iconSize, colour, true, true,
                                    kHighlight, caption);
    // The button takes ownership of both images and shows the second while its toggle state is on.
    auto* button = new juce::ToolbarButton(itemId, label, std::move(normal), std::move(ticked));
    if (listener != nullptr)
        button->addListener(listener);
    // The emergency stop, the Stop and the Pause stay within reach while a
    // box or dialog of the program is modal.
    if (IsStopCommand(commandId))
        StopControls::MarkControl(*button);
    return button;
}

MyToolbarItemFactoryTop::MyToolbarItemFactoryTop(juce::Button::Listener* l) : MyToolbarItemFactory(l)
{
    Read("BtnTop.txt");
}
void MyToolbarItemFactoryTop::getAllToolbarItemIds(juce::Array<int>& ids) { AppendAllIds(ids, kTopSet); }
void MyToolbarItemFactoryTop::getDefaultItemSet(juce::Array<int>& ids) { AppendDefaultSet(ids, kTopSet); }

MyToolbarItemFactoryLeft::MyToolbarItemFactoryLeft(juce::Button::Listener* l) : MyToolbarItemFactory(l)
{
    Read("BtnLeft.txt");
}
void MyToolbarItemFactoryLeft::getAllToolbarItemIds(juce::Array<int>& ids) { AppendAllIds(ids, kLeftSet); }
void MyToolbarItemFactoryLeft::getDefaultItemSet(juce::Array<int>& ids) { AppendDefaultSet(ids, kLeftSet); }

// The bottom and right bars have no built-in set: with no usable file their default set is empty,
// and only JUCE's special items are on offer.
MyToolbarItemFactoryBottom::MyToolbarItemFactoryBottom(juce::Button::Listener* l) : MyToolbarItemFactory(l)
{
    Read("BtnBottom.txt");
}
void MyToolbarItemFactoryBottom::getAllToolbarItemIds(juce::Array<int>& ids) { AppendAllIds(ids, {}); }
void MyToolbarItemFactoryBottom::getDefaultItemSet(juce::Array<int>& ids) { AppendDefaultSet(ids, {}); }

MyToolbarItemFactoryRight::MyToolbarItemFactoryRight(juce::Button::Listener* l) : MyToolbarItemFactory(l)
{
    Read("BtnRight.txt");
}
void MyToolbarItemFactoryRight::getAllToolbarItemIds(juce::Array<int>& ids) { AppendAllIds(ids, {}); }
void MyToolbarItemFactoryRight::getDefaultItemSet(juce::Array<int>& ids) { AppendDefaultSet(ids, {}); }
