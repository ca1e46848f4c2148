/*
 * Turns a fatal signal into a small JSON report on disk. Installation stores the report folder's
 * path in a static buffer and registers one handler for five signals. When one arrives, the
 * handler builds the file names and the report in stack buffers, writes them out with plain system
 * calls, and raises the signal again under its default action. The stored path is the only state
 * the two sides share, so it has to be filled before the handler is registered.
 */
#include "native/app/crash_handler.h"

#include <QDir>
#include <QFile>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane {
namespace {

// Everything the handler uses is prepared before any signal: it only formats into fixed
// buffers and calls functions that are safe inside a signal handler.
constexpr std::size_t kPathCapacity = 4096;
// Holds the folder with its trailing slash and a terminating zero, so a file name can be appended
// directly.
char crashFolder[kPathCapacity];

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGABRT:
        return "SIGABRT";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    default:
        return "signal";
    }
}

// A fixed buffer that text is appended to; what does not fit is dropped.
struct Text {
    // Not zero-terminated by the add methods. A length equal to the capacity means text may have
    // been dropped, so callers treat a full buffer as cut short.
    char data[8192];
    std::size_t length = 0;

    void add(const char* text) {
        while (*text && length < sizeof data) {
            data[length++] = *text++;
        }
    }
    // Digits come out lowest first and are copied back in reverse: 26 in base 16 yields "a", "1"
    // and is added as "1a". The do-while makes zero give "0".
    void addNumber(unsigned long long value, unsigned base = 10) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && count < 24);
        while (count > 0 && length < sizeof data) {
            data[length++] = digits[--count];
        }
    }
};

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) {
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeReport(int signal) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // For example, 12 s and 345678901 ns give 12345.
    const unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                                  static_cast<unsigned long long>(now.tv_nsec / 1000000);

    Text name;
    name.add(crashFolder);
    name.addNumber(ms);
    name.add("-");
    name.addNumber(static_cast<unsigned long long>(::getpid()));
    // Copied before either suffix is added, so both names share the same stem and folder.
    Text finalPath = name;
    finalPath.add(".json");
    name.add(".tmp");
    // A completely full buffer is refused too, because the terminating zero needs one more byte.
    if (name.length >= sizeof name.data || finalPath.length >= sizeof finalPath.data) {
        return;
    }
    name.data[name.length] = '\0';
    finalPath.data[finalPath.length] = '\0';

    Text report;
    report.add("{\"platform\":\"linux\",\"name\":\"");
    report.add(signalName(signal));
    report.add("\",\"time\":");
    report.addNumber(ms);
    report.add(",\"thread\":");
    report.addNumber(static_cast<unsigned long long>(::syscall(SYS_gettid)));
    report.add(",\"callStackSymbols\":[");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    for (int i = 0; i < count; ++i) {
        report.add(i == 0 ? "\"0x" : ",\"0x");
        report.addNumber(reinterpret_cast<unsigned long long>(frames[i]), 16);
        report.add("\"");
    }
    report.add("]}\n");
    if (report.length >= sizeof report.data) {
        return; // cut short: better no report than a malformed one
    }

    // O_EXCL makes the open fail if the name already exists, so an existing file is never
    // overwritten here.
    const int fd = ::open(name.data, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    writeAll(fd, report.data, report.length);
    ::close(fd);
    ::rename(name.data, finalPath.data);
}

// The signal stays blocked while its handler runs, so the raised one takes effect once this
// function returns.
void onFatalSignal(int signal) {
    writeReport(signal);
    // End as the signal would have: the default action, raised again.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

bool installCrashHandler(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = QFile::encodeName(QDir(folder).absolutePath()) + '/';
    // The longest path accepted is 4031 bytes, slash included.
    if (static_cast<std::size_t>(path.size()) >= kPathCapacity - 64) {
        return false;
    }
    std::memcpy(crashFolder, path.constData(), static_cast<std::size_t>(path.size()));
    crashFolder[path.size()] = '\0';

    // The first backtrace loads what it needs; inside a handler it must not have to.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // Restores the default action as the handler is entered, so the same signal cannot start a
    // second report.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : kFatalSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

} // namespace orvane
