// Owner-only modes for the files that hold what other users must not read.

#include "app/storage/PrivateFile.h"

#include "platform/qslog/QsLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;

} // namespace

bool PrivateFile::restrict(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Only what others may do is taken away: a file the user made read-only
    // stays so.
    if ((info.st_mode & 077) == 0)
        return true;
    if (::chmod(name.constData(), info.st_mode & 0700) != 0) {
        QLOG_ERROR().noquote() << QStringLiteral("Could not make %1 readable by its owner alone: %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool PrivateFile::prepare(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return restrict(path);
}
