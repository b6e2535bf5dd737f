// settings-snapshot: the settings window's content with each registered page
// selected, as pictures and as a table of the page rows' places.
//
//   settings-snapshot [--profile DIR] [--units 0|1] [--size WxH] [--page N]
//                     [--colour-set N] OUTDIR
//
// The window works on a copy of the profile's settings (a fresh default
// profile without --profile; a given profile is copied to a scratch folder
// first, so nothing of it is written). Controller discovery is off and no
// controller is connected. --units overrides the copy's unit system,
// --colour-set the colour set (0 dark, 1 grey, 2 light, 3 custom). The
// content is WxH (default 778x728, the content of the 780 x 750 window).
//
// Writes into OUTDIR (made when missing):
//   page-NN.png  the content with page row NN (two digits) selected
//   pages.txt    per page a line "page N <registered name>", then per
//                visible row widget of the page a tab-separated line:
//                "row", the name label's text, the widget's class,
//                "x y w h" (page coordinates), the unit label's "x y w h"
//                or "-" when it shows nothing, and "inside" or "outside"
//                (the widget, or the unit label's text, goes past the
//                page's right edge).
// --page N writes only that page. Exit code 0 on success, 2 on a bad
// argument (with the usage on standard error), 1 when a file cannot be
// written or the page does not exist.

#include "ToolProfile.h"
#include "app/Command.h"
#include "core/SafeFile.h"
#include "settings/Settings.h"
#include "settings/SettingsStruct.h"
#include "ui/settings/Form_Settings.h"
#include "ui/settings/SettingsPageList.h"
#include "ui/toolkit/MyLookAndFeel.h"
#include "ui/toolkit/UIColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace
{
void Usage()
{
    std::fprintf(stderr, "usage: settings-snapshot [--profile DIR] [--units 0|1] [--size WxH] [--page N] "
                         "[--colour-set N] OUTDIR\n");
}

bool ParseInt(const char* text, int& out, int lo, int hi)
{
    const juce::String s(text);
    const juce::String digits = s.startsWithChar('-') ? s.substring(1) : s;
    if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789"))
        return false;
    out = s.getIntValue();
    return out >= lo && out <= hi;
}

bool ParseSize(const char* text, int& w, int& h)
{
    const juce::String s(text);
    const int x = s.indexOfChar('x');
    if (x <= 0)
        return false;
    return ParseInt(s.substring(0, x).toRawUTF8(), w, 100, 10000)
           && ParseInt(s.substring(x + 1).toRawUTF8(), h, 100, 10000);
}

juce::String ClassName(const juce::Component& c)
{
    const char* mangled = typeid(c).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const juce::String name = status == 0 && plain != nullptr ? juce::String(plain) : juce::String(mangled);
    std::free(plain);
    return name;
}

juce::String Box(juce::Rectangle<int> r)
{
    return juce::String(r.getX()) + " " + juce::String(r.getY()) + " " + juce::String(r.getWidth()) + " "
           + juce::String(r.getHeight());
}

// The rows of the page shown, in the format described above.
juce::String PageRows(int row, const juce::String& name, juce::Component& page)
{
    juce::String out = "page " + juce::String(row) + " " + name + "\n";
    const int right = page.getWidth();
    for (int i = 0; i < page.getNumChildComponents(); ++i)
    {
        juce::Component* c = page.getChildComponent(i);
        auto* widget = dynamic_cast<MyBaseComp*>(c);
        if (widget == nullptr || !c->isVisible())
            continue;
        bool outside = c->getRight() > right;
        juce::String unit = "-";
        juce::Label* u = widget->GetUnitLabel();
        if (u->getParentComponent() == &page && u->isVisible() && u->getText().isNotEmpty())
        {
            unit = Box(u->getBounds());
            const int textRight = u->getX() + u->getBorderSize().getLeft()
                                  + juce::roundToInt(u->getFont().getStringWidthFloat(u->getText()) + 0.5f);
            outside = outside || textRight > right;
        }
        out << "row\t" << widget->GetLabelText() << "\t" << ClassName(*c) << "\t" << Box(c->getBounds()) << "\t"
            << unit << "\t" << (outside ? "outside" : "inside") << "\n";
    }
    return out;
}

bool WriteImage(const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (!image.isValid() || !png.writeImageToStream(image, out))
        return false;
    return ReplaceFileSafely(file.getFullPathName().toStdString(), out.getData(), out.getDataSize());
}

int Run(const juce::File& dir, int width, int height, int onlyPage)
{
    if (!dir.isDirectory() && !dir.createDirectory())
    {
        std::fprintf(stderr, "settings-snapshot: cannot make the folder %s\n", dir.getFullPathName().toRawUTF8());
        return 1;
    }
    const int pages = SettingsPageList::GetList().size();
    if (onlyPage >= pages)
    {
        std::fprintf(stderr, "settings-snapshot: there is no page %d (%d registered)\n", onlyPage, pages);
        return 1;
    }

    SettingsStruct copy(gSettings);
    Form_Settings form(copy);
    form.setSize(width, height);
    juce::String table;
    for (int row = 0; row < pages; ++row)
    {
        if (onlyPage >= 0 && row != onlyPage)
            continue;
        form.SelectPage(row);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        Form_SettingsBase* page = form.GetPage();
        if (page == nullptr)
            continue;
        table << PageRows(row, SettingsPageList::GetList()[row]->GetName(), *page);
        const juce::File file = dir.getChildFile(juce::String::formatted("page-%02d.png", row));
        if (!WriteImage(form.createComponentSnapshot(form.getLocalBounds(), true, 1.0f), file))
        {
            std::fprintf(stderr, "settings-snapshot: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    const juce::File tableFile = dir.getChildFile("pages.txt");
    const std::string bytes = table.toStdString();
    if (!ReplaceFileSafely(tableFile.getFullPathName().toStdString(), bytes.data(), bytes.size()))
    {
        std::fprintf(stderr, "settings-snapshot: cannot write %s\n", tableFile.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const char* dir = nullptr;
    const char* profile = nullptr;
    int units = -1, width = 778, height = 728, page = -1, set = -1;
    for (int i = 1; i < argc; ++i)
    {
        const bool more = i + 1 < argc;
        bool ok = true;
        if (std::strcmp(argv[i], "--profile") == 0 && more)
            profile = argv[++i];
        else if (std::strcmp(argv[i], "--units") == 0 && more)
            ok = ParseInt(argv[++i], units, 0, 1);
        else if (std::strcmp(argv[i], "--size") == 0 && more)
            ok = ParseSize(argv[++i], width, height);
        else if (std::strcmp(argv[i], "--page") == 0 && more)
            ok = ParseInt(argv[++i], page, 0, 9999);
        else if (std::strcmp(argv[i], "--colour-set") == 0 && more)
            ok = ParseInt(argv[++i], set, 0, 3);
        else if (argv[i][0] != '-' && dir == nullptr)
            dir = argv[i];
        else
            ok = false;
        if (!ok)
        {
            Usage();
            return 2;
        }
    }
    if (dir == nullptr)
    {
        Usage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();

    // A scratch copy of the profile: the command table writes "Keys.txt"
    // into a profile that has none.
    const juce::File scratch = CreateFreshFolder("settings-snapshot");
    if (scratch == juce::File())
    {
        std::fprintf(stderr, "settings-snapshot: cannot make a scratch folder\n");
        return 1;
    }
    juce::String scratchProfile;
    if (profile != nullptr)
    {
        const juce::File source = cwd.getChildFile(juce::String::fromUTF8(profile));
        const juce::File target = scratch.getChildFile(source.getFileName().isEmpty() ? "Profile" : source.getFileName());
        if (!source.isDirectory() || !source.copyDirectoryTo(target))
        {
            std::fprintf(stderr, "settings-snapshot: cannot read the profile folder %s\n", profile);
            scratch.deleteRecursively();
            return 1;
        }
        scratchProfile = target.getFullPathName();
    }
    int result = 1;
    {
        ToolProfile::Folder folder;
        if (folder.Open(scratchProfile, "settings-snapshot"))
        {
            if (units >= 0)
                gSettings.units = units;
            if (set >= 0)
                gSettings.displayColorSet = set;
            DeriveColourSet(3, gSettings.displayColorCustom);
            MyLookAndFeel lookAndFeel;
            juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
            {
                auto commands = std::make_unique<Command>();
                gCommand = commands.get();
                result = Run(cwd.getChildFile(juce::String::fromUTF8(dir)), width, height, page);
                gCommand = nullptr;
            }
            juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        }
    }
    scratch.deleteRecursively();
    return result;
}
