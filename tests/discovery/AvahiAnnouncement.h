#pragma once

// Announcing devices on the system's DNS-SD daemon for the discovery tests.
// The test script's hook (scripts/test.d/pre-avahi.sh) starts avahi-daemon on
// the loopback interface only; without it the tests that need it skip.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <dns_sd.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace DiscoveryTestSupport {

inline const char* const SERVICE_TYPE = "_tavrennajsonrpc._tcp";

inline void DNSSD_API ignoreBrowseReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType, const char*,
                                        const char*, const char*, void*)
{
}

// Empty when a DNS-SD daemon answers and avahi-publish is there; otherwise
// why the tests skip.
inline QString dnssdUnavailableReason()
{
    if (QStandardPaths::findExecutable("avahi-publish").isEmpty())
        return "avahi-publish is not installed";
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType error = DNSServiceBrowse(&ref, 0, 0, SERVICE_TYPE, nullptr, ignoreBrowseReply, nullptr);
    if (error != kDNSServiceErr_NoError)
        return QString("no DNS-SD daemon answers (browse error %1); scripts/test.sh starts one on lo "
                       "through scripts/test.d/pre-avahi.sh")
            .arg(error);
    DNSServiceRefDeallocate(ref);
    return QString();
}

#define SKIP_WITHOUT_DNSSD()                                                                   \
    do {                                                                                       \
        const QString reason = DiscoveryTestSupport::dnssdUnavailableReason();                 \
        if (!reason.isEmpty()) {                                                               \
            std::fprintf(stderr, "DNS-SD TEST SKIPPED: %s\n", qPrintable(reason));             \
            GTEST_SKIP() << "DNS-SD test skipped: " << reason.toStdString();                   \
        }                                                                                      \
    } while (0)

// Announces a device the way a projector does: its own host name on
// address (127.0.0.1 unless given) and a service instance with TXT entries.
// Both announcements end when the object goes.
class Announcement {
public:
    Announcement(const QString& host, const QString& instance, quint16 port, const QStringList& txt,
                 const QString& address = QStringLiteral("127.0.0.1"))
    {
        m_address.start("avahi-publish", {"-a", "-R", host + ".local", address});
        const QStringList service{"-s", "-H", host + ".local", instance, SERVICE_TYPE, QString::number(port)};
        m_service.start("avahi-publish", service + txt);
        m_established = waitEstablished(m_address) && waitEstablished(m_service);
    }

    ~Announcement()
    {
        withdraw();
        stop(m_address);
    }

    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

    bool established() const { return m_established; }

    // Withdraws the service instance (the daemon announces its removal).
    void withdraw() { stop(m_service); }

private:
    static bool waitEstablished(QProcess& process)
    {
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (process.state() == QProcess::NotRunning && !process.waitForStarted(0))
                return false;
            process.waitForReadyRead(200);
            output += process.readAllStandardOutput() + process.readAllStandardError();
            if (output.contains("Established under name"))
                return true;
        }
        return false;
    }

    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess m_address;
    QProcess m_service;
    bool m_established = false;
};

// A host name no other test or run uses.
inline QString uniqueHost(const char* stem)
{
    return QString("%1-%2").arg(stem).arg(QCoreApplication::applicationPid());
}

// Runs the event loop until `done` holds or `timeoutMs` passes.
template <typename Done>
bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace DiscoveryTestSupport
