#pragma once

// Reads a zip archive back for the tests: entry names in archive order with
// their contents.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <utility>
#include <vector>

using ZipEntries = std::vector<std::pair<QString, QByteArray>>;

// Empty when the archive cannot be opened; ok tells the difference.
ZipEntries readZip(const QString& path, bool* ok = nullptr);

// Writes an archive with the given entries (name, content).
void writeZip(const QString& path, const ZipEntries& entries);

QStringList entryNames(const ZipEntries& entries);
QMap<QString, QByteArray> entryMap(const ZipEntries& entries);
