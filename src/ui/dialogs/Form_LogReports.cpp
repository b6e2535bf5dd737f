/*
 * Builds the texts of the log window's reports in two stages. The Collect functions read the
 * system, the settings, the machine state and the HID devices, and the Format functions turn the
 * gathered records into text without touching any of these; CollectAddresses and CollectAdapters
 * do both and return text. CollectComputer fills one record and embeds the finished display and
 * network texts in it. State shared with others is handled with care in two places: CollectDevice
 * copies the link's fields under the machine's lock, and CollectHid goes through a replaceable
 * table of functions held in gHidApi.
 */
#include "ui/dialogs/Form_LogReports.h"

#include "app/CommandHelp.h"
#include "controller/DeviceLink.h"
#include "controller/MachineState.h"
#include "controller/UsbIdent.h"
#include "settings/SettingsStruct.h"
#include "ui/view3d/Comp_OpenGL.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <hidapi/hidapi.h>

#include <atomic>
#include <chrono>
#include <locale>
#include <mutex>
#include <sstream>
#include <thread>

namespace LogReports
{
namespace
{
// Only the low 16 bits are printed, in lower case and padded to four digits: 0x483 gives 0483. The
// mask also keeps the value positive in the cast to int.
juce::String Hex4(uint32_t value)
{
    return juce::String::toHexString(static_cast<int>(value & 0xffffu)).paddedLeft('0', 4);
}

// General notation with at most six significant digits, whatever the C locale.
juce::String RealText(double value)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point and leaves out digit grouping: 1.25 stays 1.25,
    // and 96.0 prints as 96.
    out.imbue(std::locale::classic());
    out << value;
    return juce::String(out.str());
}

// Breaks go between entries only; a text that is to end with a line break needs a last empty
// entry, as FormatComputer adds.
juce::String JoinEntries(const juce::StringArray& entries)
{
    return entries.joinIntoString("\n");
}

juce::String Rect4(const juce::Rectangle<int>& r)
{
    return juce::String(r.getX()) + " " + juce::String(r.getY()) + " " + juce::String(r.getWidth()) + " " +
           juce::String(r.getHeight());
}

juce::String VolumeText(const VolumeRecord& v)
{
    return v.path + "  (free: " + juce::File::descriptionOfSizeInBytes(v.freeBytes) +
           ", total: " + juce::File::descriptionOfSizeInBytes(v.totalBytes) + ")";
}

// A string that could not be had from the device comes as null and turns into an empty text.
juce::String WideText(const wchar_t* text)
{
    return text != nullptr ? OneLine(juce::String(text)) : juce::String();
}

int RealHidInit()
{
    return hid_init();
}

int RealHidExit()
{
    return hid_exit();
}

void RealHidEnumerate(std::vector<HidRecord>& out)
{
    // Vendor 0 and product 0 match every device. The strings belong to the list, so they are
    // copied into the record before the list is freed; with no devices the list is null and the
    // loop does not run.
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d != nullptr; d = d->next)
    {
        HidRecord r;
        r.vendorId = d->vendor_id;
        r.productId = d->product_id;
        r.manufacturer = WideText(d->manufacturer_string);
        r.product = WideText(d->product_string);
        r.serial = WideText(d->serial_number);
        r.release = d->release_number;
        r.interfaceNumber = d->interface_number;
        out.push_back(r);
    }
    hid_free_enumeration(list);
}

// Used whenever gHidApi is null, so the real library needs no set-up call.
const HidApi kRealHid = {&RealHidInit, &RealHidEnumerate, &RealHidExit};
std::atomic<const HidApi*> gHidApi{nullptr};
} // namespace

juce::String OneLine(const juce::String& text)
{
    juce::String s;
    s.preallocateBytes(text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        // One question mark per control character, so a device's string cannot break the line it
        // is printed on: a name ending in CR LF ends in two question marks.
        s += (c < 0x20 || c == 0x7f) ? juce::juce_wchar('?') : c;
    }
    return s;
}

// ---------------------------------------------------------------- computer

juce::String HardwareLine(bool hasMachine, int32_t controllerType, int32_t firmwareVersion)
{
    // The order of the tests decides: no machine gives an empty text, which makes FormatComputer
    // leave the line out, and a simulated controller is named as such whatever its firmware
    // number.
    if (!hasMachine)
        return {};
    if (controllerType == 1)
        return "  HW: simulation";
    if (firmwareVersion == 0)
        return "  HW: not connected";
    // The digits are cut 4-2-2: 20180424 becomes 2018.04.24. A shorter number leaves the later
    // parts short or empty, since substring stops at the end of the text.
    const juce::String v(firmwareVersion);
    return "  HW: " + v.substring(0, 4) + "." + v.substring(4, 6) + "." + v.substring(6, 8);
}

juce::String FormatComputer(const ComputerRecord& r)
{
    // Each entry becomes one line, and the empty ones are the blank lines between sections. The
    // displays, addresses and adapters are single entries that can hold several lines, with their
    // own CR LF breaks inside.
    juce::StringArray e;
    e.add("Files:");
    e.add("  Exe: " + r.exePath);
    e.add("");
    e.add("Version:");
    e.add("  SW: " + r.softwareVersion);
    const juce::String hw = HardwareLine(r.hasMachine, r.controllerType, r.firmwareVersion);
    if (hw.isNotEmpty())
        e.add(hw);
    e.add("");
    e.add("Time and date:    " + r.timeAndDate);
    e.add("System up-time:   " + r.upTime);
    e.add("");
    e.add("Operating system: " + r.osName + (r.is64Bit ? " (64 bit)" : " (32 bit)"));
    e.add("Computer name:    " + r.computerName);
    e.add("Device type:      " + r.deviceType);
    e.add("User logon name:  " + r.logonName);
    e.add("Full user name:   " + r.fullUserName);
    e.add("User region:      " + r.region);
    e.add("User language:    " + r.language);
    e.add("Display language: " + r.displayLanguage);
    e.add("");
    e.add("Number of CPUs:   " + juce::String(r.cpuCount));
    e.add("CPU vendor:       " + r.cpuVendor);
    e.add("  Speed:          " + juce::String(r.cpuMHz) + " MHz");
    e.add("");
    e.add("Memory size:      " + juce::String(r.memoryMB) + " MB");
    e.add("");
    e.add("OpenGL:");
    e.add("  Vendor:         " + r.glVendor);
    e.add("  Renderer:       " + r.glRenderer);
    e.add("  Version:        " + r.glVersion);
    e.add("  Extensions:     " + r.glExtensions);
    e.add(juce::String("  BindBuffer:     ") + (r.hasBindBuffer ? "yes" : "no"));
    e.add("");
    e.add("Displays " + juce::String(r.displayCount) + ":");
    e.add(r.displays);
    e.add("");
    e.add("Network IP addresses:");
    e.add(r.addresses);
    e.add("Network card MAC addresses:");
    e.add(r.adapters);
    e.add("Host application path:          " + VolumeText(r.hostVolume));
    e.add("Local temp folder:              " + VolumeText(r.tempVolume));
    e.add("");
    e.add("User home folder:               " + r.homeFolder);
    e.add("User application data folder:   " + r.appDataFolder);
    e.add("User documents folder:          " + r.documentsFolder);
    e.add("Common application data folder: " + r.commonAppDataFolder);
    e.add("");
    return JoinEntries(e);
}

juce::String FormatDisplays(const DisplaysRecord& r)
{
    juce::String s;
    // The numbers follow the order of the list, so the main display need not be number 1.
    int number = 1;
    for (const DisplayRecord& d : r.displays)
    {
        s << "Display " << number++ << (d.isMain ? " (main)" : "") << ":" << "\r\n";
        s << "  Total area:     " << Rect4(d.totalArea) << "\r\n";
        s << "  User area:      " << Rect4(d.userArea) << "\r\n";
        s << "  DPI:            " << RealText(d.dpi) << "\r\n";
        s << "  Scale:          " << RealText(d.scale) << "\r\n";
    }
    s << "Orientation:      " << r.orientation << "\r\n";
    s << "Main window:      " << r.windowX << " " << r.windowY << " " << r.windowW << " " << r.windowH;
    return s;
}

juce::String FormatAddresses(const std::vector<juce::IPAddress>& addresses)
{
    // IPv6 entries are dropped here as well, however the list was gathered; a list without IPv4
    // gives an empty text.
    juce::String s;
    for (const juce::IPAddress& a : addresses)
        if (!a.isIPv6)
            s << "  " << a.toString() << "\r\n";
    return s;
}

const char* FindVendor(const juce::MACAddress& address, const OuiEntry* table, size_t count)
{
    // Compares the first three bytes, the part of a MAC address assigned to the maker. The first
    // match wins; a null table or no match gives null, and FormatAdapters then prints the address
    // alone.
    const uint8_t* b = address.getBytes();
    for (size_t i = 0; i < count && table != nullptr; ++i)
        if (table[i].prefix[0] == b[0] && table[i].prefix[1] == b[1] && table[i].prefix[2] == b[2])
            return table[i].name;
    return nullptr;
}

juce::String FormatAdapters(const std::vector<juce::MACAddress>& addresses, const OuiEntry* table, size_t count)
{
    juce::String s;
    for (const juce::MACAddress& a : addresses)
    {
        if (a.isNull())
            continue;
        s << "  " << a.toString("-");
        if (const char* vendor = FindVendor(a, table, count))
            s << "  " << OneLine(juce::String::fromUTF8(vendor));
        s << "\r\n";
    }
    return s;
}

DisplaysRecord CollectDisplays()
{
    DisplaysRecord r;
    auto& desktop = juce::Desktop::getInstance();
    for (const auto& d : desktop.getDisplays().displays)
    {
        DisplayRecord dr;
        dr.isMain = d.isMain;
        dr.totalArea = d.totalArea;
        dr.userArea = d.userArea;
        dr.dpi = d.dpi;
        dr.scale = d.scale;
        r.displays.push_back(dr);
    }
    switch (desktop.getCurrentOrientation())
    {
    case juce::Desktop::upright: r.orientation = "Upright"; break;
    case juce::Desktop::upsideDown: r.orientation = "Upside-down"; break;
    case juce::Desktop::rotatedClockwise: r.orientation = "Rotated Clockwise"; break;
    case juce::Desktop::rotatedAntiClockwise: r.orientation = "Rotated Anti-clockwise"; break;
    default: break;
    }
    // These four come from the stored settings, not from the window itself.
    r.windowX = gSettings.displayX;
    r.windowY = gSettings.displayY;
    r.windowW = gSettings.displayW;
    r.windowH = gSettings.displayH;
    return r;
}

juce::String CollectAddresses()
{
    std::vector<juce::IPAddress> addresses;
    for (const juce::IPAddress& a : juce::IPAddress::getAllAddresses(false))
        addresses.push_back(a);
    return FormatAddresses(addresses);
}

juce::String CollectAdapters()
{
    std::vector<juce::MACAddress> addresses;
    for (const juce::MACAddress& a : juce::MACAddress::getAllAddresses())
        addresses.push_back(a);
    return FormatAdapters(addresses, OuiVendorTable(), OuiVendorCount());
}

// Gathers the whole record in one pass. Without a machine or an OpenGL view the matching fields
// keep the record's defaults, and FormatComputer prints the OpenGL lines all the same, while the
// HW line disappears without a machine.
ComputerRecord CollectComputer()
{
    using juce::File;
    using juce::SystemStats;
    ComputerRecord r;
    const File host = File::getSpecialLocation(File::hostApplicationPath);
    r.exePath = host.getFullPathName();
    // The release text ends with the version: "... 2018.4.24".
    r.softwareVersion = GetReleaseText().fromLastOccurrenceOf(" ", false, false);
    if (MachineState* m = gMachineState)
    {
        r.hasMachine = true;
        r.controllerType = m->controllerType;
        r.firmwareVersion = m->firmwareVersion;
    }
    // The arguments ask for date, time and seconds, with a 12-hour clock.
    r.timeAndDate = juce::Time::getCurrentTime().toString(true, true, true, false);
    r.upTime = juce::RelativeTime::milliseconds(static_cast<juce::int64>(juce::Time::getMillisecondCounter()))
                   .getDescription("0");
    r.osName = SystemStats::getOperatingSystemName();
    r.is64Bit = SystemStats::isOperatingSystem64Bit();
    r.computerName = SystemStats::getComputerName();
    r.deviceType = SystemStats::getDeviceDescription();
    r.logonName = SystemStats::getLogonName();
    r.fullUserName = SystemStats::getFullUserName();
    r.region = SystemStats::getUserRegion();
    r.language = SystemStats::getUserLanguage();
    r.displayLanguage = SystemStats::getDisplayLanguage();
    r.cpuCount = SystemStats::getNumCpus();
    r.cpuVendor = SystemStats::getCpuVendor();
    r.cpuMHz = SystemStats::getCpuSpeedInMegahertz();
    r.memoryMB = SystemStats::getMemorySizeInMegabytes();
    if (Comp_OpenGL* view = gCompOpenGL)
    {
        OpenGL_Context& context = view->GetContext();
        r.glVendor = context.GetGLVendor();
        r.glRenderer = context.GetGLRenderer();
        r.glVersion = context.GetGLVersion();
        r.glExtensions = context.GetGLExtensions();
        r.hasBindBuffer = context.HasBindBuffer();
    }
    r.displayCount = juce::Desktop::getInstance().getDisplays().displays.size();
    r.displays = FormatDisplays(CollectDisplays());
    r.addresses = CollectAddresses();
    r.adapters = CollectAdapters();
    const File temp = File::getSpecialLocation(File::tempDirectory);
    // The values go in by position: path, free bytes, total bytes. The sizes are those of the
    // volume that holds the path, not of the folder.
    r.hostVolume = {host.getFullPathName(), host.getBytesFreeOnVolume(), host.getVolumeTotalSize()};
    r.tempVolume = {temp.getFullPathName(), temp.getBytesFreeOnVolume(), temp.getVolumeTotalSize()};
    r.homeFolder = File::getSpecialLocation(File::userHomeDirectory).getFullPathName();
    r.appDataFolder = File::getSpecialLocation(File::userApplicationDataDirectory).getFullPathName();
    r.documentsFolder = File::getSpecialLocation(File::userDocumentsDirectory).getFullPathName();
    r.commonAppDataFolder = File::getSpecialLocation(File::commonApplicationDataDirectory).getFullPathName();
    return r;
}

// ---------------------------------------------------------------- device

juce::String FormatDevice(const DeviceRecord* d)
{
    if (d == nullptr)
        return kNoDevice;
    juce::StringArray e;
    e.add("Device: VID: 0x" + Hex4(d->vid) + " PID: 0x" + Hex4(d->pid));
    e.add("  Serial: " + juce::String(d->serial));
    e.add("  Type: " + juce::String(d->type));
    e.add("  SubType: " + juce::String(d->subType));
    e.add("  VersionMain: " + juce::String(d->versionMain));
    e.add("  VersionBoot: " + juce::String(d->versionBoot));
    e.add("  RequestTimeout: " + juce::String(d->requestTimeout));
    e.add("  ResponseTimeout: " + juce::String(d->responseTimeout));
    e.add("  CommCnt: " + juce::String(d->commCnt));
    e.add("  RetriesSendCnt: " + juce::String(d->retriesSendCnt));
    e.add("  RetriesReadCnt: " + juce::String(d->retriesReadCnt));
    e.add("  ErrorTransferCnt: " + juce::String(d->errorTransferCnt));
    e.add("  DuplicateCnt: " + juce::String(d->duplicateCnt));
    return JoinEntries(e);
}

// Copies the link's fields into r and tells how it went. r is written only when the result is
// Copied. The guard releases the lock on each way out, so the caller formats the copy without
// holding it.
DeviceResult CollectDevice(DeviceRecord& r)
{
    MachineState* m = gMachineState;
    if (m == nullptr)
        return DeviceResult::NoLink;
    // A disconnect frees the link: its fields are read while the lock keeps
    // it. A driver exchange may hold the lock for long (a silent controller):
    // the message thread tries for a while and then gives up.
    std::unique_lock<PiRecursiveMutex> guard(m->lock, std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeviceLockWaitMs);
    // The lock is tried before the time is checked, so even a wait of zero makes one attempt; the
    // sleep of 1 ms keeps the loop from spinning.
    while (!guard.try_lock())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return DeviceResult::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Fetched only under the lock: a pointer taken earlier could belong to a link that was freed
    // during the wait.
    const DeviceLink* link = m->GetDeviceLink();
    if (link == nullptr)
        return DeviceResult::NoLink;
    r.vid = link->vid;
    r.pid = link->pid;
    r.serial = static_cast<uint32_t>(link->serial);
    r.type = link->type;
    r.subType = link->subType;
    r.versionMain = static_cast<uint32_t>(link->versionMain);
    r.versionBoot = static_cast<uint32_t>(link->versionBoot);
    r.requestTimeout = static_cast<uint32_t>(link->requestTimeout);
    r.responseTimeout = static_cast<uint32_t>(link->responseTimeout);
    r.commCnt = static_cast<uint32_t>(link->commCnt);
    r.retriesSendCnt = static_cast<uint32_t>(link->retriesSendCnt);
    r.retriesReadCnt = static_cast<uint32_t>(link->retriesReadCnt);
    r.errorTransferCnt = static_cast<uint32_t>(link->errorTransferCnt);
    r.duplicateCnt = static_cast<uint32_t>(link->duplicateCnt);
    return DeviceResult::Copied;
}

// ---------------------------------------------------------------- USB

juce::String FormatUsbDevice(const ControllerInfo& info)
{
    juce::String s;
    // There are three cases: no controller type gives a blank, a type with valid set gives the
    // mark "!", and a type without valid gives a blank here and a note at the end of the line.
    // Type 2 with valid 0 thus ends in "CONTROLLER NOT AVAILABLE (2)".
    s << (info.type != 0 && info.valid != 0 ? "!" : " ");
    s << "  VID: 0x" << Hex4(info.vendorId) << " PID: 0x" << Hex4(info.productId);
    // A bus number of 0 leaves out the whole bracket, device address included.
    if (info.busNumber != 0)
        s << " [Bus: " << static_cast<int>(info.busNumber) << " Dev: " << static_cast<int>(info.deviceAddress)
          << "]";
    if (!info.path.empty())
        s << " (" << OneLine(juce::String::fromUTF8(info.path.c_str())) << ")";
    if (!info.speed.empty())
        s << " Speed:" << OneLine(juce::String::fromUTF8(info.speed.c_str()));
    if (info.isHid != 0)
    {
        s << ", HID";
        // Keyboard (1) and mouse (2) add up to 3 for a device with both; other values, 0 included,
        // are printed as a number.
        switch (info.hidProtocols)
        {
        case 1: s << " (keyboard)"; break;
        case 2: s << " (mouse)"; break;
        case 3: s << " (keyboard+mouse)"; break;
        default: s << " (" << juce::String(info.hidProtocols) << ")"; break;
        }
    }
    auto text = [](const std::string& t) { return OneLine(juce::String::fromUTF8(t.data(), (int)t.size())); };
    if (!info.manufacturer.empty())
        s << ", Manufacturer:" << text(info.manufacturer);
    if (!info.product.empty())
        s << ", Product:" << text(info.product);
    if (!info.serialText.empty())
        s << ", Serial:" << text(info.serialText);
    if (info.type != 0 && info.valid == 0)
        s << " - CONTROLLER NOT AVAILABLE (" << juce::String(info.type) << ")";
    return s;
}

juce::String FormatHidDevice(const HidRecord& r)
{
    juce::String s;
    // The ids appear in hex and again in decimal: 0x0483 is followed by 1155. The leading blank
    // fills the column where FormatUsbDevice puts its mark, so both lists line up.
    s << " " << "  VID: 0x" << Hex4(r.vendorId) << " PID: 0x" << Hex4(r.productId) << " ("
      << static_cast<int>(r.vendorId) << ", " << static_cast<int>(r.productId) << ")"
      << ", Manufacturer:" << OneLine(r.manufacturer) << ", Product:" << OneLine(r.product)
      << ", Serial:" << OneLine(r.serial) << ", Release:" << static_cast<int>(r.release)
      << ", Interface:" << r.interfaceNumber;
    return s;
}

juce::String FormatUsb(const std::vector<ControllerInfo>& usb, bool hidOk, const std::vector<HidRecord>& hid)
{
    juce::StringArray e;
    e.add("USB devices:");
    for (const ControllerInfo& info : usb)
        e.add(FormatUsbDevice(info));
    e.add("HID devices:");
    // Without HID data the heading stays and no lines follow it.
    if (hidOk)
        for (const HidRecord& r : hid)
            e.add(FormatHidDevice(r));
    return JoinEntries(e);
}

// Puts another table in place and returns the one set before, so that a caller can restore it;
// null selects the real library again. Only the pointer is kept, so the table must live as long as
// it is set.
const HidApi* SetHidApi(const HidApi* api)
{
    return gHidApi.exchange(api);
}

bool CollectHid(std::vector<HidRecord>& out)
{
    // Read once, so that init, enumerate and exit come from the same table even if SetHidApi is
    // called in between.
    const HidApi* api = gHidApi.load();
    if (api == nullptr)
        api = &kRealHid;
    // A failed init returns with out untouched and without calling exit; after a successful one,
    // exit balances it once the records have been added to out.
    if (api->init() != 0)
        return false;
    api->enumerate(out);
    api->exit();
    return true;
}

} // namespace LogReports
