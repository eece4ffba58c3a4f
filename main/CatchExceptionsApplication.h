#pragma once

// The program's application object: an exception that escapes an event
// handler is logged as one fatal line and the event counts as not handled;
// the event loop goes on.

#include <QApplication>

class CatchExceptionsApplication : public QApplication {
public:
    CatchExceptionsApplication(int& argc, char** argv);
    ~CatchExceptionsApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
