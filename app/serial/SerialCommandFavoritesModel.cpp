/*
 * Keeps the favourite serial commands as rows of a standard item model and mirrors them to a
 * single comma-joined file. The constructor loads the file into sorted rows. Each accepted addItem
 * appends a row and rewrites the whole file through saveFavorites, so file and rows stay in step.
 * fitsTheFile guards the format, so that what is saved splits back into the same commands.
 */
#include "app/serial/SerialCommandFavoritesModel.h"

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "platform/qslog/QsLog.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr char SEPARATOR = ',';

// The file is one comma-separated line, read back line by line.
bool fitsTheFile(const QString& command)
{
    return !command.contains(QLatin1Char(SEPARATOR)) && !command.contains(QLatin1Char('\n'))
        && !command.contains(QLatin1Char('\r')) && !command.contains(QChar(0));
}

} // namespace

SerialCommandFavoritesModel::SerialCommandFavoritesModel(QObject* parent) : QStandardItemModel(parent)
{
    setItemRoleNames({{Qt::DisplayRole, "label"}});
    setSortRole(Qt::DisplayRole);
    loadFavorites();
}

SerialCommandFavoritesModel::~SerialCommandFavoritesModel() = default;

void SerialCommandFavoritesModel::addItem(QString name)
{
    // Qt::MatchFixedString compares without regard to case, so "pwr?" is refused once "PWR?" is
    // kept.
    if (name.isEmpty() || !findItems(name, Qt::MatchFixedString, 0).isEmpty())
        return;
    if (!fitsTheFile(name)) {
        QLOG_WARN() << "Serial command favourite not added (a comma, line break or NUL cannot be stored):" << name;
        emit itemRefused(QStringLiteral("Not added to the favourites: \"%1\" holds a comma, a line break or a NUL, "
                                        "which the favourites file cannot keep")
                             .arg(name));
        return;
    }
    // The new row goes last. Rows are sorted only on load, so the file keeps the order of
    // additions until the next start.
    appendRow(new QStandardItem(name));
    saveFavorites();
}

QString SerialCommandFavoritesModel::filePath() const
{
    return QDir(package.getBelvaneDir()).absoluteFilePath(SERIAL_COMMANDS_FILE_NAME);
}

void SerialCommandFavoritesModel::loadFavorites()
{
    // Cleared first, so a reload never doubles the rows.
    removeRows(0, rowCount());

    QFile file(filePath());
    // No file is the state before the first favourite is kept.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR() << "Error reading from file " << file.fileName();
        QLOG_ERROR() << file.errorString();
        return;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        for (const QByteArray& field : line.split(SEPARATOR)) {
            // Empty fields are skipped, so "a,,b" gives two rows; qstrnlen cuts a field at its
            // first NUL.
            if (!field.isEmpty())
                appendRow(new QStandardItem(QString::fromUtf8(field.constData(), qstrnlen(field.constData(), field.size()))));
        }
    }
    sort(0, Qt::AscendingOrder);
}

void SerialCommandFavoritesModel::saveFavorites()
{
    // Written aside and renamed, so a crash leaves the old or the new list.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        QLOG_ERROR() << "Error writing to file " << file.fileName();
        QLOG_ERROR() << file.errorString();
        return;
    }
    QByteArray text;
    for (int row = 0; row < rowCount(); ++row) {
        if (const QStandardItem* entry = item(row)) {
            text += entry->text().toUtf8();
            // The separator goes only between entries: rows "A" and "B" are written as "A,B".
            if (row < rowCount() - 1)
                text += SEPARATOR;
        }
    }
    file.write(text);
    if (!file.commit()) {
        QLOG_ERROR() << "Error writing to file " << file.fileName();
        QLOG_ERROR() << file.errorString();
    }
}
