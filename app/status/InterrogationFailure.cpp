/*
 * Gives the fixed status text of a failed interrogation and writes its error line to the log.
 */
#include "app/status/InterrogationFailure.h"

#include "platform/qslog/QsLog.h"

QString InterrogationFailure::statusText()
{
    return QStringLiteral("Interrogation Error (See Log)");
}

void InterrogationFailure::log(const QString& address, const QString& why)
{
    QLOG_ERROR() << "Interrogation of " << address << " failed: " << why;
}
