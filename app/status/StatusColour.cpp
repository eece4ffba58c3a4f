/*
 * Each colour is defined once as a static string. A parentless instance hands the same strings out
 * through constant properties, so the scene's bindings and C++ comparisons of row colours always
 * agree.
 */
#include "app/status/StatusColour.h"

const QString StatusColour::Error = QStringLiteral("#FF0130");
const QString StatusColour::Connecting = QStringLiteral("#FFE157");
const QString StatusColour::Warning = QStringLiteral("#FFB700");
const QString StatusColour::Standby = QStringLiteral("#0073A6");
const QString StatusColour::Warmup = QStringLiteral("#00C14E");
const QString StatusColour::Cooldown = QStringLiteral("#09B2FB");
const QString StatusColour::ShutterClosed = QStringLiteral("#A10EFF");
const QString StatusColour::Ok = QStringLiteral("#01FF67");
const QString StatusColour::NotAvailable = QStringLiteral("#555555");

StatusColour::StatusColour() : QObject(nullptr) {}
