#pragma once

// Keeps a projector's web page inside the program to its projector: every
// request the page makes (the page itself, frames, images, scripts, styles,
// fonts, media, XHR and fetch, workers) to any host other than the
// projector's is refused before it leaves the program, and counted for the
// page's toolbar. It is the QML type "ProjectorRequestGuard" of module
// "com.tavrenna.ProjectorRequestGuard"; the scene (WebPage.qml) puts it on
// the web view's profile before the view loads its first page and takes it
// off when the view goes.
//
// A request stays when ProjectorPageCheck finds it on the projector's host
// (the rule the view's own navigation follows, whatever the scheme here).

#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

class ProjectorRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
    // The projector whose page is shown: its address as the list holds it.
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    // The profile of the view that shows the page; null takes the guard off.
    Q_PROPERTY(QQuickWebEngineProfile* profile READ profile WRITE setProfile NOTIFY profileChanged)
    // Requests to other hosts refused since the guard was put on a profile.
    Q_PROPERTY(int blockedCount READ blockedCount NOTIFY blockedCountChanged)

public:
    explicit ProjectorRequestGuard(QObject* parent = nullptr);
    ~ProjectorRequestGuard() override;

    // Makes the type known to the scene; before the scene is loaded.
    static void registerType();

    QString address() const { return m_address; }
    void setAddress(const QString& address);
    QQuickWebEngineProfile* profile() const { return m_profile; }
    void setProfile(QQuickWebEngineProfile* profile);
    int blockedCount() const { return m_blockedCount; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

signals:
    void addressChanged();
    void profileChanged();
    void blockedCountChanged();

private:
    QString m_address;
    QPointer<QQuickWebEngineProfile> m_profile;
    int m_blockedCount = 0;
};
