#include "app/dialog/displayprobe.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#endif

namespace quillon {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)

namespace {

// How long the window system may take to accept the connection. A display that has not
// answered by then (a remote host that drops the packets) would leave the dialog hanging.
constexpr int kProbeTimeoutMs = 15000;

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The variables that choose the display, as the message shows them.
std::string displaySettings()
{
    std::string settings;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const std::string value = environmentValue(name);
        if (value.empty())
            continue;
        if (!settings.empty())
            settings += ", ";
        settings += std::string(name) + "=" + value;
    }
    return settings;
}

std::string problemText(bool timedOut)
{
    const std::string settings = displaySettings();
    const std::string named = settings.empty() ? std::string() : " (" + settings + ")";
    std::string text = "the dialog needs a display, and ";
    if (timedOut)
        text += "none answered within " + std::to_string(kProbeTimeoutMs / 1000) + " seconds" + named;
    else if (settings.empty())
        text += "none is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    else
        text += "none could be opened" + named;
    return text + "; quillon-export exports without one";
}

// The child's way out when Qt gives up on its platform: a plain exit, with no core dump and
// no crash report for a display that is simply not there.
void leaveProbe(int)
{
    _exit(1);
}

// In the child: starts Qt's platform as the program will, with the same environment, and
// writes one byte to ready once it is up. Qt's own complaints are silenced: the parent says
// what went wrong in the program's words.
[[noreturn]] void runProbe(int ready)
{
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }
    std::signal(SIGABRT, leaveProbe);
    // Nothing but the display: the session manager is not told of a client that ends at once.
    QCoreApplication::setAttribute(Qt::AA_DisableSessionManager);
    int argc = 1;
    char name[] = "quillon";
    char* argv[] = {name, nullptr};
    // Left undestroyed: the process ends at once, without tearing the connection down politely.
    static_cast<void>(new QGuiApplication(argc, argv));
    const char up = 1;
    while (::write(ready, &up, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
}

// In the parent: whether the child wrote its byte before it ended or the time ran out.
enum class ProbeResult { up, failed, timedOut };

ProbeResult awaitProbe(int ready)
{
    pollfd entry{ready, POLLIN, 0};
    int polled;
    while ((polled = ::poll(&entry, 1, kProbeTimeoutMs)) < 0 && errno == EINTR) {
    }
    if (polled == 0)
        return ProbeResult::timedOut;
    char byte = 0;
    ssize_t got;
    while ((got = ::read(ready, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? ProbeResult::up : ProbeResult::failed;
}

} // namespace

#endif

std::optional<std::string> displayProblem()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // A Wayland connection handed over by the compositor can be taken once only: by Qt.
    if (!environmentValue("WAYLAND_SOCKET").empty())
        return std::nullopt;
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt; // nothing to probe with: Qt has its try
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        runProbe(channel[1]);
    }
    ::close(channel[1]);
    const ProbeResult result = awaitProbe(channel[0]);
    ::close(channel[0]);
    if (result == ProbeResult::timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (result == ProbeResult::up)
        return std::nullopt;
    return problemText(result == ProbeResult::timedOut);
#else
    return std::nullopt;
#endif
}

} // namespace quillon
