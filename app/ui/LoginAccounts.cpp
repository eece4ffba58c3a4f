// Keeps the login accounts as salted hashes in the settings file.

#include "app/ui/LoginAccounts.h"

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "platform/qslog/QsLog.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

// Kept a multiple of 4, because store() fills the salt as whole 32-bit words: 16 bytes are four
// words.
constexpr int SALT_BYTES = 16;
const char* const DEFAULT_WORDS[LoginAccounts::ACCOUNT_COUNT] = {"zorp", "plomtur"};

// The settings key prefix of an entry, counted from 1 in the file: index 0 gives
// "<section>/Account1/". The trailing slash lets callers append the key name directly.
QString group(int index)
{
    return QStringLiteral("%1/Account%2/").arg(LOGIN_SETTINGS_SECTION).arg(index + 1);
}

// A size mismatch sets the difference to 1 before the loop, and only the common length is
// compared. Comparing "abc" with "abcd" walks three bytes and still returns false. The result is
// true only for equal sizes with every byte equal.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // Every byte is looked at whatever differs first.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const int length = std::min(a.size(), b.size());
    for (int i = 0; i < length; ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

QByteArray LoginAccounts::hashPassword(const QString& password, const QByteArray& salt, int iterations)
{
    // Derived over the UTF-8 bytes of the password. HASH_BYTES (32) is the size of one SHA-256
    // output.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              HASH_BYTES);
}

void LoginAccounts::store(int index, const QString& userName, const QString& password, int iterations)
{
    QByteArray salt(SALT_BYTES, '\0');
    // Writes SALT_BYTES / 4 random quint32 values straight into the array's buffer.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SALT_BYTES / 4);
    const QByteArray hash = hashPassword(password, salt, iterations);
    const QString prefix = group(index);
    // All four entries are set under one hold of the settings lock, so another holder of the lock
    // sees all of them or none.
    AppSettings::Lock guard = settings.lock();
    settings.setValue(prefix + QStringLiteral("userName"), userName);
    settings.setValue(prefix + QStringLiteral("salt"), QString::fromLatin1(salt.toBase64()));
    settings.setValue(prefix + QStringLiteral("passwordHash"), QString::fromLatin1(hash.toBase64()));
    // The count is stored with the hash, so check() rehashes with each account's own count,
    // whatever DEFAULT_ITERATIONS is.
    settings.setValue(prefix + QStringLiteral("iterations"), iterations);
}

LoginAccounts::LoginAccounts()
{
    for (int index = 0; index < ACCOUNT_COUNT; ++index) {
        const QString prefix = group(index);
        bool present = false;
        {
            AppSettings::Lock guard = settings.lock();
            // Only the user name decides presence. An entry with a name but no salt or hash is not
            // rewritten; it falls to the completeness test below.
            present = settings.contains(prefix + QStringLiteral("userName"));
        }
        if (!present) {
            store(index, QString::fromLatin1(DEFAULT_WORDS[index]), QString::fromLatin1(DEFAULT_WORDS[index]));
            AppSettings::Lock guard = settings.lock();
            settings.sync();
        }

        Account account;
        {
            AppSettings::Lock guard = settings.lock();
            account.userName = settings.value(prefix + QStringLiteral("userName")).toString();
            account.salt = QByteArray::fromBase64(settings.value(prefix + QStringLiteral("salt")).toString().toLatin1());
            account.passwordHash =
                QByteArray::fromBase64(settings.value(prefix + QStringLiteral("passwordHash")).toString().toLatin1());
            account.iterations = settings.value(prefix + QStringLiteral("iterations")).toInt();
        }
        // Any failed test clears the hash, and check() skips accounts with an empty hash. For
        // example, a stored hash that decodes to 31 bytes fails here. The account is still
        // appended, so m_accounts always holds ACCOUNT_COUNT entries.
        if (account.userName.isEmpty() || account.salt.isEmpty() || account.passwordHash.size() != HASH_BYTES
            || account.iterations < 1) {
            QLOG_ERROR() << "Login account" << index + 1 << "in the settings file is incomplete and cannot be used";
            account.passwordHash.clear();
        }
        m_accounts.push_back(account);
    }
}

bool LoginAccounts::check(const QString& userName, const QString& password) const
{
    bool matched = false;
    // Every usable account is hashed and compared, and the results are combined with & and |=
    // instead of returning at the first match, so the work done is the same whichever account or
    // part matched.
    for (const Account& account : m_accounts) {
        if (account.passwordHash.isEmpty())
            continue;
        const bool nameMatches = sameBytes(account.userName.toUtf8(), userName.toUtf8());
        const bool passwordMatches =
            sameBytes(hashPassword(password, account.salt, account.iterations), account.passwordHash);
        matched |= nameMatches & passwordMatches;
    }
    return matched;
}
