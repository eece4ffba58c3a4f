#include "app/testpatterns/TestPatternModel.h"

#include "app/addresses/DemonstrationAddress.h"
#include "app/storage/AppGlobals.h"
#include "app/transfer/RemoteFileName.h"
#include "platform/qslog/QsLog.h"

#include <QFileInfo>
#include <QMetaType>
#include <QQmlEngine>

TestPatternModel* TestPatternModel::getInstance()
{
    static TestPatternModel* const instance = new TestPatternModel; // lives as long as the process
    return instance;
}

QObject* TestPatternModel::singletonProvider(QQmlEngine*, QJSEngine*)
{
    TestPatternModel* model = getInstance();
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

TestPatternModel::TestPatternModel()
{
    // The wrappers' lists arrive through queued connections.
    qRegisterMetaType<std::vector<PropertiesItem>>("std::vector<PropertiesItem>");
    setItemRoleNames({{ROLE_ID, "role_ID"}, {ROLE_DESCRIPTION, "role_Description"}, {ROLE_FILE_PATH, "role_FilePath"}});
    connect(&downloadManager, &DownloadManager::allDownloadsFinished, this, [this] {
        thumbnailsQueued.clear();
        // Views and proxies expect the pair: a layout change is announced before it is made.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    });
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TestPatternModel::forgetRows);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        rowsById.clear();
        fullWarned = false;
    });
    downloadManager.setMaxSimultaneousDownloads(MAX_SIMULTANEOUS_DOWNLOADS);
}

void TestPatternModel::updateTestPatternList(QString IPAddress, std::vector<PropertiesItem> list)
{
    const QString folder = package.getTestPatternThumbnailsDir().path();
    QList<QStandardItem*> added;
    int position = 0;
    for (const PropertiesItem& pattern : list) {
        ++position;
        if (rowsById.contains(pattern.idx))
            continue;
        // Projectors that keep naming new patterns must not grow the table
        // (and the thumbnail folder) for ever.
        if (rowCount() + added.size() >= MAX_ROWS) {
            if (!fullWarned) {
                QLOG_WARN() << "The test-pattern table holds" << MAX_ROWS
                            << "patterns; new patterns are left out, the first from" << IPAddress;
                fullWarned = true;
            }
            break;
        }
        const QUrl thumbnail(QString::fromStdString(pattern.icon) + QStringLiteral(".png"));
        // The icon name is the projector's: only its bare last part names a local file.
        const QString fileName = RemoteFileName::bare(thumbnail.fileName(QUrl::FullyDecoded));
        auto* row = new QStandardItem;
        row->setData(pattern.idx, ROLE_ID);
        row->setData(QUrl::fromLocalFile(folder + QLatin1Char('/') + fileName).toString(), ROLE_FILE_PATH);
        row->setData(QStringLiteral("%1. %2").arg(position).arg(QString::fromStdString(pattern.text)), ROLE_DESCRIPTION);
        rowsById.insert(pattern.idx, row);
        added.append(row);
        fetchThumbnail(IPAddress, thumbnail, fileName);
    }
    // One insertion for the whole list, so views and proxies update once.
    if (!added.isEmpty())
        invisibleRootItem()->appendRows(added);
}

void TestPatternModel::forgetRows(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    fullWarned = false; // room again
    for (int row = first; row <= last; ++row) {
        if (QStandardItem* it = item(row))
            rowsById.remove(it->data(ROLE_ID).toInt());
    }
}

void TestPatternModel::fetchThumbnail(const QString& ipAddress, const QUrl& thumbnail, const QString& fileName)
{
    // A demonstration projector has no web server: its patterns show the
    // pictures the thumbnail folder already holds, or none.
    if (fileName.isEmpty() || DemonstrationAddress::matches(ipAddress))
        return;
    const QString local = package.getTestPatternThumbnailsDir().path() + QLatin1Char('/') + fileName;
    if (thumbnailsQueued.contains(fileName) || QFileInfo::exists(local))
        return;
    thumbnailsQueued.insert(fileName);
    const QUrl source(QStringLiteral("http://") + ipAddress + QStringLiteral("/images/") + thumbnail.path());
    // The file is named here rather than left to the source, so that it is
    // the one the row points at.
    downloadManager.addDownload(source, QUrl::fromLocalFile(local), QString());
}

ITestPatternModel::TestPatternDetails TestPatternModel::getDetails(int patternID)
{
    // IDs are unique in the table, so at most one row is found.
    const QStandardItem* row = rowsById.value(patternID);
    if (row)
        return {row->data(ROLE_DESCRIPTION).toString(), QUrl(row->data(ROLE_FILE_PATH).toString())};
    QLOG_ERROR() << "Test pattern not found for ID " << patternID;
    return {};
}
