#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <termios.h>

// A serial port that takes NC text: opened by device path with the line
// settings of the preferences, written without any translation of the bytes.
namespace kx {

// The line settings as the preferences keep them: parity 0 none, 1 odd,
// 2 even, 3 mark, 4 space; stop bits 0 one, 1 one and a half, 2 two; flow
// control 0 none, 1 hardware (RTS/CTS), 2 Xon/Xoff.
struct SerialSettings {
    std::uint32_t baudRate = 9600;
    std::uint8_t flowControl = 0;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = 0;
    std::uint8_t stopBits = 0;
    bool operator==(const SerialSettings&) const = default;
};

// The terminal settings that carry the NC bytes unchanged (no line-end
// translation, no echo, no signals) with the line settings applied to the
// port's current ones; a read waits at most kSerialReadTimeoutDs tenths of
// a second. False, and out untouched, for a setting the port
// cannot take (a rate without a termios speed, 9 data bits, parity 7...).
// Linux has no one-and-a-half stop bits apart from five data bits, where the
// UART gives them for two, so 1 asks for two.
inline constexpr int kSerialReadTimeoutDs = 10;
bool MakeSerialTermios(const termios& current, const SerialSettings& settings, termios& out);

// The device path of a port name: COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3,
// any other name is used as it stands.
std::string SerialDevicePath(std::string_view portName);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device (never as the controlling terminal) and applies the
    // settings; false with the system error in LastError when it cannot be
    // opened or set, and then the port is closed.
    bool Open(const std::string& path, const SerialSettings& settings);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    enum class WriteResult { Done, Cancelled, Failed };
    // How long a port may take no byte at all before the write fails with
    // ETIMEDOUT: a machine that holds the line that long is not coming back.
    static constexpr int kDefaultStallLimitMs = 30000;
    // Sends every byte. Whatever the port does not take at once is sent
    // again; while it takes nothing (flow control holds it), the wait is cut
    // into slices of waitMs and keepWaiting is asked after each one: false
    // ends the write with Cancelled. A system error, or no byte taken for
    // stallLimitMs, ends it with Failed.
    WriteResult Write(std::string_view bytes, const std::function<bool()>& keepWaiting, int waitMs = 100,
                      int stallLimitMs = kDefaultStallLimitMs);
    int LastError() const { return lastError_; }

private:
    int fd_ = -1;
    int lastError_ = 0;
};

} // namespace kx
