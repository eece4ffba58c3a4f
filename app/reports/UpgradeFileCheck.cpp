// Looks up the required entries of an upgrade archive through minizip.

#include "app/reports/UpgradeFileCheck.h"

#include "platform/qslog/QsLog.h"

#include <QFile>
#include <QFileInfo>

#include <unzip.h>

namespace {

constexpr int CASE_INSENSITIVE = 2;

bool hasEntry(unzFile archive, const char* name)
{
    return unzLocateFile(archive, name, CASE_INSENSITIVE) == UNZ_OK;
}

} // namespace

bool UpgradeFileCheck::verify(const QString& filePath)
{
    const QString fileName = QFileInfo(filePath).fileName();
    unzFile archive = unzOpen64(QFile::encodeName(filePath).constData());
    if (!archive) {
        QLOG_ERROR() << fileName << " does not exist or is corrupted";
        return false;
    }
    bool ok = true;
    if (!hasEntry(archive, "main.img") && !hasEntry(archive, "main.img.000") && !hasEntry(archive, "main.img.001")) {
        QLOG_ERROR() << fileName << " is missing main.img";
        ok = false;
    } else if (!hasEntry(archive, "file_info.hdf")) {
        QLOG_ERROR() << fileName << " is missing file_info.hdf";
        ok = false;
    }
    unzClose(archive);
    return ok;
}
