#pragma once

// The test patterns of every connected projector in one table, keyed by
// pattern ID, for the scene's test-pattern picker and the projector list; the
// thumbnail of each pattern is fetched from the projector that first named
// it into the thumbnail folder (never from a demonstration projector). One
// instance per process, on the GUI thread.

#include "app/testpatterns/ITestPatternModel.h"
#include "app/transfer/DownloadManager.h"

#include <QHash>
#include <QSet>
#include <QStandardItemModel>

class QJSEngine;
class QQmlEngine;

class TestPatternModel : public QStandardItemModel, public ITestPatternModel {
    Q_OBJECT

public:
    static constexpr int ROLE_ID = Qt::UserRole;
    static constexpr int ROLE_DESCRIPTION = Qt::DisplayRole;
    static constexpr int ROLE_FILE_PATH = Qt::DecorationRole;
    static constexpr int MAX_SIMULTANEOUS_DOWNLOADS = 30;
    // The most patterns the table holds over a whole run; patterns of new IDs
    // beyond that are left out.
    static constexpr int MAX_ROWS = 1024;

    static TestPatternModel* getInstance();
    static QObject* singletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);

    TestPatternDetails getDetails(int patternID) override;
    bool hasPattern(int patternID) override { return rowsById.contains(patternID); }

    // The thumbnail downloads, for tests that shorten their time-out.
    DownloadManager& thumbnailDownloads() { return downloadManager; }

public slots:
    // Adds the patterns of list that the table does not hold yet and fetches
    // their thumbnails from IPAddress.
    void updateTestPatternList(QString IPAddress, std::vector<PropertiesItem> list) override;

signals:
    void newImagesAvailable();

private:
    TestPatternModel();
    void forgetRows(const QModelIndex& parent, int first, int last);
    void fetchThumbnail(const QString& ipAddress, const QUrl& thumbnail, const QString& fileName);

    DownloadManager downloadManager;
    // The row of each pattern ID, so that a list costs time in its own length.
    QHash<int, QStandardItem*> rowsById;
    // Thumbnails queued and not yet finished: each is fetched once, however
    // many patterns name it.
    QSet<QString> thumbnailsQueued;
    // The table was full when a list brought a new pattern: warned once,
    // until rows are taken out.
    bool fullWarned = false;
};
