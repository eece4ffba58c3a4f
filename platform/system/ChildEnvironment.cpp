// The variables this program keeps from the programs it starts, the two
// ways those programs start with the environment they would have had, and
// the opener in place.

#include "platform/system/ChildEnvironment.h"

#include <QDesktopServices>
#include <QMutexLocker>
#include <QProcess>
#include <QRecursiveMutex>
#include <QStandardPaths>
#include <QUrl>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace PlatformSystem {

namespace {

// Recursive: a URL handler of the desktop services may start a program
// itself while openUrl() holds the lock.
QRecursiveMutex s_mutex;
// Each variable set for this program alone, with its value before; none
// when it was not set.
std::map<std::string, std::optional<QByteArray>> s_own;
// What openUrl() uses; empty for the desktop. Only on the GUI thread.
UrlOpener s_opener;

void put(const std::string& name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name.c_str(), *value);
    else
        qunsetenv(name.c_str());
}

std::optional<QByteArray> current(const std::string& name)
{
    if (!qEnvironmentVariableIsSet(name.c_str()))
        return std::nullopt;
    return qgetenv(name.c_str());
}

} // namespace

void setForThisProgramOnly(const char* name, const QByteArray& value)
{
    QMutexLocker lock(&s_mutex);
    // The value before the first time, not this program's own.
    if (s_own.find(name) == s_own.end())
        s_own.emplace(name, current(name));
    qputenv(name, value);
}

void endOwnUse(const char* name)
{
    QMutexLocker lock(&s_mutex);
    const auto own = s_own.find(name);
    if (own == s_own.end())
        return;
    put(own->first, own->second);
    s_own.erase(own);
}

QProcessEnvironment childEnvironment()
{
    QMutexLocker lock(&s_mutex);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, before] : s_own) {
        const QString key = QString::fromStdString(name);
        if (before)
            environment.insert(key, QString::fromLocal8Bit(*before));
        else
            environment.remove(key);
    }
    return environment;
}

bool openUrl(const QUrl& url)
{
    return s_opener ? s_opener(url) : openThroughDesktop(url);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    return std::exchange(s_opener, std::move(opener));
}

bool openThroughDesktop(const QUrl& url, const QString& opener)
{
    // The desktop's opener, which the desktop services would start too, is
    // started as any other program, so that this program's environment
    // stays as it is while other threads read it.
    const QString program = opener.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : opener;
    if (!program.isEmpty()) {
        QProcess process;
        process.setProgram(program);
        process.setArguments({QString::fromLatin1(url.toEncoded())});
        process.setProcessEnvironment(childEnvironment());
        return process.startDetached();
    }
    // Without it the desktop services find a program of their own and start
    // it with this program's environment: the earlier values are put back
    // while they do, and this program's after.
    QMutexLocker lock(&s_mutex);
    std::map<std::string, std::optional<QByteArray>> ownValues;
    for (const auto& [name, before] : s_own) {
        ownValues.emplace(name, current(name));
        put(name, before);
    }
    const bool opened = QDesktopServices::openUrl(url);
    for (const auto& [name, value] : ownValues)
        put(name, value);
    return opened;
}

} // namespace PlatformSystem
