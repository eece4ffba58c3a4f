/*
 * Runs the application from start to login in a child process and turns what the child saw into a
 * Report for the parent test. start() launches this same executable with ARGUMENT in a prepared
 * home and waits for it. run() is the child's side: it logs in, pumps the event loop so the toasts
 * held for after the login arrive, and prints one tab-separated record each for the row count,
 * every toast and every warning-level log line. start() parses those records back, so the tags and
 * field counts written in run() and read in start() must stay in step.
 */
#include "StoredListProbe.h"

#include "app/devicelist/DeviceListModel.h"
#include "app/storage/AppGlobals.h"
#include "app/ui/UIController.h"
#include "tests/support/HomeEnvironment.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace StoredListProbe {

namespace {

// Turns line breaks and tabs into spaces so one text cannot split a record: start() reads one
// record per line and keeps a toast only when it has exactly three tab-separated fields.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

} // namespace

int run()
{
    QTextStream out(stdout);
    LogCapture capture(QsLogging::InfoLevel);
    UIController* controller = UIController::getInstance();
    controller->login(QStringLiteral("zorp"), QStringLiteral("zorp"));
    DeviceListModel* model = controller->getDeviceListModel();
    // Exit code 2 makes start() report finished as false.
    if (!model)
        return 2;
    QObject::connect(model, &DeviceListModel::showMessageToUser, [&out](const QString& text, int type) {
        out << "toast\t" << type << '\t' << oneLine(text) << '\n';
    });
    // The toasts kept for after the login come through the event loop.
    QElapsedTimer waited;
    waited.start();
    // Pumps events for 500 ms in slices of at most 50 ms, since the held toasts are only delivered
    // from the event loop.
    while (waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    out << "rows\t" << model->rowCount() << '\n';
    for (const LogCapture::Line& line : capture.lines()) {
        // Lines below warning level are skipped, and so are the lines the toasts log about
        // themselves, which already appear as toast records.
        if (line.level < QsLogging::WarnLevel || line.text.contains(QStringLiteral("USER TOAST: ")))
            continue;
        out << "problem\t" << oneLine(line.text) << '\n';
    }
    out.flush();
    // Saves the list as the program does when it closes.
    UIController::destroyInstance();
    // Called after destroying the controller so the list it saved is written out before the
    // process ends.
    settings.save();
    // The test-pattern singleton lives on with its download task, as it does
    // for the scene's engine; there is nothing more to wait for.
    std::fflush(nullptr);
    // _Exit runs no static destructors or atexit handlers, so the flush above is what gets the
    // buffered output to the parent.
    std::_Exit(0);
}

QString appDirBelow(const QString& home)
{
    return home + QStringLiteral("/.local/share/Tavrenna Group/Belvane");
}

Report start(const QString& home)
{
    QProcess probe;
    probe.setProcessEnvironment(environmentWithHome(home));
    probe.setWorkingDirectory(home);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ARGUMENT)});

    Report report;
    // True only for a normal exit with code 0 within 60 s; a child that hangs or fails still has
    // its partial output parsed below.
    report.finished = probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0;
    // Lines with an unknown tag or the wrong field count are ignored, so rows stays -1 when no
    // rows record arrived.
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 2 && fields[0] == QLatin1String("rows"))
            report.rows = fields[1].toInt();
        else if (fields.size() == 2 && fields[0] == QLatin1String("problem"))
            report.problemLines << fields[1];
        else if (fields.size() == 3 && fields[0] == QLatin1String("toast"))
            report.toasts.push_back({fields[2], fields[1].toInt()});
    }
    return report;
}

} // namespace StoredListProbe
