#pragma once

// What the programs this one starts see of its environment. A variable that
// this program sets for itself alone (the web engine's switches, read once
// as the engine starts) reaches no program it starts: each gets the value
// the variable had before, or none. That holds for programs started through
// QProcess with childEnvironment() and for those the desktop starts through
// openUrl(); once this program has read the variable, endOwnUse() puts the
// earlier value back for good.
//
// openUrl() is the one way this program opens an address or a folder: through
// the desktop by default, through whatever setUrlOpener() put in its place
// (a test's stand-in, which starts nothing of the desktop's).
//
// Any thread; openUrl() and setUrlOpener() on the GUI thread, as the desktop
// services require.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

class QUrl;

namespace PlatformSystem {

// Sets name to value in this program's environment, for itself alone.
void setForThisProgramOnly(const char* name, const QByteArray& value);

// This program has read name and needs it no more: its earlier value comes
// back (or the variable goes, if there was none).
void endOwnUse(const char* name);

// The environment to give a program started through QProcess.
QProcessEnvironment childEnvironment();

// Opens url through the opener in place: openThroughDesktop() unless
// setUrlOpener() put another in its place. True when it was opened (or
// handed to a program that opens it).
bool openUrl(const QUrl& url);

// Opens url as QDesktopServices::openUrl does, with the program it starts (a
// browser, a file manager, a viewer) seeing childEnvironment(): through
// opener when one is given, else through the desktop's xdg-open where there
// is one, else as the desktop services find.
bool openThroughDesktop(const QUrl& url, const QString& opener = QString());

// What openUrl() does with an address or a folder.
using UrlOpener = std::function<bool(const QUrl&)>;

// Puts opener in place of the one openUrl() uses (an empty one puts
// openThroughDesktop() back) and returns the one it replaced.
UrlOpener setUrlOpener(UrlOpener opener);

} // namespace PlatformSystem
