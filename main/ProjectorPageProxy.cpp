// The projector page proxy: its thread, its listener, the page shown, the
// credential of the run, and the web engine's switches that send everything
// through it.

#include "main/ProjectorPageProxy.h"

#include "app/tasks/TaskSleep.h"
#include "main/ProxiedConnection.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/ChildEnvironment.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

ProjectorPageProxy* s_instance = nullptr;

// Where the web engine reads its switches from.
const char* const ENGINE_SWITCHES = "QTWEBENGINE_CHROMIUM_FLAGS";

// Connections open at one time; the engine itself opens far fewer.
constexpr int MOST_CONNECTIONS = 256;

// A page chooses its URLs: the log shows only their start.
constexpr int MOST_LOGGED_TARGET = 500;

// Random bytes in the credential's password.
constexpr int PASSWORD_BYTES = 24;

// Compares in a time that does not tell how much of a guess was right.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

// Listens on the proxy's thread and keeps its connections as children.
class ProjectorPageProxyListener : public QObject {
public:
    explicit ProjectorPageProxyListener(ProjectorPageProxy& proxy) : m_proxy(proxy) {}

    // On the proxy's thread: the port, 0 when it cannot listen.
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0)) {
            QLOG_ERROR() << "The web page proxy cannot listen:" << m_server->errorString();
            return 0;
        }
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                if (connections().size() >= MOST_CONNECTIONS) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                new ProxiedConnection(m_proxy, socket, this);
            }
        });
        return m_server->serverPort();
    }

    void dropUnlessShown()
    {
        for (ProxiedConnection* connection : connections())
            connection->dropUnlessShown();
    }

private:
    QList<ProxiedConnection*> connections() const
    {
        return findChildren<ProxiedConnection*>(QString(), Qt::FindDirectChildrenOnly);
    }

    ProjectorPageProxy& m_proxy;
    QTcpServer* m_server = nullptr;
};

ProjectorPageProxy::ProjectorPageProxy() : m_idleTimeoutMs(ProxiedConnection::IDLE_TIMEOUT_MS)
{
    QByteArray secret(PASSWORD_BYTES, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(secret.data()),
                                         reinterpret_cast<quint32*>(secret.data() + secret.size()));
    m_userName = QStringLiteral("page");
    m_password = QString::fromLatin1(
        secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_authorization = "Basic " + (m_userName + QLatin1Char(':') + m_password).toLatin1().toBase64();
    m_thread.setObjectName(QStringLiteral("Web page proxy"));
    m_listener = new ProjectorPageProxyListener(*this);
    m_listener->moveToThread(&m_thread);
    // The listener, its connections and their sockets go on their thread.
    connect(&m_thread, &QThread::finished, m_listener, &QObject::deleteLater);
    m_thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_listener, [&port, listener = m_listener] { port = listener->listen(); }, Qt::BlockingQueuedConnection);
    m_port = port;
    if (m_port != 0)
        pointEngineHere();
    // Once the application closes, nothing more goes out.
    connect(&TaskSleep::ClosingNotifier::instance(), &TaskSleep::ClosingNotifier::closing, this,
            &ProjectorPageProxy::pageChanged);
    s_instance = this;
}

ProjectorPageProxy::~ProjectorPageProxy()
{
    s_instance = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_page = 0;
        m_address.clear();
    }
    m_thread.quit();
    m_thread.wait();
    // Nothing is to point at a proxy that is gone.
    PlatformSystem::endOwnUse(ENGINE_SWITCHES);
}

ProjectorPageProxy* ProjectorPageProxy::instance()
{
    return s_instance;
}

void ProjectorPageProxy::pointEngineHere()
{
    QStringList switches = QString::fromLocal8Bit(qgetenv(ENGINE_SWITCHES)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Any other way out that was asked for goes.
    switches.erase(std::remove_if(switches.begin(), switches.end(),
                                  [](const QString& s) {
                                      QString name = s;
                                      while (name.startsWith(QLatin1Char('-')))
                                          name.remove(0, 1);
                                      return name.startsWith(QLatin1String("proxy-"))
                                          || name.startsWith(QLatin1String("no-proxy-server"))
                                          || name.startsWith(QLatin1String("winhttp-proxy-resolver"))
                                          || name.startsWith(QLatin1String("force-webrtc-ip-handling-policy"));
                                  }),
                   switches.end());
    // Loopback addresses too go through the proxy ("<-loopback>" takes
    // them off the engine's list of hosts it reaches directly), and WebRTC
    // sends no UDP the proxy does not see.
    switches << QStringLiteral("--proxy-server=http://127.0.0.1:%1").arg(m_port)
             << QStringLiteral("--proxy-bypass-list=<-loopback>")
             << QStringLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
    PlatformSystem::setForThisProgramOnly(ENGINE_SWITCHES, switches.join(QLatin1Char(' ')).toLocal8Bit());
}

void ProjectorPageProxy::engineStarted()
{
    PlatformSystem::endOwnUse(ENGINE_SWITCHES);
}

bool ProjectorPageProxy::isAuthorized(const QByteArray& proxyAuthorization) const
{
    return sameBytes(proxyAuthorization.trimmed(), m_authorization);
}

quint64 ProjectorPageProxy::openPage(const QString& address)
{
    quint64 page = 0;
    {
        QMutexLocker lock(&m_mutex);
        page = m_page = ++m_lastPage;
        m_address = address;
    }
    pageChanged();
    return page;
}

void ProjectorPageProxy::closePage(quint64 page)
{
    {
        QMutexLocker lock(&m_mutex);
        if (page != m_page)
            return;
        m_page = 0;
        m_address.clear();
    }
    pageChanged();
}

quint64 ProjectorPageProxy::shownPage(QString* address) const
{
    if (TaskSleep::applicationClosing())
        return 0;
    QMutexLocker lock(&m_mutex);
    if (address)
        *address = m_address;
    return m_page;
}

void ProjectorPageProxy::pageChanged()
{
    QMetaObject::invokeMethod(m_listener, [listener = m_listener] { listener->dropUnlessShown(); });
}

void ProjectorPageProxy::reportRefusal(quint64 page, const QString& address, const QString& action,
                                       const QString& target)
{
    QString shown = target;
    if (shown.length() > MOST_LOGGED_TARGET)
        shown = shown.left(MOST_LOGGED_TARGET) + QStringLiteral("…");
    if (page == 0)
        QLOG_WARN() << "A web page no longer shown" << action.toUtf8().constData() << shown;
    else
        QLOG_WARN() << "Web page of" << address << action.toUtf8().constData() << shown;
    emit refused(page);
}
