#include "app/testpatterns/TestPatternModel.h"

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
    connect(&downloadManager, &DownloadManager::allDownloadsFinished, this, [this] { emit layoutChanged(); });
    downloadManager.setMaxSimultaneousDownloads(MAX_SIMULTANEOUS_DOWNLOADS);
}

void TestPatternModel::updateTestPatternList(QString IPAddress, std::vector<PropertiesItem> list)
{
    const QString folder = package.getTestPatternThumbnailsDir().path();
    int position = 0;
    for (const PropertiesItem& pattern : list) {
        ++position;
        if (!rowsWithId(pattern.idx).isEmpty())
            continue;
        const QUrl thumbnail(QString::fromStdString(pattern.icon) + QStringLiteral(".png"));
        // The icon name is the projector's: only its bare last part names a local file.
        const QString fileName = RemoteFileName::bare(thumbnail.fileName(QUrl::FullyDecoded));
        auto* row = new QStandardItem;
        row->setData(pattern.idx, ROLE_ID);
        row->setData(QUrl::fromLocalFile(folder + QLatin1Char('/') + fileName).toString(), ROLE_FILE_PATH);
        row->setData(QStringLiteral("%1. %2").arg(position).arg(QString::fromStdString(pattern.text)), ROLE_DESCRIPTION);
        appendRow(row);
        fetchThumbnail(IPAddress, thumbnail, fileName);
    }
}

void TestPatternModel::fetchThumbnail(const QString& ipAddress, const QUrl& thumbnail, const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    const QString local = package.getTestPatternThumbnailsDir().path() + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(local))
        return;
    const QUrl source(QStringLiteral("http://") + ipAddress + QStringLiteral("/images/") + thumbnail.path());
    // The file is named here rather than left to the source, so that it is
    // the one the row points at.
    downloadManager.addDownload(source, QUrl::fromLocalFile(local), QString());
}

ITestPatternModel::TestPatternDetails TestPatternModel::getDetails(int patternID)
{
    const QList<QStandardItem*> rows = rowsWithId(patternID);
    if (rows.size() == 1)
        return {rows.first()->data(ROLE_DESCRIPTION).toString(), QUrl(rows.first()->data(ROLE_FILE_PATH).toString())};
    if (rows.isEmpty())
        QLOG_ERROR() << "Test pattern not found for ID " << patternID;
    else
        QLOG_ERROR() << "Multiple test patterns found for ID " << patternID;
    return {};
}

QList<QStandardItem*> TestPatternModel::rowsWithId(int patternID) const
{
    QList<QStandardItem*> found;
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem* it = item(row);
        if (it && it->data(ROLE_ID).toInt() == patternID)
            found.append(it);
    }
    return found;
}
