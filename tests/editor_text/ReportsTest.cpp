// The log window's report formatters with exact texts, the OUI table built
// from a small registry, and the HID part after a failed start.

#include "JuceTestEnvironment.h"

#include "ui/dialogs/Form_Log.h"
#include "ui/dialogs/Form_LogReports.h"

#include <gtest/gtest.h>

// The table oui-table-gen built from oui-fixture.csv.
const LogReports::OuiEntry* FixtureOuiTable();
// The table has no end mark, so this count goes along with it into each search.
size_t FixtureOuiCount();

namespace
{
using namespace LogReports;

juce::MACAddress Mac(const char* text)
{
    return juce::MACAddress(juce::String(text));
}

// The rows fix the order of the decisions. Without a machine the line is empty whatever the rest
// says, type 1 is a simulation even with version 0, and for the other types version 0 means not
// connected. Otherwise the number is split as a date, 20191231 to 2019.12.31, with a leading zero
// kept as in 2018.01.10.
TEST(Reports, HardwareLine)
{
    struct Row
    {
        bool machine;
        int32_t type;
        int32_t version;
        const char* line;
    } rows[] = {
        {false, 258, 20180110, ""},
        {true, 1, 20180110, "  HW: simulation"},
        {true, 1, 0, "  HW: simulation"},
        {true, 258, 0, "  HW: not connected"},
        {true, 0, 0, "  HW: not connected"},
        {true, 258, 20180110, "  HW: 2018.01.10"},
        {true, 258, 20191231, "  HW: 2019.12.31"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(HardwareLine(r.machine, r.type, r.version), r.line) << r.type << " " << r.version;
}

TEST(Reports, DisplaysEndWithTheMainWindowWithoutALineEnd)
{
    DisplaysRecord r;
    // The first rectangle is the total area and the second the user area. The two displays differ
    // in every value, so a mix-up shows, and 96.0 against 120.5 shows that decimals appear only
    // where there are some.
    r.displays.push_back({true, {0, 0, 1280, 1024}, {0, 24, 1280, 1000}, 96.0, 1.0});
    r.displays.push_back({false, {1280, 0, 800, 600}, {1280, 0, 800, 600}, 120.5, 1.5});
    r.orientation = "Upright";
    r.windowX = 10;
    r.windowY = 20;
    r.windowW = 1150;
    r.windowH = 622;
    EXPECT_EQ(FormatDisplays(r), "Display 1 (main):\r\n"
                                 "  Total area:     0 0 1280 1024\r\n"
                                 "  User area:      0 24 1280 1000\r\n"
                                 "  DPI:            96\r\n"
                                 "  Scale:          1\r\n"
                                 "Display 2:\r\n"
                                 "  Total area:     1280 0 800 600\r\n"
                                 "  User area:      1280 0 800 600\r\n"
                                 "  DPI:            120.5\r\n"
                                 "  Scale:          1.5\r\n"
                                 "Orientation:      Upright\r\n"
                                 "Main window:      10 20 1150 622");
    // An empty record still gives the last two lines. No line end follows them, because the
    // computer report puts its own "\n" behind this text.
    EXPECT_EQ(FormatDisplays({}), "Orientation:      \r\nMain window:      0 0 0 0");
}

// The IPv6 address is left out without leaving a gap. Unlike the text for the displays, the list
// ends its last line with "\r\n" too, and an empty list gives an empty text.
TEST(Reports, AddressesAreIPv4Only)
{
    EXPECT_EQ(FormatAddresses({}), "");
    EXPECT_EQ(FormatAddresses({juce::IPAddress("192.168.1.5"), juce::IPAddress("::1"), juce::IPAddress("10.0.0.1")}),
              "  192.168.1.5\r\n  10.0.0.1\r\n");
}

TEST(Reports, OuiTableFromTheRegistry)
{
    // MA-L rows only, in file order, names as spelt (trailing blank kept),
    // quoted names with commas and doubled quotes.
    ASSERT_EQ(FixtureOuiCount(), 6u);
    const OuiEntry* t = FixtureOuiTable();
    EXPECT_EQ(t[0].prefix[0], 0x00);
    EXPECT_EQ(t[0].prefix[1], 0x22);
    EXPECT_EQ(t[0].prefix[2], 0x72);
    EXPECT_STREQ(t[0].name, "American Micro-Fuel Device Corp.");
    // The three bytes are the UTF-8 form of a full-width comma, which must pass through the table
    // generator unchanged.
    EXPECT_STREQ(t[1].name, "SHENZHEN BILIAN ELECTRONIC CO.\xef\xbc\x8cLTD");
    EXPECT_STREQ(t[2].name, "Biostar Microtech, \"international\" corp.");
    EXPECT_STREQ(t[3].name, "Second Holder Of The Prefix");
    EXPECT_STREQ(t[4].name, "Private ");
    // A quoted name may hold a line break, and the table keeps it. It is replaced only when the
    // name is printed, see "Line?Break Inc" in the next test.
    EXPECT_STREQ(t[5].name, "Line\nBreak Inc");
}

TEST(Reports, AdaptersWithAndWithoutAVendor)
{
    const OuiEntry* t = FixtureOuiTable();
    const size_t n = FixtureOuiCount();
    // The first entry of a prefix listed twice wins.
    EXPECT_STREQ(FindVendor(Mac("00-22-72-01-02-03"), t, n), "American Micro-Fuel Device Corp.");
    // No entry: the search ends at the table's end.
    EXPECT_EQ(FindVendor(Mac("02-42-ac-11-00-02"), t, n), nullptr);
    // With a count of 0 the table pointer must not be read, so a null table is allowed.
    EXPECT_EQ(FindVendor(Mac("02-42-ac-11-00-02"), nullptr, 0), nullptr);
    // Five addresses go in and four lines come out, as the one with only zeros is skipped. An
    // address without a vendor ends right after its digits, and upper case digits are printed in
    // lower case.
    EXPECT_EQ(FormatAdapters({Mac("f4-b5-20-aa-bb-cc"), Mac("00-00-00-00-00-00"), Mac("02-42-AC-11-00-02"),
                              Mac("ac-de-48-00-00-01"), Mac("00-00-5e-00-00-01")},
                             t, n),
              "  f4-b5-20-aa-bb-cc  Biostar Microtech, \"international\" corp.\r\n"
              "  02-42-ac-11-00-02\r\n"
              "  ac-de-48-00-00-01  Private \r\n"
              "  00-00-5e-00-00-01  Line?Break Inc\r\n");
    EXPECT_EQ(FormatAdapters({}, t, n), "");
}

TEST(Reports, DeviceRecord)
{
    // A null record stands for no link.
    EXPECT_EQ(FormatDevice(nullptr), "Device not connected!");
    // No machine state: no link.
    EXPECT_EQ(Form_Log::ShowDeviceInfo(), "Device not connected!");
    DeviceRecord d;
    d.vid = 0x1dc3;
    // The ids are printed with at least four hex digits, 0x10 as 0x0010.
    d.pid = 0x10;
    // Larger than 2147483647, so it comes out right only if the number is treated as unsigned all
    // the way; read as a signed 32-bit value it would print as -294967296. The type of -1 below
    // checks the opposite, a signed field.
    d.serial = 4000000000u;
    d.type = -1;
    d.subType = 7;
    d.versionMain = 20180110;
    d.versionBoot = 3;
    d.requestTimeout = 100;
    d.responseTimeout = 200;
    // The five counters all have different values, so two of them swapped in the text would be
    // noticed.
    d.commCnt = 5;
    d.retriesSendCnt = 1;
    d.retriesReadCnt = 2;
    d.errorTransferCnt = 3;
    d.duplicateCnt = 4;
    EXPECT_EQ(FormatDevice(&d), "Device: VID: 0x1dc3 PID: 0x0010\n"
                                "  Serial: 4000000000\n"
                                "  Type: -1\n"
                                "  SubType: 7\n"
                                "  VersionMain: 20180110\n"
                                "  VersionBoot: 3\n"
                                "  RequestTimeout: 100\n"
                                "  ResponseTimeout: 200\n"
                                "  CommCnt: 5\n"
                                "  RetriesSendCnt: 1\n"
                                "  RetriesReadCnt: 2\n"
                                "  ErrorTransferCnt: 3\n"
                                "  DuplicateCnt: 4");
}

// The other fields keep their defaults, so each row below sets just the pieces it is about, and
// the bare record shows that a piece not set leaves no trace in the line.
ControllerInfo UsbRecord(uint16_t vid, uint16_t pid)
{
    ControllerInfo i;
    i.vendorId = vid;
    i.productId = pid;
    return i;
}

TEST(Reports, UsbRecordForEachOptionalPiece)
{
    struct Row
    {
        const char* what;
        ControllerInfo info;
        const char* line;
    };
    std::vector<Row> rows;
    rows.push_back({"bare, bus 0", UsbRecord(0x1d6b, 2), "   VID: 0x1d6b PID: 0x0002"});
    {
        ControllerInfo i = UsbRecord(0x046d, 0xc52b);
        i.busNumber = 1;
        i.deviceAddress = 4;
        i.path = "1.2.3";
        i.speed = "Full";
        i.valid = 1;
        i.manufacturer = "Logitech";
        i.product = "USB Receiver";
        // An empty text is left out together with its label: the expected line ends with the
        // product.
        i.serialText = "";
        rows.push_back({"bus, path, speed, strings", i,
                        "   VID: 0x046d PID: 0xc52b [Bus: 1 Dev: 4] (1.2.3) Speed:Full, Manufacturer:Logitech, "
                        "Product:USB Receiver"});
    }
    // The values act as bits, 1 for a keyboard and 2 for a mouse, so 3 names both. Other values,
    // here 4 and 0, are printed as the number.
    const uint32_t protocols[] = {1, 2, 3, 4, 0};
    const char* const hidTexts[] = {", HID (keyboard)", ", HID (mouse)", ", HID (keyboard+mouse)", ", HID (4)",
                                    ", HID (0)"};
    for (int k = 0; k < 5; ++k)
    {
        ControllerInfo i = UsbRecord(1, 2);
        i.isHid = 1;
        i.hidProtocols = protocols[k];
        rows.push_back({"hid", i, nullptr});
        // A row holds only a pointer to its expected text, so the text has to outlive this block
        // until the loop at the end reads it. An array of fixed size also keeps the earlier
        // strings in place while later ones are set.
        static std::string lines[5];
        lines[k] = std::string("   VID: 0x0001 PID: 0x0002") + hidTexts[k];
        rows.back().line = lines[k].c_str();
    }
    {
        ControllerInfo i = UsbRecord(0x1dc3, 0x1001);
        i.type = 17;
        // The "!" in the first column needs a controller type as well as the valid mark: the
        // receiver above is valid too and gets none. With the same type but no valid mark, the
        // line says that the controller is not available and gives the type in brackets.
        i.valid = 1;
        i.serialText = "12345";
        rows.push_back({"an opened controller", i, "!  VID: 0x1dc3 PID: 0x1001, Serial:12345"});
        i.valid = 0;
        i.serialText.clear();
        rows.push_back({"a controller that did not open", i,
                        "   VID: 0x1dc3 PID: 0x1001 - CONTROLLER NOT AVAILABLE (17)"});
    }
    {
        ControllerInfo i = UsbRecord(2, 3);
        i.manufacturer = "Bad\nMaker\x1b";
        // A name of 255 bytes has to appear in full, not cut.
        i.product = std::string(255, 'p');
        rows.push_back({"control characters and 255 bytes", i, nullptr});
        static std::string line;
        line = "   VID: 0x0002 PID: 0x0003, Manufacturer:Bad?Maker?, Product:" + std::string(255, 'p');
        rows.back().line = line.c_str();
    }
    for (const Row& r : rows)
        EXPECT_EQ(FormatUsbDevice(r.info), juce::String(r.line)) << r.what;
}

TEST(Reports, HidRecordsAndTheReportWithAFailedStart)
{
    HidRecord h;
    h.vendorId = 0x046d;
    h.productId = 0xc52b;
    h.manufacturer = "Logitech";
    h.product = "Receiver\r";
    h.release = 0x1211;
    h.interfaceNumber = 2;
    // The ids appear in hex and again in decimal, 0x046d as 1133 and 0xc52b as 50475, while the
    // release is decimal only: 0x1211 is 4096 + 512 + 17 = 4625. Unlike in the USB line, an empty
    // serial number keeps its label.
    const juce::String line = " " "  VID: 0x046d PID: 0xc52b (1133, 50475), Manufacturer:Logitech, Product:Receiver?, "
                              "Serial:, Release:4625, Interface:2";
    EXPECT_EQ(FormatHidDevice(h), line);

    const std::vector<ControllerInfo> usb = {UsbRecord(0x1d6b, 2)};
    EXPECT_EQ(FormatUsb(usb, true, {h}), "USB devices:\n   VID: 0x1d6b PID: 0x0002\nHID devices:\n" + line);
    // After a failed start the heading stays but the records are not printed, even if some are
    // passed in.
    EXPECT_EQ(FormatUsb(usb, false, {h}), "USB devices:\n   VID: 0x1d6b PID: 0x0002\nHID devices:");
    EXPECT_EQ(FormatUsb({}, true, {}), "USB devices:\nHID devices:");
}

// The fakes below are lambdas without captures, so they need a global to count in.
int gHidExits = 0;

TEST(Reports, FailedHidStartEndsTheUsbReport)
{
    // The listing function would add a record if it were called, so the empty vector checked below
    // shows that nothing is listed after a failed start. The table is static so that the pointer
    // given to SetHidApi stays valid.
    static const HidApi failing = {[] { return -1; }, [](std::vector<HidRecord>& out) { out.push_back({}); },
                                   [] { return ++gHidExits, 0; }};
    // The previous table is kept and put back at the end, since the setting is shared by the whole
    // process and later tests would otherwise list the fake device.
    const HidApi* before = SetHidApi(&failing);
    std::vector<HidRecord> hid;
    EXPECT_FALSE(CollectHid(hid));
    EXPECT_TRUE(hid.empty());
    const juce::String report = Form_Log::ListUSBDevices();
    // The USB part lists the devices of the computer the test runs on, so only the start and the
    // end of the report can be compared.
    EXPECT_TRUE(report.startsWith("USB devices:")) << report;
    EXPECT_TRUE(report.endsWith("\nHID devices:")) << report;

    static const HidApi working = {[] { return 0; },
                                   [](std::vector<HidRecord>& out) {
                                       HidRecord r;
                                       r.vendorId = 7;
                                       out.push_back(r);
                                   },
                                   [] { return ++gHidExits, 0; }};
    SetHidApi(&working);
    // Set back so that an exit made during the failed starts does not count. One report with a
    // working start must then make exactly one exit call.
    gHidExits = 0;
    EXPECT_TRUE(Form_Log::ListUSBDevices().endsWith(
        "\nHID devices:\n   VID: 0x0007 PID: 0x0000 (7, 0), Manufacturer:, Product:, Serial:, Release:0, Interface:0"));
    EXPECT_EQ(gHidExits, 1);
    SetHidApi(before);
}

// The fields not set here stay empty on purpose: the expected text shows that their labels are
// printed all the same.
ComputerRecord SampleComputer(bool machine)
{
    ComputerRecord r;
    r.exePath = "/opt/b/brevantic";
    r.softwareVersion = "2018.4.24";
    r.hasMachine = machine;
    r.controllerType = 1;
    r.timeAndDate = "13 Dec 2026 1:10:49pm";
    r.upTime = "2 hours 5 mins";
    r.osName = "Linux";
    r.is64Bit = true;
    r.cpuCount = 8;
    r.cpuMHz = 2400;
    r.memoryMB = 23000;
    r.displayCount = 1;
    r.displays = "Display 1 (main):\r\nOrientation:      Upright\r\nMain window:      1 2 3 4";
    r.addresses = "";
    r.adapters = "  02-42-ac-11-00-02\r\n";
    // The path is followed by the free and the total bytes. The four sizes cover each unit: 100
    // bytes, 2048 as 2.0 KB, 1024 * 1024 as 1.0 MB and three times 1024 cubed as 3.0 GB. The LL is
    // needed because 3221225472 does not fit in a 32-bit int.
    r.hostVolume = {"/opt/b/brevantic", 2048, 1024 * 1024};
    r.tempVolume = {"/tmp", 100, 3LL * 1024 * 1024 * 1024};
    return r;
}

// The entries in order; the displays and network entries hold lines of
// their own ended with "\r\n".
TEST(Reports, ComputerReportHasItsFortySevenEntriesInOrder)
{
    const juce::String text = FormatComputer(SampleComputer(true));
    const juce::String expected =
        "Files:\n"
        "  Exe: /opt/b/brevantic\n"
        "\n"
        "Version:\n"
        "  SW: 2018.4.24\n"
        "  HW: simulation\n"
        "\n"
        "Time and date:    13 Dec 2026 1:10:49pm\n"
        "System up-time:   2 hours 5 mins\n"
        "\n"
        "Operating system: Linux (64 bit)\n"
        "Computer name:    \n"
        "Device type:      \n"
        "User logon name:  \n"
        "Full user name:   \n"
        "User region:      \n"
        "User language:    \n"
        "Display language: \n"
        "\n"
        "Number of CPUs:   8\n"
        "CPU vendor:       \n"
        "  Speed:          2400 MHz\n"
        "\n"
        "Memory size:      23000 MB\n"
        "\n"
        "OpenGL:\n"
        "  Vendor:         \n"
        "  Renderer:       \n"
        "  Version:        \n"
        "  Extensions:     \n"
        "  BindBuffer:     no\n"
        "\n"
        "Displays 1:\n"
        "Display 1 (main):\r\nOrientation:      Upright\r\nMain window:      1 2 3 4\n"
        "\n"
        "Network IP addresses:\n"
        "\n"
        "Network card MAC addresses:\n"
        "  02-42-ac-11-00-02\r\n\n"
        "Host application path:          /opt/b/brevantic  (free: 2.0 KB, total: 1.0 MB)\n"
        "Local temp folder:              /tmp  (free: 100 bytes, total: 3.0 GB)\n"
        "\n"
        "User home folder:               \n"
        "User application data folder:   \n"
        "User documents folder:          \n"
        "Common application data folder: \n";
    EXPECT_EQ(text, expected);

    // Without a machine state there is no HW line at all.
    const juce::String without = FormatComputer(SampleComputer(false));
    EXPECT_FALSE(without.contains("HW:"));
    // The line goes together with its line end, so no blank line is left in its place.
    EXPECT_EQ(without, expected.replace("  HW: simulation\n", ""));
}

TEST(Reports, OneLineKeepsDevicesTextsOnTheirLine)
{
    // Tab, carriage return, line feed and 0x7f each become one "?", so the length stays the same.
    // The literal is split before the "e" because that is a hex digit and would be read as part of
    // the escape.
    EXPECT_EQ(OneLine("a\tb\rc\nd\x7f" "e"), "a?b?c?d?e");
    // Letters beyond ASCII are no control characters and must come through unchanged.
    EXPECT_EQ(OneLine(juce::String::fromUTF8("Gr\xc3\xb6\xc3\x9f" "e")), juce::String::fromUTF8("Gr\xc3\xb6\xc3\x9f" "e"));
}
} // namespace
