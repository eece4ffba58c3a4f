#pragma once

// The settings file of the application: a QSettings over an ini file that
//  - is shared between threads: every access holds lock(), and the automatic
//    save that Qt schedules on the object's thread holds it too;
//  - is written through Qt's atomic file replacement (written aside, then
//    renamed), so a crash leaves the old or the new file, never a torn one;
//  - is checked before it is opened: a file that cannot be read, or that
//    holds lines that are not settings (cut off, binary), is renamed aside
//    with a time stamp and the settings start empty, so the defaults apply. The problem is reported by logLoadProblem() once logging
//    is set up (the file is opened at library load, before that).

#include <QSettings>
#include <QString>

#include <mutex>

class AppSettings : public QSettings {
    Q_OBJECT

public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    explicit AppSettings(const QString& fileName);

    // Held for one read or write, or for a whole sequence that uses the
    // object's group or array position. Recursive.
    Lock lock() const;

    // Logs the problem found with the file when it was opened, once, as one
    // error line; does nothing when the file was sound.
    void logLoadProblem();

protected:
    bool event(QEvent* event) override;

private:
    struct OpenedFile {
        QString fileName;
        QString problem;
    };
    explicit AppSettings(const OpenedFile& file);
    static OpenedFile setAsideIfUnreadable(const QString& fileName);

    mutable std::recursive_mutex m_mutex;
    QString m_loadProblem;
};
