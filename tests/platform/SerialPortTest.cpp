/*
 * Checks how serial settings turn into termios flags and device paths, then drives a SerialPort
 * against a pseudo-terminal. The termios cases need no device: they hand a base termios and the
 * settings to MakeSerialTermios and inspect the result. The port cases open the terminal end by
 * the path PtyPair gives and use the master end as the machine, so exact bytes, a slow reader, a
 * stall and a hang-up can be produced without hardware.
 */
#include "platform/SerialPort.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/PtyPair.h"

namespace kx {
namespace {

using kxtest::PtyPair;

// Has translation, echo, line editing, signals, 7 data bits, parity and 38400 baud switched on, so
// a flag that MakeSerialTermios fails to clear or replace shows up in the checks. HUPCL is set to
// show that a flag outside the settings survives.
termios RawBase()
{
    termios t{};
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
    t.c_cflag = CS7 | PARENB | HUPCL;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

TEST(SerialTermios, SettingsBecomeTermiosFlags)
{
    struct Case {
        SerialSettings settings;
        speed_t speed;
        tcflag_t size;
        bool parity, odd, mark, twoStops, rtscts, xonxoff;
    };
    // The settings read baud rate, stop bits, data bits, parity, flow control. Row two, {115200,
    // 1, 7, 2, 2}, expects CSTOPB, CS7, even parity and RTS/CTS; row three turns stop value 2 into
    // CSTOPB as well, parity 1 into odd and flow control 1 into XON/XOFF. Parity 3 and 4 both set
    // PARENB and CMSPAR, and PARODD tells mark from space.
    const Case cases[] = {
        {{9600, 0, 8, 0, 0}, B9600, CS8, false, false, false, false, false, false},
        {{115200, 1, 7, 2, 2}, B115200, CS7, true, false, false, true, true, false},
        {{4800, 2, 5, 1, 1}, B4800, CS5, true, true, false, true, false, true},
        {{19200, 0, 6, 3, 0}, B19200, CS6, true, true, true, false, false, false},
        {{57600, 0, 8, 4, 0}, B57600, CS8, true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.baudRate);
        termios t{};
        ASSERT_TRUE(MakeSerialTermios(RawBase(), c.settings, t));
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
        EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.mark);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts);
        EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonxoff);
        // The comparison above is also false when just one of the two bits is set, so this one
        // catches an IXON left over from RawBase.
        EXPECT_EQ(t.c_iflag & IXON, c.xonxoff ? IXON : 0u);
        // The NC bytes go out as they are: no CR LF for LF, no echo, no
        // signals; the port listens and ignores modem lines.
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_iflag & ICRNL, 0u);
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        // What the settings do not name stays as the port had it.
        EXPECT_EQ(t.c_cflag & HUPCL, static_cast<tcflag_t>(HUPCL));
        // A read of the machine's answer gives up after a second.
        EXPECT_EQ(t.c_cc[VMIN], 0);
        // VTIME counts tenths of a second.
        EXPECT_EQ(t.c_cc[VTIME], 10);
    }
}

TEST(SerialTermios, RefusesWhatThePortCannotTake)
{
    // Each row spoils one field of the valid {9600, 0, 8, 0, 0}: a baud rate without a speed
    // constant, stop bits 3, data bits 9 and 4, parity 5 and flow control 3.
    const SerialSettings bad[] = {
        {9601, 0, 8, 0, 0}, {9600, 3, 8, 0, 0}, {9600, 0, 9, 0, 0},
        {9600, 0, 4, 0, 0}, {9600, 0, 8, 5, 0}, {9600, 0, 8, 0, 3},
    };
    for (const SerialSettings& s : bad) {
        termios out = RawBase();
        // A refused call must leave the caller's control flags as they were, not half changed.
        const termios before = out;
        EXPECT_FALSE(MakeSerialTermios(RawBase(), s, out));
        EXPECT_EQ(out.c_cflag, before.c_cflag);
    }
}

TEST(SerialTermios, PortNamesMapToDevices)
{
    // COMn becomes ttyS(n-1) in either letter case, so com4 gives ttyS3. COM5 and a device path
    // come back unchanged.
    EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath("com4"), "/dev/ttyS3");
    EXPECT_EQ(SerialDevicePath("COM5"), "COM5");
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST(SerialPort, SendsExactBytesOverAPseudoTerminal)
{
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.path(), {}));
    std::string bytes = "G21\r\nG0 X1.000\nM30\r";
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once. 0x11 and 0x13 are XON and XOFF, which a port with software flow control would act on
    // instead of passing through.
    bytes += std::string("\x00\x11\x13\x7f\xe9\xff", 6);
    EXPECT_EQ(port.Write(bytes, [] { return true; }), SerialPort::WriteResult::Done);
    EXPECT_EQ(pty.Drain(), bytes);
}

TEST(SerialPort, ResendsWhatASlowPortDidNotTake)
{
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.path(), {}));
    // Far more than the terminal buffers: the writes come back short or
    // refused while the reader lags behind.
    std::string bytes;
    for (int i = 0; bytes.size() < 600000; ++i)
        bytes += "N" + std::to_string(i) + " G1 X" + std::to_string(i % 997) + ".125\r\n";
    std::string received;
    // Takes at most 1000 bytes and then pauses, so the sender outruns it. The poll limit of 5 s
    // ends the thread when the sender stops early, so the join below does not wait forever.
    // received needs no lock because the main thread looks at it only after the join.
    std::thread reader([&] {
        char buffer[1000];
        while (received.size() < bytes.size()) {
            pollfd p{pty.master(), POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = read(pty.master(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int waits = 0;
    const auto result = port.Write(bytes, [&] { ++waits; return true; }, 10);
    reader.join();
    EXPECT_EQ(result, SerialPort::WriteResult::Done);
    EXPECT_EQ(received.size(), bytes.size());
    // Compared as a plain condition so that a failure does not print two strings of 600000 bytes.
    EXPECT_TRUE(received == bytes);
}

TEST(SerialPort, ABlockedPortAsksToGoOnAndCanBeCancelledOrGivenUpOn)
{
    PtyPair pty;
    ASSERT_FALSE(pty.path().empty());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.path(), {}));
    // Nobody reads: the port stops taking bytes, as with CTS held low.
    const std::string bytes(4 * 1024 * 1024, 'X');
    int asked = 0;
    auto start = std::chrono::steady_clock::now();
    // The callback agrees at 1 and 2 and refuses at 3, so exactly three questions come before
    // Cancelled.
    EXPECT_EQ(port.Write(bytes, [&] { return ++asked < 3; }, 20), SerialPort::WriteResult::Cancelled);
    EXPECT_EQ(asked, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The user never cancels: the stall limit ends the wait.
    asked = 0;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Write(bytes, [&] { ++asked; return true; }, 20, 300), SerialPort::WriteResult::Failed);
    EXPECT_EQ(port.LastError(), ETIMEDOUT);
    EXPECT_GT(asked, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(SerialPort, AMissingDeviceDoesNotOpen)
{
    SerialPort port;
    EXPECT_FALSE(port.Open("/dev/kx-no-such-port", {}));
    EXPECT_EQ(port.LastError(), ENOENT);
    EXPECT_FALSE(port.IsOpen());
    // A file is no terminal.
    EXPECT_FALSE(port.Open("/dev/null", {}));
    EXPECT_FALSE(port.IsOpen());
    // Settings the port cannot take leave it closed.
    PtyPair pty;
    // The terminal itself is good here; the baud rate 12345 alone has to cause the refusal.
    EXPECT_FALSE(port.Open(pty.path(), {12345, 0, 8, 0, 0}));
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, AHungUpPortFails)
{
    auto pty = std::make_unique<PtyPair>();
    SerialPort port;
    ASSERT_TRUE(port.Open(pty->path(), {}));
    // Destroying the pair closes the master, which hangs up the terminal end the port still holds.
    pty.reset();
    EXPECT_EQ(port.Write("G0 X1\r\n", [] { return true; }, 10), SerialPort::WriteResult::Failed);
}

} // namespace
} // namespace kx
