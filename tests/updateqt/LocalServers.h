#pragma once

// Real servers for the update check, listening on 127.0.0.1 only: python3's
// http.server for the files and tinyproxy with a login. Each runs as a child
// process that is stopped when its object goes away, and also when the test
// program dies.

#include <filesystem>
#include <memory>
#include <string>

#include <QStringList>

class QProcess;

namespace svo::test {

// A port that was free a moment ago (bound to port 0 and released).
int FreeLoopbackPort();

class ChildServer {
public:
    ChildServer();
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    // Starts the program and waits until the port accepts connections. False
    // with a reason when the program is missing or never listened.
    bool Start(const QString& program, const QStringList& arguments, int port,
               const std::filesystem::path& log, std::string& reason);
    void Stop();
    [[nodiscard]] int Port() const { return m_port; }

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

// Serves the folder at http://127.0.0.1:PORT/.
class HttpServer {
public:
    bool Start(const std::filesystem::path& root, const std::filesystem::path& work, std::string& reason);
    [[nodiscard]] std::string Address() const;
    [[nodiscard]] int Port() const { return m_server.Port(); }

private:
    ChildServer m_server;
};

// An HTTP proxy that lets through only the given login (Basic).
class AuthProxy {
public:
    bool Start(const std::string& user, const std::string& password, const std::filesystem::path& work,
               std::string& reason);
    [[nodiscard]] int Port() const { return m_server.Port(); }
    // The proxy's log: one "Request" line per request it forwarded.
    [[nodiscard]] std::string Log() const;

private:
    ChildServer m_server;
    std::filesystem::path m_log;
};

} // namespace svo::test
