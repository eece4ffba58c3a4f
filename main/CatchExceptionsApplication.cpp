// The application object that logs exceptions escaping event handlers.

#include "main/CatchExceptionsApplication.h"

#include "platform/qslog/QsLog.h"

#include <exception>

CatchExceptionsApplication::CatchExceptionsApplication(int& argc, char** argv) : QApplication(argc, argv) {}

CatchExceptionsApplication::~CatchExceptionsApplication() = default;

// Each event delivery passes through here, so an exception thrown by any receiver's handler is
// caught and logged as fatal instead of leaving the event loop.
bool CatchExceptionsApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& exception) {
        QLOG_FATAL().noquote() << "Unhandled top level exception: " + QString::fromLocal8Bit(exception.what());
    } catch (...) {
        QLOG_FATAL() << "Unhandled top level exception";
    }
    // Reached only after a caught exception: the event counts as not handled, and the loop carries
    // on.
    return false;
}
