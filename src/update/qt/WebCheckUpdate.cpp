/*
 * Downloads files over HTTP or HTTPS with Qt Network for the update check, through whichever
 * connection SetConnectionOptions last chose. SetConnectionOptions records a proxy mode, and
 * Manager applies that mode to a lazily created access manager before each request. Download runs
 * one GET inside a local event loop and streams the body into a QSaveFile, which is committed only
 * when no size limit, timeout, network error or HTTP status stopped it. DownloadFile and
 * DownloadVersionFile choose the target path and the size limit, and both refuse until a
 * connection mode has been set. The last result and its text stay readable afterwards.
 */
#include "update/qt/WebCheckUpdate.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "platform/StringTable.h"

namespace svo {

namespace {

QString ToQt(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromQt(const QString& s) {
    return s.toUtf8().toStdString();
}

// The system's proxy configuration (on Linux the http_proxy, https_proxy
// and no_proxy variables), asked afresh for every request.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// "address:port" as an HTTP proxy; an address may carry "http://". A missing
// port means 80; a port that is no number makes the text unusable.
bool ParseProxy(std::string_view address, std::string_view port, QNetworkProxy& proxy) {
    QString text = ToQt(address).trimmed() + QLatin1Char(':') + ToQt(port).trimmed();
    if (!text.contains(QLatin1String("://"))) {
        text.prepend(QLatin1String("http://"));
    }
    const QUrl url(text, QUrl::StrictMode);
    const int number = url.port(80);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || number <= 0 || number > 65535) {
        return false;
    }
    proxy = QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), static_cast<quint16>(number));
    return true;
}

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Shows the busy cursor for its lifetime when there is a screen to show it on.
class BusyCursor {
public:
    // Under a plain QCoreApplication no cursor is set, and the destructor restores only what the
    // constructor set.
    BusyCursor() : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_shown) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
    }
    ~BusyCursor() {
        if (m_shown) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_shown;
};

// One download at a time: the local event loop could otherwise start another.
bool g_downloading = false;

} // namespace

CCMNWebCheckUpdate::CCMNWebCheckUpdate() = default;
CCMNWebCheckUpdate::~CCMNWebCheckUpdate() = default;

QNetworkAccessManager& CCMNWebCheckUpdate::Manager() {
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        // No handler answers a request for credentials: a proxy that refuses
        // the login of the settings fails the download instead of asking.
        m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    // The mode is applied on every call, not only at creation, so a SetConnectionOptions call
    // between downloads takes effect. The manager takes ownership of each new factory.
    switch (m_proxyMode) {
    case ProxyMode::System:
        m_manager->setProxyFactory(new SystemProxyFactory);
        break;
    case ProxyMode::Direct:
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    case ProxyMode::Manual:
        m_manager->setProxy(m_proxy);
        break;
    }
    return *m_manager;
}

// Returns 0 or kProxyFailed. A failure changes neither the mode, the proxy nor m_bOptionsSet, so
// while no call has succeeded, downloads stay refused.
int CCMNWebCheckUpdate::SetConnectionOptions(ProxyAccess access, std::string_view proxyAddress,
                                             std::string_view proxyPort, bool useAuthentication,
                                             std::string_view login, std::string_view password) {
    switch (access) {
    case ProxyAccess::SystemSettings:
        m_proxyMode = ProxyMode::System;
        break;
    case ProxyAccess::Direct:
        m_proxyMode = ProxyMode::Direct;
        break;
    case ProxyAccess::NamedProxy: {
        QNetworkProxy proxy;
        if (!ParseProxy(proxyAddress, proxyPort, proxy)) {
            return kProxyFailed;
        }
        if (useAuthentication) {
            proxy.setUser(ToQt(login));
            proxy.setPassword(ToQt(password));
        }
        m_proxy = proxy;
        m_proxyMode = ProxyMode::Manual;
        break;
    }
    default:
        return 0;
    }
    m_bOptionsSet = true;
    return 0;
}

// Returns the host the first connection goes to: the manual proxy, or the system's first answer
// when it is an HTTP proxy. Otherwise, for example when the system answers no proxy or a SOCKS
// proxy, it returns the version file's own host.
std::string CCMNWebCheckUpdate::FirstHopHost() const {
    const QUrl target(ToQt(m_strVersionFileAddress));
    switch (m_proxyMode) {
    case ProxyMode::Manual:
        return FromQt(m_proxy.hostName());
    case ProxyMode::System: {
        const QList<QNetworkProxy> proxies =
            QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target));
        if (!proxies.isEmpty() && proxies.first().type() == QNetworkProxy::HttpProxy) {
            return FromQt(proxies.first().hostName());
        }
        break;
    }
    case ProxyMode::Direct:
        break;
    }
    return FromQt(target.host());
}

bool CCMNWebCheckUpdate::IsConnectionAvailable(std::string& errorText) {
    errorText.clear();
    // A first hop on this machine counts as reachable whatever the system reports, so a local
    // server or local proxy works while the network is down.
    if (IsLoopbackHost(ToQt(FirstHopHost()))) {
        return true;
    }
    // Without a backend (or before it knows) the download itself will tell.
    if (!QNetworkInformation::instance()) {
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (information && information->reachability() == QNetworkInformation::Reachability::Disconnected) {
        errorText = LoadString(StringId::IDS_NETWORK_DISCONNECTED);
        return false;
    }
    return true;
}

int CCMNWebCheckUpdate::DownloadFile(const std::string& localPath, const std::string& address,
                                     bool relativeToBase, bool intoCache, std::string& cacheFileName) {
    if (!m_bOptionsSet) {
        return kOptionsNotSet;
    }
    const std::string url = relativeToBase ? m_strBaseAddress + "/" + address : address;
    if (!intoCache) {
        return Download(localPath, url, -1) ? 0 : kDownloadFailed;
    }
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/SVO");
    // Named after the URL's last path segment, or "download" when the URL ends in a slash, so URLs
    // that end alike share one cache file.
    QString name = QUrl(ToQt(url)).fileName();
    if (name.isEmpty()) {
        name = QStringLiteral("download");
    }
    if (!QDir().mkpath(folder)) {
        m_nLastResult = -1;
        m_strLastError = "cannot create " + FromQt(folder);
        return kCacheDownloadFailed;
    }
    const std::string cached = FromQt(folder + QLatin1Char('/') + name);
    if (!Download(cached, url, -1)) {
        return kCacheDownloadFailed;
    }
    cacheFileName = cached;
    return 0;
}

int CCMNWebCheckUpdate::DownloadVersionFile(const std::string& localPath, bool intoCache,
                                            std::string& cacheFileName) {
    // Only a direct, non-cache version file download with options set gets the 1 MiB cap. Every
    // other case goes through DownloadFile, which refuses while options are unset.
    if (!intoCache && m_bOptionsSet) {
        return Download(localPath, m_strVersionFileAddress, kMaxVersionFileBytes) ? 0 : kDownloadFailed;
    }
    return DownloadFile(localPath, m_strVersionFileAddress, false, intoCache, cacheFileName);
}

bool CCMNWebCheckUpdate::Download(const std::string& localPath, const std::string& address,
                                  std::int64_t maxBytes) {
    m_nLastResult = -1;
    m_strLastError.clear();
    const QUrl url(ToQt(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_strLastError = "not a web address: " + address;
        return false;
    }
    // The flag is shared by all instances. The Release guard below clears it on every return once
    // it is set.
    if (g_downloading) {
        m_strLastError = "another download is running";
        return false;
    }
    g_downloading = true;
    struct Release {
        ~Release() { g_downloading = false; }
    } release;

    // Written beside the target and renamed into place when complete, so a
    // failed download never leaves a partial file or spoils an earlier one.
    QSaveFile file(ToQt(localPath));
    if (!file.open(QIODevice::WriteOnly)) {
        m_strLastError = FromQt(file.errorString());
        return false;
    }

    QNetworkRequest request(url);
    // Qt's transfer timeout aborts when no bytes move for the idle time (20000 ms by default). The
    // deadline timer below bounds the whole request (60000 ms by default).
    request.setTransferTimeout(static_cast<int>(m_idleTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = Manager().get(request);
    // Declared before the loop and the timer, the owner outlives them and deletes the reply when
    // Download returns.
    std::unique_ptr<QNetworkReply> owner(reply);

    std::string localError;
    const auto store = [&] {
        if (!localError.empty() || !reply->isOpen()) {
            return; // aborted: nothing more to keep
        }
        const QByteArray data = reply->readAll();
        // Counts the bytes already written plus the new chunk. With the 1048576-byte cap, 1048000
        // written plus a 1000-byte chunk gives 1049000, so the chunk is not written and the reply
        // is aborted.
        if (maxBytes >= 0 && file.size() + data.size() > maxBytes) {
            localError = "the file is larger than " + std::to_string(maxBytes) + " bytes";
        } else if (file.write(data) != data.size()) {
            localError = FromQt(file.errorString());
        }
        if (!localError.empty()) {
            reply->abort();
        }
    };

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, store);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The abort makes the reply emit finished, which ends the loop. timedOut lets the result name
    // a timeout rather than the cancellation the abort leaves behind.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(m_totalTimeout);
    {
        BusyCursor busy;
        // A reply that finished inside get() emitted finished before it was connected, so exec
        // would return only at the deadline.
        if (!reply->isFinished()) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    deadline.stop();
    // Collects bytes that arrived after the last readyRead the loop handled. It returns at once if
    // a limit error or an abort already stopped the reply.
    store();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // This order keeps a size or write error from being reported as the cancellation its own abort
    // causes, and names a timeout before the reply's error.
    if (!localError.empty()) {
        m_strLastError = localError;
    } else if (timedOut) {
        m_nLastResult = QNetworkReply::TimeoutError;
        m_strLastError = "no answer within " + std::to_string(m_totalTimeout.count()) + " ms";
    } else if (reply->error() != QNetworkReply::NoError) {
        m_nLastResult = reply->error();
        m_strLastError = FromQt(reply->errorString());
    } else if (status < 200 || status > 299) {
        m_nLastResult = QNetworkReply::UnknownContentError;
        m_strLastError = "HTTP status " + std::to_string(status);
    } else if (!file.commit()) {
        m_strLastError = FromQt(file.errorString());
    } else {
        m_nLastResult = 0;
        return true;
    }
    // Every failure after the request started ends here; for local-file failures m_nLastResult is
    // still the -1 set at the start.
    file.cancelWriting();
    return false;
}

void OpenInBrowser(const std::string& address) {
    QDesktopServices::openUrl(QUrl(ToQt(address)));
}

// Each check gets a fresh web client, so neither the proxy mode nor the access manager carries
// over between checks.
UpdateCheckResult CheckForUpdate(COptions& options, IPrompter& prompter) {
    CCMNWebCheckUpdate web;
    return CUpdateCheck(options, web, prompter, &OpenInBrowser).CheckForUpdate();
}

bool RunScheduledUpdateCheck(COptions& options, IPrompter& prompter) {
    CCMNWebCheckUpdate web;
    return CUpdateCheck(options, web, prompter, &OpenInBrowser).RunScheduledCheck();
}

} // namespace svo
