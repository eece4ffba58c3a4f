/*
 * Reads the collector's figures off qt.qml.gc.* log messages. read() stores them in atomics, which
 * the getters return from any thread. install() turns the categories on and chains read() in front
 * of the previous handler.
 */
#include "bench/fleet-memory/QmlHeapReport.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <atomic>
#include <cstring>

namespace QmlHeapReport {

namespace {

std::atomic<long> allocated{-1};
std::atomic<long> used{-1};
std::atomic<long> largeItems{-1};
QtMessageHandler previous = nullptr;

void read(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Messages from any other category go on unchanged to the handler that was installed before.
    if (!context.category || std::strncmp(context.category, "qt.qml.gc.", 10) != 0) {
        if (previous)
            previous(type, context, message);
        return;
    }
    // A collection names its large items only when there are any.
    if (message.startsWith(QLatin1String("========== GC")))
        largeItems = 0;
    static const QRegularExpression number(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch match = number.match(message);
    if (!match.hasMatch())
        return;
    // The first number in the message is taken as bytes, so a first number of 2097152 is stored as
    // 2048 kB.
    const long kb = long(match.captured(1).toULongLong() / 1024);
    if (message.startsWith(QLatin1String("Allocated ")))
        allocated = kb;
    else if (message.startsWith(QLatin1String("Used memory after GC")))
        used = kb;
    else if (message.startsWith(QLatin1String("Large item memory after GC")))
        largeItems = kb;
}

} // namespace

void install()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.gc.*.debug=true"));
    previous = qInstallMessageHandler(read);
}

long allocatedKb() { return allocated; }
long usedKb() { return used; }
long largeItemsKb() { return largeItems; }

} // namespace QmlHeapReport
