#pragma once

// The environment of a child process that runs with a home of its own: its
// HOME and XDG folders below home, and no override of the application
// folder, so that the library finds its folders where a user's start would.

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment environmentWithHome(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.remove(QStringLiteral("BELVANE_DATA_HOME"));
    return environment;
}
