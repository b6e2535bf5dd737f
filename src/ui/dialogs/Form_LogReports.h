#pragma once
// The pieces of the log window's reports: for each report a record of what
// was collected from the platform, the controller link or the buses, and a
// formatter that turns the record into the report's text. The collectors run
// on the message thread; the formatters are plain functions.

#include "controller/ControllerInfo.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace LogReports
{

// ---------------------------------------------------------------- computer

struct DisplayRecord
{
    bool isMain = false;
    juce::Rectangle<int> totalArea;
    juce::Rectangle<int> userArea;
    double dpi = 0.0;
    double scale = 1.0;
};

struct DisplaysRecord
{
    std::vector<DisplayRecord> displays;
    juce::String orientation;   // "Upright", ... or empty
    int windowX = 0, windowY = 0, windowW = 0, windowH = 0;
};

struct VolumeRecord
{
    juce::String path;
    juce::int64 freeBytes = 0;
    juce::int64 totalBytes = 0;
};

struct ComputerRecord
{
    juce::String exePath;
    juce::String softwareVersion;   // "2018.4.24"
    bool hasMachine = false;        // the HW line appears only with a machine state
    int32_t controllerType = 0;
    int32_t firmwareVersion = 0;
    juce::String timeAndDate;
    juce::String upTime;
    juce::String osName;
    bool is64Bit = true;
    juce::String computerName, deviceType, logonName, fullUserName, region, language, displayLanguage;
    int cpuCount = 0;
    juce::String cpuVendor;
    int cpuMHz = 0;
    int memoryMB = 0;
    juce::String glVendor, glRenderer, glVersion, glExtensions;
    bool hasBindBuffer = false;
    int displayCount = 0;
    juce::String displays;          // DisplaysReport
    juce::String addresses;         // NetworkAddresses
    juce::String adapters;          // NetworkAdapters
    VolumeRecord hostVolume, tempVolume;
    juce::String homeFolder, appDataFolder, documentsFolder, commonAppDataFolder;
};

// "  HW: ..." or empty (no machine state).
juce::String HardwareLine(bool hasMachine, int32_t controllerType, int32_t firmwareVersion);
juce::String FormatComputer(const ComputerRecord& r);
juce::String FormatDisplays(const DisplaysRecord& r);
// "  a.b.c.d\r\n" per address.
juce::String FormatAddresses(const std::vector<juce::IPAddress>& addresses);

// One organisation of the OUI registry: the first three bytes of its
// addresses and its name.
struct OuiEntry
{
    uint8_t prefix[3];
    const char* name;
};
// The registry embedded at build time (empty when the build had none).
const OuiEntry* OuiVendorTable();
size_t OuiVendorCount();
// The first entry of the table whose prefix is the address's; null when none.
const char* FindVendor(const juce::MACAddress& address, const OuiEntry* table, size_t count);
// "  aa-bb-cc-dd-ee-ff  vendor\r\n" per address (without a vendor the
// address alone); all-zero addresses are left out.
juce::String FormatAdapters(const std::vector<juce::MACAddress>& addresses, const OuiEntry* table, size_t count);

ComputerRecord CollectComputer();
DisplaysRecord CollectDisplays();
// The computer's IPv4 addresses and its adapters, formatted.
juce::String CollectAddresses();
juce::String CollectAdapters();

// ---------------------------------------------------------------- device

struct DeviceRecord
{
    uint16_t vid = 0, pid = 0;
    uint32_t serial = 0;
    int32_t type = 0, subType = 0;
    uint32_t versionMain = 0, versionBoot = 0;
    uint32_t requestTimeout = 0, responseTimeout = 0;
    uint32_t commCnt = 0, retriesSendCnt = 0, retriesReadCnt = 0, errorTransferCnt = 0, duplicateCnt = 0;
};

constexpr const char* kNoDevice = "Device not connected!";
// The report when the link stayed in use for kDeviceLockWaitMs.
constexpr const char* kDeviceBusy = "Device busy: its link stayed in use, try again.";
constexpr int kDeviceLockWaitMs = 500;

// Null: kNoDevice.
juce::String FormatDevice(const DeviceRecord* record);
enum class DeviceResult
{
    Copied,
    NoLink,   // no machine state, or no link
    Busy,     // the machine state's lock stayed taken
};
// The link's fields, copied under the machine state's lock.
DeviceResult CollectDevice(DeviceRecord& record);

// ---------------------------------------------------------------- USB

struct HidRecord
{
    uint16_t vendorId = 0, productId = 0;
    juce::String manufacturer, product, serial;
    uint16_t release = 0;
    int interfaceNumber = 0;
};

// One line of the USB list for a device record.
juce::String FormatUsbDevice(const ControllerInfo& info);
juce::String FormatHidDevice(const HidRecord& record);
// The whole report: hidOk false (the HID library did not start) ends it
// after "HID devices:".
juce::String FormatUsb(const std::vector<ControllerInfo>& usb, bool hidOk, const std::vector<HidRecord>& hid);

// The HID library's entry points, replaceable by tests.
struct HidApi
{
    int (*init)();
    // Appends every HID device of every vendor and product.
    void (*enumerate)(std::vector<HidRecord>& out);
    int (*exit)();
};
// Null: the installed hidapi. Returns the previous one.
const HidApi* SetHidApi(const HidApi* api);
// True when the HID library started; the devices it listed.
bool CollectHid(std::vector<HidRecord>& out);

// A device's text made safe for one report line: control characters become "?".
juce::String OneLine(const juce::String& text);

} // namespace LogReports
