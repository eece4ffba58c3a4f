// Claims on loopback addresses among the test processes of one network
// namespace: a lock on a file per address and port, in a folder named for
// the namespace, so that tests run in namespaces of their own never meet.

#include "tests/support/AddressClaim.h"

#include <QDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Belvane::Testing {

namespace {

QString claimFolder()
{
    struct stat namespaceFile {};
    const unsigned long long id = ::stat("/proc/self/ns/net", &namespaceFile) == 0 ? namespaceFile.st_ino : 0;
    return QDir::temp().filePath(QStringLiteral("belvane-test-addresses-%1").arg(id));
}

} // namespace

AddressClaim::~AddressClaim()
{
    release();
}

bool AddressClaim::claim(const QString& address, unsigned short port)
{
    release();
    const QString folder = claimFolder();
    QDir().mkpath(folder);
    const QByteArray path = QDir(folder).filePath(QStringLiteral("%1-%2").arg(address).arg(port)).toLocal8Bit();
    const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return false;
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return false;
    }
    fd = file;
    return true;
}

void AddressClaim::release()
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

} // namespace Belvane::Testing
