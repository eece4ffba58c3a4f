// Which URLs a projector's web page may open: the projector's own, over
// http or https; and what it may fetch: anything on the projector's host.

#include "app/ui/ProjectorPageCheck.h"

ProjectorPageCheck::ProjectorPageCheck(QObject* parent) : QObject(parent) {}

bool ProjectorPageCheck::isProjectorPage(const QUrl& url, const QString& projectorAddress) const
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return isOnProjector(url, projectorAddress);
}

bool ProjectorPageCheck::isOnProjector(const QUrl& url, const QString& projectorAddress)
{
    if (!url.isValid())
        return false;
    // "http://user@host/" and "http://@host/" both carry an "@": the part
    // before it is never what decides where the page goes.
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        return false;
    // The projector's address goes through the same parser, so both sides
    // are in the same (lower case, normalised) form.
    const QUrl projector(QStringLiteral("http://") + projectorAddress.trimmed(), QUrl::StrictMode);
    const QString expected = projector.host();
    if (!projector.isValid() || expected.isEmpty() || !projector.userInfo().isEmpty()
        || projector.path().length() > 0 || projector.port() != -1)
        return false;
    return url.host() == expected;
}
