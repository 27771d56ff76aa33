// serial_ports_test.cpp: discovery of real serial devices, against a made-up sysfs and /dev.
//
// The tree stands for "/": sys/class/tty with device links, UART types and USB attributes,
// dev/ nodes (links to distinct character devices such as /dev/zero) and dev/serial/by-id.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/serial.h"

namespace fs = std::filesystem;

// Makes the parent folders first and ends the text with a newline, as sysfs attribute files do.
static void WriteText(const fs::path &path, const char *text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

// Builds the tree under root that SerialSetSystemRoot points discovery at.
struct FakeSystem
{
    fs::path root;

    // A UART the 8250 driver registered; type 0 means no hardware behind it.
    void AddUart(const char *name, const char *type, const char *port, const char *node)
    {
        fs::path tty = root / "sys/class/tty" / name;
        fs::path device = root / "sys/devices/platform/serial8250" / name;
        fs::create_directories(device);
        fs::create_directories(tty);
        // The tty's device link goes into the platform tree, and type and port sit beside it in
        // the tty folder.
        fs::create_directory_symlink(device, tty / "device");
        WriteText(tty / "type", type);
        WriteText(tty / "port", port);
        fs::create_directories(root / "dev");
        fs::create_symlink(node, root / "dev" / name);
    }

    // A USB adapter: the product, maker and serial sit on the USB device, two levels up.
    void PlugUsb(const char *name, const char *usbDevice, const char *serial, const char *node)
    {
        // For ttyUSB0 on 1-1 the link target is sys/devices/usb1/1-1/1-1:1.0/ttyUSB0, while
        // product, manufacturer and serial sit in sys/devices/usb1/1-1.
        fs::path usb = root / "sys/devices/usb1" / usbDevice;
        fs::path port = usb / (std::string(usbDevice) + ":1.0") / name;
        fs::create_directories(port);
        WriteText(usb / "product", "FT232R USB UART");
        WriteText(usb / "manufacturer", "FTDI");
        WriteText(usb / "serial", serial);
        fs::path tty = root / "sys/class/tty" / name;
        fs::create_directories(tty);
        fs::create_directory_symlink(port, tty / "device");
        fs::create_directories(root / "dev/serial/by-id");
        fs::create_symlink(node, root / "dev" / name);
        // The relative target ../../ttyUSB0 resolves from dev/serial/by-id to dev/ttyUSB0.
        fs::create_symlink(std::string("../../") + name, root / "dev/serial/by-id" / ById(serial));
    }

    // Leaves the USB device folder under sys/devices in place; a later PlugUsb with the same USB
    // device reuses it and WriteText rewrites its files.
    void Unplug(const char *name, const char *serial)
    {
        fs::remove_all(root / "sys/class/tty" / name);
        fs::remove(root / "dev" / name);
        fs::remove(root / "dev/serial/by-id" / ById(serial));
    }

    // For serial A50285BI: usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0.
    static std::string ById(const char *serial)
    {
        return std::string("usb-FTDI_FT232R_USB_UART_") + serial + "-if00-port0";
    }

    // The node path inside the tree, the form the port map prints.
    std::string Dev(const char *name) const { return (root / "dev" / name).string(); }
};

// SerialPrintPortMap writes to a FILE, so it goes to a temporary file that is rewound and read
// back whole in chunks.
static std::string PrintedMap()
{
    FILE *out = tmpfile();
    SerialPrintPortMap(out);
    rewind(out);
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), out)) > 0)
        text.append(chunk, got);
    fclose(out);
    return text;
}

class SerialPortsTest : public ::testing::Test
{
protected:
    FakeSystem system;

    // Each test starts with a console without a device link, a UART of type 4, a UART of type 0
    // and one USB adapter.
    void SetUp() override
    {
        char folder[] = "/tmp/qb-sysfs-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        system.root = folder;
        fs::create_directories(system.root / "sys/class/tty/tty0");  // a console, no device
        system.AddUart("ttyS0", "4", "0x3F8", "/dev/zero");
        system.AddUart("ttyS1", "0", "0x2F8", "/dev/full");          // placeholder
        system.PlugUsb("ttyUSB0", "1-1", "A50285BI", "/dev/null");
        SerialSetSystemRoot(system.root.c_str());
    }

    void TearDown() override
    {
        SerialShutdown();
        SerialSetSystemRoot(0);
        fs::remove_all(system.root);
    }

    void List(u8 *available)
    {
        // 0xAA in every slot shows any entry the call leaves unwritten, which a start of 0 or 1
        // would hide.
        memset(available, 0xAA, MaxComPorts);
        SerialGetComPortList(available, MaxComPorts);
    }
};

TEST_F(SerialPortsTest, RealDevicesAreListedWithDescriptionsAndPlaceholdersLeftOut)
{
    // No --port paths, so every listed port comes from discovery.
    ASSERT_TRUE(SerialInit(0, 0));
    u8 available[MaxComPorts];
    memset(available, 0xAA, sizeof(available));
    // Two ports, ttyS0 and ttyUSB0; ttyS1 (type 0) and tty0 (no device link) are left out, and
    // every slot past index 1 is set to 0.
    EXPECT_EQ(SerialGetComPortList(available, MaxComPorts), 2u);
    EXPECT_EQ(available[0], 1);
    EXPECT_EQ(available[1], 1);
    for (u32 i = 2; i < MaxComPorts; ++i)
        EXPECT_EQ(available[i], 0) << i;

    std::string map = PrintedMap();
    // Each map line is the index, then COM with the index plus one, the node path and a
    // description; the UART's type 4 shows as 16550A with its port.
    EXPECT_NE(map.find("0 COM1: " + system.Dev("ttyS0") + " (16550A UART at 0x3F8)"), std::string::npos) << map;
    EXPECT_NE(map.find("1 COM2: " + system.Dev("ttyUSB0") + " (FTDI FT232R USB UART, serial A50285BI)"),
              std::string::npos) << map;
    EXPECT_EQ(map.find("ttyS1"), std::string::npos) << map;
    EXPECT_EQ(map.find("tty0"), std::string::npos) << map;
}

TEST_F(SerialPortsTest, AnAdapterKeepsItsIndexAcrossUnplugAndANewOneGetsTheNext)
{
    ASSERT_TRUE(SerialInit(0, 0));
    u8 available[MaxComPorts];
    List(available);
    ASSERT_EQ(available[1], 1);

    // Index 1 stays with the unplugged adapter: its slot reads 0 and its map line gains [not
    // present] instead of vanishing.
    system.Unplug("ttyUSB0", "A50285BI");
    List(available);
    EXPECT_EQ(available[0], 1);
    EXPECT_EQ(available[1], 0);
    EXPECT_NE(PrintedMap().find("1 COM2: " + system.Dev("ttyUSB0") + " (FTDI FT232R USB UART, serial A50285BI) [not present]"),
              std::string::npos);

    // Another adapter takes the kernel name: it is another device, so it gets a new index.
    system.PlugUsb("ttyUSB0", "1-2", "B7777777", "/dev/random");
    List(available);
    EXPECT_EQ(available[1], 0);
    EXPECT_EQ(available[2], 1);

    // The first one comes back under another kernel name and finds its index again.
    system.PlugUsb("ttyUSB1", "1-1", "A50285BI", "/dev/null");
    List(available);
    EXPECT_EQ(available[1], 1);
    EXPECT_EQ(available[2], 1);
    std::string map = PrintedMap();
    EXPECT_NE(map.find("1 COM2: " + system.Dev("ttyUSB1")), std::string::npos) << map;
    EXPECT_NE(map.find("2 COM3: " + system.Dev("ttyUSB0") + " (FTDI FT232R USB UART, serial B7777777)"),
              std::string::npos) << map;
}

TEST_F(SerialPortsTest, ADeviceNamedWithPortIsListedOnceUnderItsPortIndex)
{
    // The --port is a by-id link resolving to ttyUSB0, which discovery also finds; it takes index
    // 0, printed as the link, and ttyS0 moves to index 1.
    std::string link = (system.root / "dev/serial/by-id" / FakeSystem::ById("A50285BI")).string();
    const char *paths[1] = {link.c_str()};
    ASSERT_TRUE(SerialInit(paths, 1));
    u8 available[MaxComPorts];
    List(available);
    EXPECT_EQ(available[0], 1);
    EXPECT_EQ(available[1], 1);
    EXPECT_EQ(available[2], 0) << "ttyUSB0 is the --port device, not a third port";
    std::string map = PrintedMap();
    EXPECT_NE(map.find("0 COM1: " + link), std::string::npos) << map;
    EXPECT_NE(map.find("1 COM2: " + system.Dev("ttyS0")), std::string::npos) << map;
}
