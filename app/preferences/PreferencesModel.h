#pragma once

// The user's preferences under "Preferences/" in the settings file, offered to
// the QML preferences page as properties with the ranges of its input fields,
// plus the switch for detailed command logging (not stored; off at every
// start). Every number is held within its range wherever it is read or
// written, so what the library uses is what the page shows: a value out of
// range reads as its nearest bound, one that is not a number as its default;
// a switch that is neither true nor false reads as its default. The model
// checks the file when it is made: each value it had to correct
// is written back, logged once and kept as a notice for the operator.

#include "app/preferences/IPreferencesModel.h"
#include "app/status/OperatorNotice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class PreferencesModel : public QObject, public IPreferencesModel {
    Q_OBJECT
    Q_PROPERTY(bool useDarkScheme READ getUseDarkScheme WRITE setUseDarkScheme NOTIFY useDarkSchemeChanged)
    Q_PROPERTY(bool useExternalBrowser READ getUseExternalBrowser WRITE setUseExternalBrowser NOTIFY useExternalBrowserChanged)
    Q_PROPERTY(int connectionTimeout READ getConnectionTimeout WRITE setConnectionTimeout NOTIFY connectionTimeoutChanged)
    Q_PROPERTY(int connectionTimeoutMin READ connectionTimeoutMin CONSTANT)
    Q_PROPERTY(int connectionTimeoutMax READ connectionTimeoutMax CONSTANT)
    Q_PROPERTY(int powerOnDelay READ getPowerOnDelay WRITE setPowerOnDelay NOTIFY powerOnDelayChanged)
    Q_PROPERTY(int powerOnDelayMin READ powerOnDelayMin CONSTANT)
    Q_PROPERTY(int powerOnDelayMax READ powerOnDelayMax CONSTANT)
    Q_PROPERTY(int simultaneousFileTransfers READ getSimultaneousFileTransfers WRITE setSimultaneousFileTransfers NOTIFY simultaneousFileTransfersChanged)
    Q_PROPERTY(int simultaneousFileTransfersMin READ simultaneousFileTransfersMin CONSTANT)
    Q_PROPERTY(int simultaneousFileTransfersMax READ simultaneousFileTransfersMax CONSTANT)
    Q_PROPERTY(int detailedLogging READ getDetailedLogging WRITE setDetailedLogging NOTIFY detailedLoggingChanged)

public:
    static constexpr int CONNECTION_TIMEOUT_DEFAULT = 25;
    static constexpr int CONNECTION_TIMEOUT_MIN = 25;
    static constexpr int CONNECTION_TIMEOUT_MAX = 50;
    static constexpr int POWER_ON_DELAY_DEFAULT = 1;
    static constexpr int POWER_ON_DELAY_MIN = 0;
    static constexpr int POWER_ON_DELAY_MAX = 600;
    static constexpr int SIMULTANEOUS_FILE_TRANSFERS_DEFAULT = 20;
    static constexpr int SIMULTANEOUS_FILE_TRANSFERS_MIN = 1;
    static constexpr int SIMULTANEOUS_FILE_TRANSFERS_MAX = 20;
    static constexpr int SERIAL_COMMAND_PORT_DEFAULT = 3002;
    static constexpr int SERIAL_COMMAND_PORT_MIN = 1;
    static constexpr int SERIAL_COMMAND_PORT_MAX = 65535;
    static constexpr bool USE_DARK_SCHEME_DEFAULT = true;
    static constexpr bool USE_EXTERNAL_BROWSER_DEFAULT = false;

    // Creates the settings file with every default when there is none, and
    // corrects the numbers of an existing one.
    explicit PreferencesModel(QObject* parent = nullptr);

    // The corrections made to the file when the model was made, one notice
    // per key; taken once, by whoever shows them to the operator.
    QList<OperatorNotice> takeCorrections();

    bool getUseDarkScheme() const;
    // The dark-scheme switch as the file holds it, read without a model and
    // without correcting the file (for a program that leaves the file alone).
    static bool storedUseDarkScheme();
    bool getUseExternalBrowser() const;
    int getDetailedLogging() const;
    int connectionTimeoutMin() const { return CONNECTION_TIMEOUT_MIN; }
    int connectionTimeoutMax() const { return CONNECTION_TIMEOUT_MAX; }
    int powerOnDelayMin() const { return POWER_ON_DELAY_MIN; }
    int powerOnDelayMax() const { return POWER_ON_DELAY_MAX; }
    int simultaneousFileTransfersMin() const { return SIMULTANEOUS_FILE_TRANSFERS_MIN; }
    int simultaneousFileTransfersMax() const { return SIMULTANEOUS_FILE_TRANSFERS_MAX; }

    int getConnectionTimeout() override;
    int getPowerOnDelay() override;
    int getSimultaneousFileTransfers() override;
    int getSerialCommandPort() override;

    void setUseDarkScheme(bool on);
    void setUseExternalBrowser(bool on);
    void setConnectionTimeout(int seconds);
    void setPowerOnDelay(int seconds);
    void setSimultaneousFileTransfers(int count);
    // Switches the logger between trace (on) and info level.
    void setDetailedLogging(bool on);

    Q_INVOKABLE void restoreDefaults() override;
    // Writes pending changes to the file now.
    Q_INVOKABLE void sync();

signals:
    void useExternalBrowserChanged();
    void useDarkSchemeChanged();
    void connectionTimeoutChanged();
    void powerOnDelayChanged();
    void simultaneousFileTransfersChanged();
    void serialCommandPortChanged();
    void detailedLoggingChanged();

private:
    // Checks every number and switch in the file and writes back the ones
    // it corrects.
    void correctStoredValues();
    // Writes back the value used for key, logs why once and keeps the notice.
    void correct(const QString& key, const QString& why, const QVariant& used, const QString& usedText);

    bool m_detailedLogging = false;
    QList<OperatorNotice> m_corrections;
};
