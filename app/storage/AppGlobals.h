#pragma once

// The application folder object and the settings file, both made when the
// library is loaded, before any other code of the program runs.

#include "app/storage/AppSettings.h"
#include "app/storage/CalibrationDebugPackage.h"

// The application folder and its log, crash and thumbnail folders. Used on
// the GUI thread.
extern CalibrationDebugPackage package;

// "Belvane.ini" in the application folder of the start. Hold settings.lock()
// for every access (one value, or a whole group or array sequence): the
// settings are read from pool threads too.
extern AppSettings settings;
