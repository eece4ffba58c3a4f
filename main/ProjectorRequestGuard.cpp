// The guard on a projector web page's requests: what does not go to the
// projector is refused and counted.

#include "main/ProjectorRequestGuard.h"

#include "app/ui/ProjectorPageCheck.h"
#include "platform/qslog/QsLog.h"

#include <QWebEngineUrlRequestInfo>
#include <QtQml>

namespace {
// A page chooses its URLs: the log shows only their start.
constexpr int MOST_LOGGED_URL = 500;
} // namespace

ProjectorRequestGuard::ProjectorRequestGuard(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

ProjectorRequestGuard::~ProjectorRequestGuard()
{
    if (m_profile)
        m_profile->setUrlRequestInterceptor(nullptr);
}

void ProjectorRequestGuard::registerType()
{
    qmlRegisterType<ProjectorRequestGuard>("com.tavrenna.ProjectorRequestGuard", 1, 0, "ProjectorRequestGuard");
}

void ProjectorRequestGuard::setAddress(const QString& address)
{
    if (address == m_address)
        return;
    m_address = address;
    emit addressChanged();
}

void ProjectorRequestGuard::setProfile(QQuickWebEngineProfile* profile)
{
    if (profile == m_profile)
        return;
    if (m_profile)
        m_profile->setUrlRequestInterceptor(nullptr);
    m_profile = profile;
    if (m_profile)
        m_profile->setUrlRequestInterceptor(this);
    // A new view: a new page, and nothing of it refused yet.
    if (m_blockedCount != 0) {
        m_blockedCount = 0;
        emit blockedCountChanged();
    }
    emit profileChanged();
}

// Called on the GUI thread: an interceptor set with setUrlRequestInterceptor
// runs there.
void ProjectorRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (ProjectorPageCheck::isOnProjector(url, m_address))
        return;
    info.block(true);
    ++m_blockedCount;
    QString shown = url.toString();
    if (shown.length() > MOST_LOGGED_URL)
        shown = shown.left(MOST_LOGGED_URL) + QStringLiteral("…");
    QLOG_WARN() << "Web page of" << m_address << "did not fetch" << shown;
    emit blockedCountChanged();
}
