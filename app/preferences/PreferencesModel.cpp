#include "app/preferences/PreferencesModel.h"

#include "app/status/ToastType.h"
#include "app/storage/AppGlobals.h"
#include "platform/qslog/QsLog.h"

#include <QFileInfo>
#include <QVariant>

#include <algorithm>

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

// A number of the file with its default and the range the page offers.
struct NumberPreference {
    const QString& key;
    int defaultValue;
    int min;
    int max;
};

const NumberPreference CONNECTION_TIMEOUT{KEY_CONNECTION_TIMEOUT, PreferencesModel::CONNECTION_TIMEOUT_DEFAULT,
                                          PreferencesModel::CONNECTION_TIMEOUT_MIN,
                                          PreferencesModel::CONNECTION_TIMEOUT_MAX};
const NumberPreference POWER_ON_DELAY{KEY_POWER_ON_DELAY, PreferencesModel::POWER_ON_DELAY_DEFAULT,
                                      PreferencesModel::POWER_ON_DELAY_MIN, PreferencesModel::POWER_ON_DELAY_MAX};
const NumberPreference SIMULTANEOUS_FILE_TRANSFERS{
    KEY_SIMULTANEOUS_FILE_TRANSFERS, PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_DEFAULT,
    PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_MIN, PreferencesModel::SIMULTANEOUS_FILE_TRANSFERS_MAX};
const NumberPreference SERIAL_COMMAND_PORT{KEY_SERIAL_COMMAND_PORT, PreferencesModel::SERIAL_COMMAND_PORT_DEFAULT,
                                           PreferencesModel::SERIAL_COMMAND_PORT_MIN,
                                           PreferencesModel::SERIAL_COMMAND_PORT_MAX};

// A switch of the file with its default.
struct SwitchPreference {
    const QString& key;
    bool defaultValue;
};

const SwitchPreference USE_DARK_SCHEME{KEY_USE_DARK_SCHEME, PreferencesModel::USE_DARK_SCHEME_DEFAULT};
const SwitchPreference USE_EXTERNAL_BROWSER{KEY_USE_EXTERNAL_BROWSER, PreferencesModel::USE_EXTERNAL_BROWSER_DEFAULT};

// How much of a stored text a correction message quotes.
constexpr int QUOTED_CHARACTERS = 24;

// A stored value as a correction message quotes it, cut to its first
// characters.
QString quoted(const QVariant& stored)
{
    QString text = stored.toString();
    if (text.size() > QUOTED_CHARACTERS)
        text = text.left(QUOTED_CHARACTERS) + QStringLiteral("...");
    return QStringLiteral("\"%1\"").arg(text);
}

// The value the library uses for what the file holds: a missing value or
// one that is not a whole number gives the default, one out of range its
// nearest bound. why tells what was wrong; it stays empty for a sound or
// missing value.
int boundedNumber(const NumberPreference& preference, const QVariant& stored, QString* why = nullptr)
{
    if (!stored.isValid())
        return preference.defaultValue;
    bool ok = false;
    const qlonglong number = stored.toLongLong(&ok);
    if (!ok) {
        if (why)
            *why = quoted(stored) + QStringLiteral(" is not a number");
        return preference.defaultValue;
    }
    if (number >= preference.min && number <= preference.max)
        return int(number);
    if (why)
        *why = QStringLiteral("%1 is outside %2 to %3").arg(number).arg(preference.min).arg(preference.max);
    return number < preference.min ? preference.min : preference.max;
}

int readNumber(const NumberPreference& preference)
{
    return boundedNumber(preference, readSetting(preference.key, QVariant()));
}

// The value the library uses for what the file holds: true or false (as the
// file writes them, in any case, or 1 and 0); a missing value or any other
// gives the default. why tells what was wrong; it stays empty for a sound or
// missing value.
bool storedSwitch(const SwitchPreference& preference, const QVariant& stored, QString* why = nullptr)
{
    if (!stored.isValid())
        return preference.defaultValue;
    if (stored.type() == QVariant::Bool)
        return stored.toBool();
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    if (why)
        *why = quoted(stored) + QStringLiteral(" is neither true nor false");
    return preference.defaultValue;
}

bool readSwitch(const SwitchPreference& preference)
{
    return storedSwitch(preference, readSetting(preference.key, QVariant()));
}

int heldInRange(const NumberPreference& preference, int value)
{
    return std::clamp(value, preference.min, preference.max);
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
        correctStoredValues();
    } else {
        restoreDefaults();
        sync();
    }
}

void PreferencesModel::correctStoredValues()
{
    for (const NumberPreference* preference :
         {&CONNECTION_TIMEOUT, &POWER_ON_DELAY, &SIMULTANEOUS_FILE_TRANSFERS, &SERIAL_COMMAND_PORT}) {
        QString why;
        const int used = boundedNumber(*preference, readSetting(preference->key, QVariant()), &why);
        if (!why.isEmpty())
            correct(preference->key, why, used, QString::number(used));
    }
    for (const SwitchPreference* preference : {&USE_DARK_SCHEME, &USE_EXTERNAL_BROWSER}) {
        QString why;
        const bool used = storedSwitch(*preference, readSetting(preference->key, QVariant()), &why);
        if (!why.isEmpty())
            correct(preference->key, why, used, used ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (!m_corrections.isEmpty())
        sync();
}

void PreferencesModel::correct(const QString& key, const QString& why, const QVariant& used, const QString& usedText)
{
    writeSetting(key, used);
    const QString text =
        QStringLiteral("Preference %1 in the settings file: %2; %3 is used").arg(key.section(QLatin1Char('/'), 1), why, usedText);
    QLOG_WARN().noquote() << text;
    m_corrections.append({text, ToastType::Warning});
}

QList<OperatorNotice> PreferencesModel::takeCorrections()
{
    QList<OperatorNotice> corrections;
    corrections.swap(m_corrections);
    return corrections;
}

bool PreferencesModel::getUseDarkScheme() const
{
    return storedUseDarkScheme();
}

bool PreferencesModel::storedUseDarkScheme()
{
    return readSwitch(USE_DARK_SCHEME);
}

bool PreferencesModel::getUseExternalBrowser() const
{
    return readSwitch(USE_EXTERNAL_BROWSER);
}

int PreferencesModel::getDetailedLogging() const
{
    return m_detailedLogging ? 1 : 0;
}

int PreferencesModel::getConnectionTimeout()
{
    return readNumber(CONNECTION_TIMEOUT);
}

int PreferencesModel::getPowerOnDelay()
{
    return readNumber(POWER_ON_DELAY);
}

int PreferencesModel::getSimultaneousFileTransfers()
{
    return readNumber(SIMULTANEOUS_FILE_TRANSFERS);
}

int PreferencesModel::getSerialCommandPort()
{
    return readNumber(SERIAL_COMMAND_PORT);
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
    writeSetting(KEY_CONNECTION_TIMEOUT, heldInRange(CONNECTION_TIMEOUT, seconds));
    emit connectionTimeoutChanged();
}

void PreferencesModel::setPowerOnDelay(int seconds)
{
    writeSetting(KEY_POWER_ON_DELAY, heldInRange(POWER_ON_DELAY, seconds));
    emit powerOnDelayChanged();
}

void PreferencesModel::setSimultaneousFileTransfers(int count)
{
    writeSetting(KEY_SIMULTANEOUS_FILE_TRANSFERS, heldInRange(SIMULTANEOUS_FILE_TRANSFERS, count));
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
