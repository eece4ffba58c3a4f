#pragma once

// Decides which addresses a projector's web page may open inside the
// program: only the projector's own pages, over http or https. The scene
// (WebPage.qml) asks it about every navigation and every new-window request
// before the web view follows one; it is the QML type "ProjectorPageCheck"
// of module "com.tavrenna.ProjectorPageCheck".
//
// The URL is judged as parsed, not as text: its host must be the
// projector's address, and a URL with user information
// ("http://<projector>@other.host/") is refused whatever its host.

#include <QObject>
#include <QString>
#include <QUrl>

class ProjectorPageCheck : public QObject {
    Q_OBJECT

public:
    explicit ProjectorPageCheck(QObject* parent = nullptr);

    // True when url is one of the pages of the projector at projectorAddress.
    Q_INVOKABLE bool isProjectorPage(const QUrl& url, const QString& projectorAddress) const;

    // True when url, of any scheme, leads to the projector at
    // projectorAddress: its host is the projector's and it carries no user
    // information. What a projector's page may fetch.
    static bool isOnProjector(const QUrl& url, const QString& projectorAddress);
};
