#pragma once

// The colours of the projector list's status cells, as "#RRGGBB" texts. Other
// code compares row colours against these very constants; the scene reads
// them through the properties of an instance.

#include <QObject>
#include <QString>

class StatusColour : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error READ error CONSTANT)
    Q_PROPERTY(QString connecting READ connecting CONSTANT)
    Q_PROPERTY(QString warning READ warning CONSTANT)
    Q_PROPERTY(QString standby READ standby CONSTANT)
    Q_PROPERTY(QString warmUp READ warmUp CONSTANT)
    Q_PROPERTY(QString coolDown READ coolDown CONSTANT)
    Q_PROPERTY(QString shutterClosed READ shutterClosed CONSTANT)
    Q_PROPERTY(QString ok READ ok CONSTANT)
    Q_PROPERTY(QString notAvailable READ notAvailable CONSTANT)

public:
    StatusColour();

    static const QString Error;
    static const QString Connecting;
    static const QString Warning;
    static const QString Standby;
    static const QString Warmup;
    static const QString Cooldown;
    static const QString ShutterClosed;
    static const QString Ok;
    static const QString NotAvailable;

    QString error() const { return Error; }
    QString connecting() const { return Connecting; }
    QString warning() const { return Warning; }
    QString standby() const { return Standby; }
    QString warmUp() const { return Warmup; }
    QString coolDown() const { return Cooldown; }
    QString shutterClosed() const { return ShutterClosed; }
    QString ok() const { return Ok; }
    QString notAvailable() const { return NotAvailable; }
};
