/*
 * Starts real servers as child processes on loopback ports and waits until each one accepts TCP
 * connections. FreeLoopbackPort picks a port by binding to port 0. ChildServer launches a program
 * with its output in a log, polls the port with connect attempts, and stops the process on
 * failure, on a new Start and on destruction. HttpServer and AuthProxy each wrap one ChildServer
 * and try up to three fresh ports, because a probed port can be taken before the child binds it.
 * AuthProxy rewrites its configuration file, with the new port and the login, before every
 * attempt.
 */
#include "LocalServers.h"

#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QProcess>

#include "support/TempDir.h"

namespace svo::test {

namespace fs = std::filesystem;

namespace {

// Port 0 asks the kernel for any free port when the address is bound; both fields are stored in
// network byte order.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Readiness probe: true only if a TCP connect to the loopback port succeeds right now, and the
// socket is closed either way.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = Loopback(port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

// Returns 0 if socket, bind or getsockname fails, and callers pass that 0 on as the port. Closing
// the socket releases the port, so another process can take it before it is used.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

ChildServer::ChildServer() = default;

ChildServer::~ChildServer() {
    Stop();
}

bool ChildServer::Start(const QString& program, const QStringList& arguments, int port, const fs::path& log,
                        std::string& reason) {
    // Stopping first makes a second Start replace the earlier child instead of leaving it running.
    Stop();
    // access does not search PATH, so the program must be given as a path. An empty name also
    // counts as not installed.
    if (program.isEmpty() || access(program.toLocal8Bit().constData(), X_OK) != 0) {
        reason = "not installed: " + program.toStdString();
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setStandardOutputFile(QString::fromStdString(log.string()));
    // Standard error is appended to the same log, so one file holds both streams and is quoted in
    // the reason on failure.
    m_process->setStandardErrorFile(QString::fromStdString(log.string()), QIODevice::Append);
    // Also stopped when the test program crashes.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        reason = "cannot start " + program.toStdString();
        return false;
    }
    using namespace std::chrono;
    // 15-second deadline, polled every 50 ms, so there are at most about 300 connect attempts.
    const auto until = steady_clock::now() + seconds(15);
    while (!Accepts(port)) {
        // A child that has already exited ends the wait at once instead of after the deadline, and
        // its log becomes part of the reason.
        if (m_process->state() != QProcess::Running || steady_clock::now() > until) {
            reason = program.toStdString() + " did not listen on port " + std::to_string(port) + ": " +
                     ReadFile(log);
            Stop();
            return false;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    // m_port is set only after the port answers, so Port() reads 0 whenever nothing is being
    // served.
    m_port = port;
    return true;
}

void ChildServer::Stop() {
    if (!m_process) {
        return;
    }
    // terminate is tried first, and kill only if the child is still alive after 5 seconds. Calling
    // Stop again with no process returns at once.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    m_port = 0;
}

bool HttpServer::Start(const fs::path& root, const fs::path& work, std::string& reason) {
    // A port taken between the probe and the bind: try another one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreeLoopbackPort();
        // http.server takes the port as its positional argument and serves only the given root
        // folder on loopback.
        if (m_server.Start(QStringLiteral(SORTIVO_PYTHON3),
                           {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1", "--directory",
                            QString::fromStdString(root.string())},
                           port, work / "http.log", reason)) {
            return true;
        }
    }
    // After three failed attempts the reason holds the failure from the last one.
    return false;
}

std::string HttpServer::Address() const {
    return "http://127.0.0.1:" + std::to_string(m_server.Port());
}

bool AuthProxy::Start(const std::string& user, const std::string& password, const fs::path& work,
                      std::string& reason) {
    // The log path is set before any attempt, so Log() knows where to look even if every start
    // fails.
    m_log = work / "tinyproxy.log";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreeLoopbackPort();
        const fs::path config = work / "tinyproxy.conf";
        // The configuration is rewritten on every attempt because the port changes. It admits only
        // loopback clients and only the given Basic login.
        WriteFile(config, "Port " + std::to_string(port) + "\nListen 127.0.0.1\nAllow 127.0.0.1\nBasicAuth " +
                              user + " " + password + "\nTimeout 30\nLogLevel Info\nLogFile \"" +
                              m_log.string() + "\"\nPidFile \"" + (work / "tinyproxy.pid").string() +
                              "\"\nDisableViaHeader Yes\n");
        if (m_server.Start(QStringLiteral(SORTIVO_TINYPROXY),
                           {"-d", "-c", QString::fromStdString(config.string())}, port,
                           work / "tinyproxy.out", reason)) {
            return true;
        }
    }
    return false;
}

std::string AuthProxy::Log() const {
    std::error_code error;
    // Returns empty when the log does not exist. The error_code overload keeps exists from
    // throwing.
    return fs::exists(m_log, error) ? ReadFile(m_log) : std::string();
}

} // namespace svo::test
