/*
 * Sets up a serial line for raw output and feeds bytes to it without letting a stalled device
 * block the caller. Open takes a descriptor, reads the terminal's present settings, has
 * MakeSerialTermios derive the wanted ones and applies them; a failure at any step closes the
 * descriptor again. Write then needs that open descriptor and alternates between non-blocking
 * writes and short polls. Open and Write share fd_, where -1 means closed, and lastError_, which
 * holds an errno value for the caller to read after a failure.
 */
#include "platform/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kx {

namespace {

// Looks the rate up by exact match, because termios takes speed constants rather than plain
// numbers. 9600 gives B9600, while 9601 gives false and leaves speed unset.
bool SpeedOf(std::uint32_t rate, speed_t& speed)
{
    struct Entry {
        std::uint32_t rate;
        speed_t speed;
    };
    static constexpr Entry kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000},
    };
    for (const Entry& e : kSpeeds)
        if (e.rate == rate) {
            speed = e.speed;
            return true;
        }
    return false;
}

} // namespace

bool MakeSerialTermios(const termios& current, const SerialSettings& settings, termios& out)
{
    speed_t speed;
    if (!SpeedOf(settings.baudRate, speed))
        return false;
    tcflag_t size;
    switch (settings.byteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }
    tcflag_t parity;
    switch (settings.parity) {
    case 0: parity = 0; break;
    case 1: parity = PARENB | PARODD; break;
    case 2: parity = PARENB; break;
    // With CMSPAR the parity bit is constant and PARODD picks its value: set for mark, clear for
    // space.
    case 3: parity = PARENB | CMSPAR | PARODD; break;
    case 4: parity = PARENB | CMSPAR; break;
    default: return false;
    }
    if (settings.stopBits > 2 || settings.flowControl > 2)
        return false;

    // Starting from the port's current settings keeps every flag not named below as the driver had
    // it.
    termios t = current;
    // Raw bytes: the NC text carries its own line ends, and nothing the
    // machine sends back may be echoed to it or raise a signal.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Each field is cleared before the new bits go in, since CSIZE is a multi-bit mask: OR-ing CS7
    // onto an old CS8 would still read as CS8.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect still works.
    t.c_cflag |= size | parity | CREAD | CLOCAL;
    if (settings.stopBits != 0)
        t.c_cflag |= CSTOPB;
    if (settings.flowControl == 1)
        t.c_cflag |= CRTSCTS;
    else if (settings.flowControl == 2)
        t.c_iflag |= IXON | IXOFF;
    // Whatever reads the port (the machine's answers) never waits for ever.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = kSerialReadTimeoutDs;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    out = t;
    return true;
}

std::string SerialDevicePath(std::string_view portName)
{
    // The digit shifts down by one, as COM ports count from 1 and ttyS from 0: "com3" becomes
    // "/dev/ttyS2". "COM5" and "COM10" fail the test and pass through unchanged.
    if (portName.size() == 4 && (portName[0] == 'C' || portName[0] == 'c') &&
        (portName[1] == 'O' || portName[1] == 'o') && (portName[2] == 'M' || portName[2] == 'm') &&
        portName[3] >= '1' && portName[3] <= '4')
        return "/dev/ttyS" + std::string(1, static_cast<char>(portName[3] - 1));
    return std::string(portName);
}

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Open(const std::string& path, const SerialSettings& settings)
{
    Close();
    lastError_ = 0;
    // Non-blocking: neither the open (waiting for carrier) nor a write
    // (waiting for the machine) may hold the program; Write waits in
    // bounded slices instead.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    termios current{};
    termios wanted{};
    if (!isatty(fd_) || tcgetattr(fd_, &current) != 0) {
        // The error is saved before Close, whose own system call could overwrite errno.
        lastError_ = errno ? errno : ENOTTY;
        Close();
        return false;
    }
    if (!MakeSerialTermios(current, settings, wanted)) {
        lastError_ = EINVAL;
        Close();
        return false;
    }
    if (tcsetattr(fd_, TCSANOW, &wanted) != 0) {
        lastError_ = errno;
        Close();
        return false;
    }
    return true;
}

void SerialPort::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        // Resetting to -1 makes a second Close, such as the destructor's after an explicit one, do
        // nothing.
        fd_ = -1;
    }
}

SerialPort::WriteResult SerialPort::Write(std::string_view bytes, const std::function<bool()>& keepWaiting,
                                          int waitMs, int stallLimitMs)
{
    if (fd_ < 0) {
        lastError_ = EBADF;
        return WriteResult::Failed;
    }
    // Counts the bytes the driver has accepted, so a partial write resumes at the right offset.
    // Empty input skips the loop and returns Done.
    std::size_t sent = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            lastError_ = errno;
            return WriteResult::Failed;
        }
        // Reached when the driver took nothing; poll sleeps until there is room or waitMs has
        // passed.
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            lastError_ = errno;
            return WriteResult::Failed;
        }
        if (ready > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0) {
            lastError_ = EIO;
            return WriteResult::Failed;
        }
        if (ready <= 0 && !keepWaiting())
            return WriteResult::Cancelled;
        // The limit runs from the last accepted byte, not from the start, so a long but moving
        // transfer never hits it. With the defaults, it takes about 300 empty slices of 100 ms to
        // fail.
        if (ready <= 0 && std::chrono::steady_clock::now() - lastProgress >= std::chrono::milliseconds(stallLimitMs)) {
            lastError_ = ETIMEDOUT;
            return WriteResult::Failed;
        }
    }
    return WriteResult::Done;
}

} // namespace kx
