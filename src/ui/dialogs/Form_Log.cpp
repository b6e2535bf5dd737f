/*
 * Shows one text at a time: the log's lines or a report that takes their place. The constructor
 * joins the given lines into a single text, AppendLog adds to whatever is shown at that moment,
 * even a report, and a choice in the drop-down arrives in IntValueChanged, which clears the log or
 * swaps in a report. The log lines are not kept apart, so a report drops them from the window. The
 * static report functions get their text from LogReports and need no window.
 */
#include "ui/dialogs/Form_Log.h"

#include "controller/UsbIdent.h"
#include "core/SafeFile.h"
#include "settings/Translations.h"
#include "ui/dialogs/Form_LogReports.h"
#include "ui/dialogs/ProgramFont.h"
#include "core/Report.h"

namespace
{
juce::String LineText(const std::string& line)
{
    if (IsWellFormedUtf8(line.data(), line.size()))
        return juce::String::fromUTF8(line.data(), static_cast<int>(line.size()));
    // The extra zero element ends the string. The cast to unsigned char keeps byte E9 at U+00E9; a
    // signed char would be widened to FFFFFFE9.
    std::vector<juce::juce_wchar> wide(line.size() + 1, 0);
    for (size_t i = 0; i < line.size(); ++i)
        wide[i] = static_cast<unsigned char>(line[i]);
    return juce::String(juce::CharPointer_UTF32(wide.data()));
}

// Starts at 1 because a combo box id of 0 stands for no selection.
enum Action
{
    kClear = 1,
    kComputer,
    kDevice,
    kUsb,
};
} // namespace

Form_Log::Form_Log(const std::vector<std::string>& lines)
{
    setName("Log");
    actions.SetLabelText("---");
    actions.addItem(Translate("DlgLog/Clear"), kClear);
    actions.addItem(Translate("DlgLog/Computer"), kComputer);
    actions.addItem(Translate("DlgLog/Device"), kDevice);
    actions.addItem(Translate("DlgLog/USB"), kUsb);
    actions.SetSelectedId(0);
    actions.SetListener(this);
    addAndMakeVisible(actions);

    view.SetFont(ProgramTextFont(16.0f));
    juce::String all;
    size_t bytes = 0;
    // One byte per line end is counted in: lines of 10 and 20 bytes reserve 32. Latin-1 characters
    // above 7F take two bytes in UTF-8, so the sum can fall short, and the string then grows by
    // itself.
    for (const std::string& line : lines)
        bytes += line.size() + 1;
    all.preallocateBytes(bytes);
    for (const std::string& line : lines)
        all << LineText(line) << "\n";
    view.SetText(all);
    addAndMakeVisible(view);
    setSize(600, 400);
}

void Form_Log::AppendLog(const std::string& line)
{
    view.Append(LineText(line) + "\n");
}

void Form_Log::ClearLog()
{
    view.SetText({});
}

void Form_Log::IntValueChanged(MyBaseComp* sender, int value)
{
    if (sender != &actions)
        return;
    switch (value)
    {
    case kClear: Report::ClearLog(); break;   // the window is cleared with the log
    case kComputer: view.SetText(ShowComputerInfo()); break;
    case kDevice: view.SetText(ShowDeviceInfo()); break;
    case kUsb: view.SetText(ListUSBDevices()); break;
    default: break;
    }
    // The drop-down is a menu of actions: the same one can be chosen again.
    actions.SetSelectedId(0);
}

void Form_Log::resized()
{
    const juce::Rectangle<int> area = getLocalBounds().withTrimmedLeft(5).withTrimmedRight(5).withTrimmedTop(2)
                                          .withTrimmedBottom(5);
    juce::Rectangle<int> rest = area;
    actions.setBounds(rest.removeFromTop(juce::jmin(actions.height, rest.getHeight())).withWidth(200));
    rest.removeFromTop(rest.getHeight() > 10 ? 11 : rest.getHeight());
    view.setBounds(rest);
}

// ---------------------------------------------------------------- reports

juce::String Form_Log::ShowComputerInfo()
{
    return LogReports::FormatComputer(LogReports::CollectComputer());
}

juce::String Form_Log::DisplaysReport()
{
    return LogReports::FormatDisplays(LogReports::CollectDisplays());
}

juce::String Form_Log::NetworkAddresses()
{
    return LogReports::CollectAddresses();
}

juce::String Form_Log::NetworkAdapters()
{
    return LogReports::CollectAdapters();
}

juce::String Form_Log::ShowDeviceInfo()
{
    LogReports::DeviceRecord record;
    // A result other than Copied and Busy, such as NoLink, falls to the default, where the null
    // record yields the text for no device.
    switch (LogReports::CollectDevice(record))
    {
    case LogReports::DeviceResult::Copied: return LogReports::FormatDevice(&record);
    case LogReports::DeviceResult::Busy: return LogReports::kDeviceBusy;
    default: return LogReports::FormatDevice(nullptr);
    }
}

juce::String Form_Log::ListUSBDevices()
{
    UsbDeviceList list;
    list.Refresh();
    std::vector<LogReports::HidRecord> hid;
    // When HID access fails to start, hid stays empty and the USB part is still reported.
    const bool hidOk = LogReports::CollectHid(hid);
    return LogReports::FormatUsb(list.Entries(), hidOk, hid);
}
