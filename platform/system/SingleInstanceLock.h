#pragma once

// Lets one instance of a program run per user.
//
// Stands for the Windows named mutex in the session's local namespace: on
// Linux a lock file in the user's runtime folder ($XDG_RUNTIME_DIR), or in
// the temp folder (with the user id in its name) when there is none. The
// lock is held until the object goes or the process ends; a lock left by a
// process that no longer runs is taken over.

#include <QLockFile>
#include <QString>

#include <memory>

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& name);

    // True when this process now holds the lock (or already did).
    bool tryLock();
    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
};
