// The guard on a projector web page's requests: the proxy learns which
// projector's page is shown, and what it refused of that page is counted.

#include "main/ProjectorRequestGuard.h"

#include "main/ProjectorPageProxy.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QtQml>

ProjectorRequestGuard::ProjectorRequestGuard(QObject* parent) : QObject(parent)
{
    if (ProjectorPageProxy* proxy = ProjectorPageProxy::instance())
        connect(proxy, &ProjectorPageProxy::refused, this, &ProjectorRequestGuard::refused, Qt::QueuedConnection);
}

ProjectorRequestGuard::~ProjectorRequestGuard()
{
    ProjectorPageProxy* proxy = ProjectorPageProxy::instance();
    if (proxy && m_page != 0)
        proxy->closePage(m_page);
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
    if (m_view)
        showPage();
    emit addressChanged();
}

bool ProjectorRequestGuard::answerProxyChallenge(QObject* request)
{
    if (!request)
        return false;
    const QMetaObject* type = request->metaObject();
    const int types = type->indexOfEnumerator("AuthenticationType");
    const int proxyType = types < 0 ? -1 : type->enumerator(types).keyToValue("AuthenticationTypeProxy");
    if (proxyType < 0 || request->property("type").toInt() != proxyType)
        return false;
    request->setProperty("accepted", true);
    ProjectorPageProxy* proxy = ProjectorPageProxy::instance();
    // The engine has no proxy but this program's.
    const bool ours = QHostAddress(request->property("proxyHost").toString()) == QHostAddress::LocalHost;
    if (proxy && m_page != 0 && ours)
        QMetaObject::invokeMethod(request, "dialogAccept", Q_ARG(QString, proxy->userName()),
                                  Q_ARG(QString, proxy->password()));
    else
        QMetaObject::invokeMethod(request, "dialogReject");
    return true;
}

void ProjectorRequestGuard::setView(QObject* view)
{
    if (view == m_view)
        return;
    m_view = view;
    // A view made the web engine start, and it has read its switches.
    ProjectorPageProxy* proxy = ProjectorPageProxy::instance();
    if (proxy && view)
        proxy->engineStarted();
    showPage();
    emit viewChanged();
}

void ProjectorRequestGuard::showPage()
{
    ProjectorPageProxy* proxy = ProjectorPageProxy::instance();
    if (proxy && m_page != 0)
        proxy->closePage(m_page);
    m_page = 0;
    if (proxy && proxy->isListening() && m_view)
        m_page = proxy->openPage(m_address);
    // A new page, and nothing of it refused yet.
    if (m_blockedCount != 0) {
        m_blockedCount = 0;
        emit blockedCountChanged();
    }
}

void ProjectorRequestGuard::refused(quint64 page)
{
    // What the proxy refused of a page no longer shown is not this page's.
    if (page == 0 || page != m_page)
        return;
    ++m_blockedCount;
    emit blockedCountChanged();
}
