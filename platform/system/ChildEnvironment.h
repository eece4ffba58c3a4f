#pragma once

// What the programs this one starts see of its environment. A variable that
// this program sets for itself alone (the web engine's switches, read once
// as the engine starts) reaches no program it starts: each gets the value
// the variable had before, or none. That holds for programs started through
// QProcess with childEnvironment() and for those the desktop starts through
// openUrl(); once this program has read the variable, endOwnUse() puts the
// earlier value back for good.
//
// Any thread; openUrl() on the GUI thread, as the desktop services require.

#include <QByteArray>
#include <QProcessEnvironment>

class QUrl;

namespace PlatformSystem {

// Sets name to value in this program's environment, for itself alone.
void setForThisProgramOnly(const char* name, const QByteArray& value);

// This program has read name and needs it no more: its earlier value comes
// back (or the variable goes, if there was none).
void endOwnUse(const char* name);

// The environment to give a program started through QProcess.
QProcessEnvironment childEnvironment();

// Opens url as QDesktopServices::openUrl does (through the desktop's
// xdg-open where there is one), with the program it starts (a browser, a
// file manager, a viewer) seeing childEnvironment().
bool openUrl(const QUrl& url);

} // namespace PlatformSystem
