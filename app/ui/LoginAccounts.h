#pragma once

// The application's two login accounts. They live in the settings file under
// "Login/": for each account the user name, a random salt and the PBKDF2
// (HMAC-SHA-256) hash of its password with the iteration count. When an
// account is missing, its default is written: the user name "zorp" with the
// password "zorp", and "plomtur" with "plomtur".
//
// A login is checked against every account, each in constant time, so the
// time taken does not tell which part was wrong. Passwords are never stored,
// logged or kept.

#include <QByteArray>
#include <QString>

#include <vector>

class LoginAccounts {
public:
    struct Account {
        QString userName;
        QByteArray salt;
        QByteArray passwordHash;
        int iterations = 0;
    };

    static constexpr int ACCOUNT_COUNT = 2;
    static constexpr int DEFAULT_ITERATIONS = 20000;
    static constexpr int HASH_BYTES = 32;

    // Reads the accounts from the global settings, writing the default of
    // every account that is not there yet. An account whose entries are
    // damaged is logged once and never matches.
    LoginAccounts();

    // True when userName and password are those of one account.
    bool check(const QString& userName, const QString& password) const;

    static QByteArray hashPassword(const QString& password, const QByteArray& salt, int iterations);
    // Writes an account to the global settings as entry index (0 or 1).
    static void store(int index, const QString& userName, const QString& password,
                      int iterations = DEFAULT_ITERATIONS);

private:
    std::vector<Account> m_accounts;
};
