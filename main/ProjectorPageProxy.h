#pragma once

// The web engine's only way out: a small HTTP proxy on the loopback address,
// on a thread of its own, through which the engine sends every request of a
// projector's web page (each hop of a redirect, WebSocket handshakes, HTTPS
// tunnels and connections made ahead included). It forwards only to the
// projector whose page is shown (plain HTTP, CONNECT tunnels, upgrades) and
// refuses everything else before a byte leaves for it: each refusal is
// logged and reported to the page it came from.
//
// It serves this program's page alone. Every request must carry the
// credential made at random for the run (a Proxy-Authorization of the
// Basic scheme), which only the page's own engine is given: it answers the
// proxy's challenge (407) with it for the page's profile. A request without
// it, whoever sent it, is answered 407 and goes nowhere; it is neither
// counted nor logged as the page's. A connection where nothing moves for
// the idle bound ends, whatever it was doing.
//
// One lives for the program's run, made after the application object and
// before the web engine is first used (the engine reads where its proxy is
// once, as it starts, from a variable of the environment that no program
// started from this one sees); its destructor closes every connection and
// ends the thread. While no page is shown, or once the application is
// closing, it forwards nothing, and what it had under way is dropped.

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

class ProjectorPageProxyListener;

class ProjectorPageProxy : public QObject {
    Q_OBJECT

public:
    ProjectorPageProxy();
    ~ProjectorPageProxy() override;
    ProjectorPageProxy(const ProjectorPageProxy&) = delete;
    ProjectorPageProxy& operator=(const ProjectorPageProxy&) = delete;

    // The one the program made; null before and after it.
    static ProjectorPageProxy* instance();

    // True when it listens and the engine was told to use it.
    bool isListening() const { return m_port != 0; }
    // Its port on 127.0.0.1; 0 when it does not listen.
    quint16 port() const { return m_port; }

    // The credential, made for this run, that the page's engine answers
    // the proxy's challenge with.
    QString userName() const { return m_userName; }
    QString password() const { return m_password; }

    // ---- GUI thread ----
    // A web engine view exists: the engine has read its switches, and
    // from now on no trace of them is left in the environment.
    void engineStarted();
    // The page of the projector at address is shown from now on (in place
    // of any other); what it is called in refused() and pageClosed().
    quint64 openPage(const QString& address);
    // That page is no longer shown: nothing more is forwarded for it.
    void closePage(quint64 page);

    // ---- any thread ----
    // The page a request is forwarded for: its number and projector address;
    // 0 while no page is shown or the application is closing.
    quint64 shownPage(QString* address = nullptr) const;
    // Logs and reports that a request of page to target (a URL, or a host
    // and port) was refused: "Web page of <address> <action> <target>".
    void reportRefusal(quint64 page, const QString& address, const QString& action, const QString& target);
    // True when a request's Proxy-Authorization value holds the credential.
    bool isAuthorized(const QByteArray& proxyAuthorization) const;
    // How long a connection may go without a byte either way before it ends
    // (ms); ProxiedConnection::IDLE_TIMEOUT_MS unless a test sets another.
    // Applies to connections made after.
    int idleTimeout() const { return m_idleTimeoutMs; }
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }

signals:
    // Emitted on the proxy's thread, once per request refused.
    void refused(quint64 page);

private:
    void pageChanged();
    // The engine's switches, with what was given in the environment; for
    // this program alone.
    void pointEngineHere();

    QThread m_thread;
    ProjectorPageProxyListener* m_listener = nullptr;
    quint16 m_port = 0;
    QString m_userName;
    QString m_password;
    // "Basic " and the credential, as the engine sends it.
    QByteArray m_authorization;
    std::atomic<int> m_idleTimeoutMs;
    mutable QMutex m_mutex;
    quint64 m_page = 0;
    quint64 m_lastPage = 0;
    QString m_address;
};
