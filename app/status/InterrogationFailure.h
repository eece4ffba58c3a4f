#pragma once

// How an interrogation that has failed is told, wherever it failed (while
// the projector gathered its package, or as the package could not be
// fetched): the row's status text and the log line naming the address and
// why.

#include <QString>

class InterrogationFailure {
public:
    // The row's status text: "Interrogation Error (See Log)".
    static QString statusText();
    // The error line of the log.
    static void log(const QString& address, const QString& why);
};
