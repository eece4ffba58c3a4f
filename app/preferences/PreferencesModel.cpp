#include "app/preferences/PreferencesModel.h"

#include "app/storage/AppGlobals.h"
#include "platform/qslog/QsLog.h"

#include <QFileInfo>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace {

const QString KEY_CONNECTION_TIMEOUT = QStringLiteral("Preferences/ConnectionTimeout");
const QString KEY_POWER_ON_DELAY = QStringLiteral("Preferences/PowerOnDelay");
const QString KEY_SIMULTANEOUS_FILE_TRANSFERS = QStringLiteral("Preferences/SimultaneousFileTransfers");
const QString KEY_SERIAL_COMMAND_PORT = QStringLiteral("Preferences/SerialCommandPort");
const QString KEY_USE_DARK_SCHEME = QStringLiteral("Preferences/UseDarkScheme");
const QString KEY_USE_EXTERNAL_BROWSER = QStringLiteral("Preferences/UseExternalBrowser");

QVariant readSetting(const QString& key, const QVariant& defaultValue)
{
    AppSettings::Lock guard = settings.lock();
    return settings.value(key, defaultValue);
}

void writeSetting(const QString& key, const QVariant& value)
{
    AppSettings::Lock guard = settings.lock();
    settings.setValue(key, value);
}

int atLeastOneTransfer(int count)
{
    // One line for each value held at the minimum, not one for every read.
    static std::atomic<int> lastReported{PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_MIN};
    if (count >= PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_MIN) {
        lastReported.store(PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_MIN, std::memory_order_relaxed);
        return count;
    }
    if (lastReported.exchange(count) != count)
        QLOG_WARN().noquote() << QStringLiteral("Simultaneous file transfers of %1 held at the minimum of %2")
                                     .arg(count)
                                     .arg(PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_MIN);
    return PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_MIN;
}

} // namespace

PreferencesModel::PreferencesModel(QObject* parent) : QObject(parent)
{
    // The model is made once logging is set up; a problem found with the
    // settings file when the library opened it is reported now.
    settings.logLoadProblem();

    // A new file gets the defaults, even when something else (the login
    // accounts) was written into it first.
    bool newFile;
    {
        AppSettings::Lock guard = settings.lock();
        newFile = !QFileInfo::exists(settings.fileName())
            || (settings.startedWithoutFile() && !settings.childGroups().contains(QStringLiteral("Preferences")));
    }
    if (!newFile) {
        setDetailedLogging(false);
    } else {
        restoreDefaults();
        sync();
    }
}

bool PreferencesModel::getUseDarkScheme() const
{
    return readSetting(KEY_USE_DARK_SCHEME, USE_DARK_SCHEME_DEFAULT).toBool();
}

bool PreferencesModel::getUseExternalBrowser() const
{
    return readSetting(KEY_USE_EXTERNAL_BROWSER, USE_EXTERNAL_BROWSER_DEFAULT).toBool();
}

int PreferencesModel::getDetailedLogging() const
{
    return m_detailedLogging ? 1 : 0;
}

int PreferencesModel::getConnectionTimeout()
{
    return readSetting(KEY_CONNECTION_TIMEOUT, CONNECTION_TIMEOUT_DEFAULT).toInt();
}

int PreferencesModel::getPowerOnDelay()
{
    return readSetting(KEY_POWER_ON_DELAY, POWER_ON_DELAY_DEFAULT).toInt();
}

int PreferencesModel::getSimultaneousFileTransfers()
{
    return atLeastOneTransfer(
        readSetting(KEY_SIMULTANEOUS_FILE_TRANSFERS, SIMULTANEOUS_FILE_TRANSFERS_DEFAULT).toInt());
}

int PreferencesModel::getSerialCommandPort()
{
    return readSetting(KEY_SERIAL_COMMAND_PORT, SERIAL_COMMAND_PORT_DEFAULT).toInt();
}

void PreferencesModel::setUseDarkScheme(bool on)
{
    writeSetting(KEY_USE_DARK_SCHEME, on);
    emit useDarkSchemeChanged();
}

void PreferencesModel::setUseExternalBrowser(bool on)
{
    writeSetting(KEY_USE_EXTERNAL_BROWSER, on);
    emit useExternalBrowserChanged();
}

void PreferencesModel::setConnectionTimeout(int seconds)
{
    writeSetting(KEY_CONNECTION_TIMEOUT, seconds);
    emit connectionTimeoutChanged();
}

void PreferencesModel::setPowerOnDelay(int seconds)
{
    writeSetting(KEY_POWER_ON_DELAY, seconds);
    emit powerOnDelayChanged();
}

void PreferencesModel::setSimultaneousFileTransfers(int count)
{
    writeSetting(KEY_SIMULTANEOUS_FILE_TRANSFERS, atLeastOneTransfer(count));
    emit simultaneousFileTransfersChanged();
}

void PreferencesModel::setDetailedLogging(bool on)
{
    m_detailedLogging = on;
    QsLogging::Logger::instance().setLoggingLevel(on ? QsLogging::TraceLevel : QsLogging::InfoLevel);
    QLOG_INFO() << "Command log level set to " << (on ? "DETAILED" : "NORMAL");
    emit detailedLoggingChanged();
}

void PreferencesModel::restoreDefaults()
{
    writeSetting(KEY_CONNECTION_TIMEOUT, CONNECTION_TIMEOUT_DEFAULT);
    emit connectionTimeoutChanged();
    writeSetting(KEY_SIMULTANEOUS_FILE_TRANSFERS, SIMULTANEOUS_FILE_TRANSFERS_DEFAULT);
    emit simultaneousFileTransfersChanged();
    writeSetting(KEY_POWER_ON_DELAY, POWER_ON_DELAY_DEFAULT);
    emit powerOnDelayChanged();
    writeSetting(KEY_USE_DARK_SCHEME, USE_DARK_SCHEME_DEFAULT);
    emit useDarkSchemeChanged();
    writeSetting(KEY_USE_EXTERNAL_BROWSER, USE_EXTERNAL_BROWSER_DEFAULT);
    emit useExternalBrowserChanged();
    setDetailedLogging(false);
    writeSetting(KEY_SERIAL_COMMAND_PORT, SERIAL_COMMAND_PORT_DEFAULT);
    emit serialCommandPortChanged();
}

void PreferencesModel::sync()
{
    AppSettings::Lock guard = settings.lock();
    settings.sync();
}
