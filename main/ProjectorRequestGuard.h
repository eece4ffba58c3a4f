#pragma once

// Keeps a projector's web page inside the program to its projector, and
// says how many of its requests went nowhere. Every request the page's web
// engine makes goes through the ProjectorPageProxy, which forwards only to
// the projector on show and refuses the rest before it leaves the program;
// the guard tells the proxy which projector's page is shown while a view
// shows it, and counts the proxy's refusals of that page, and only those,
// for the page's toolbar. It is the QML type "ProjectorRequestGuard" of
// module "com.tavrenna.ProjectorRequestGuard"; the scene (WebPage.qml) gives
// it the view before the view loads its first page and takes it back when
// the view goes, and hands it the proxy's challenges to the view's engine,
// which the guard answers with the proxy's credential: the page's requests,
// and no one else's, go through.
//
// A request goes out when ProjectorPageCheck finds it on the projector's
// host (the rule the view's own navigation follows, whatever the scheme).

#include <QObject>
#include <QPointer>
#include <QString>

class ProjectorRequestGuard : public QObject {
    Q_OBJECT
    // The projector whose page is shown: its address as the list holds it.
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    // The view that shows the page; null while none does.
    Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY viewChanged)
    // True while the view's requests go to the projector and nowhere else;
    // false without a view, or when the program has no proxy to send them
    // through (the view must then load nothing).
    Q_PROPERTY(bool guarding READ guarding NOTIFY viewChanged)
    // Requests to other hosts refused since the view was given.
    Q_PROPERTY(int blockedCount READ blockedCount NOTIFY blockedCountChanged)

public:
    explicit ProjectorRequestGuard(QObject* parent = nullptr);
    ~ProjectorRequestGuard() override;

    // Makes the type known to the scene; before the scene is loaded.
    static void registerType();

    // Answers request (the view's AuthenticationDialogRequest) if it is the
    // proxy's challenge: with the credential while the guard has the view,
    // with a refusal otherwise; either way no dialog shows. False for any
    // other request (a projector's own login), which is left as it is.
    Q_INVOKABLE bool answerProxyChallenge(QObject* request);

    QString address() const { return m_address; }
    void setAddress(const QString& address);
    QObject* view() const { return m_view; }
    void setView(QObject* view);
    bool guarding() const { return m_page != 0; }
    int blockedCount() const { return m_blockedCount; }

signals:
    void addressChanged();
    void viewChanged();
    void blockedCountChanged();

private:
    // Tells the proxy which page is shown now (none without a view).
    void showPage();
    void refused(quint64 page);

    QString m_address;
    QPointer<QObject> m_view;
    quint64 m_page = 0;
    int m_blockedCount = 0;
};
