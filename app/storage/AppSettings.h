#pragma once

// The settings file of the application: a QSettings over an ini file that
//  - is shared between threads: every access holds lock(), and the automatic
//    save that Qt schedules on the object's thread holds it too;
//  - is written through Qt's atomic file replacement (written aside, then
//    renamed), so a crash leaves the old or the new file, never a torn one;
//  - checks every save: one that did not reach the file is logged as an
//    error line and announced by saveFailed(), once per kind of failure
//    until a save succeeds again;
//  - is checked before it is opened: a file that cannot be read, or that
//    holds lines Qt's reader would drop or misread (cut off, binary), is
//    renamed aside with a time stamp and the settings start empty, so the
//    defaults apply. A leading UTF-8 byte-order mark and CR or CRLF line
//    ends are read as Qt reads them. The problem is reported by
//    logLoadProblem() once logging is set up (the file is opened at library
//    load, before that);
//  - can keep a copy of itself without a section beside it, for others to
//    read, up to date after every save.

#include <QSettings>
#include <QString>
#include <QVariant>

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
    // That problem as one sentence (naming the file it was kept as), for the
    // operator; empty when the file was sound.
    QString loadProblem() const;
    // True when the settings began without a file: none was there, or the
    // one there was kept aside as unreadable.
    bool startedWithoutFile() const;

    // The writers of QSettings, noting that a change waits for the file.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear();

    // Writes pending changes to the file now and checks that they reached
    // it; true when they did (or nothing was pending). sync() does the same.
    bool save();
    void sync();
    // The failure of the last save, as saveFailed() announced it; empty when
    // the last save reached the file.
    QString saveProblem() const;

    // Copies the file as it stands on disk to "<file>.<why>-<time stamp>"
    // and returns the copy's path; empty, with the reason in error, when no
    // copy could be made.
    QString keepCopy(const QString& why, QString* error = nullptr) const;

    // From now on keeps a copy of the file without the named section at
    // copyPath: written now and again after every save that reached the
    // file, each time replaced as a whole (written aside, then renamed), so
    // a reader that copies it at any moment gets a whole file. For others to
    // read (crash reports): the section held back is one that must not leave
    // this machine. False, with a logged error line, when the copy could not
    // be written now.
    bool keepCopyWithout(const QByteArray& section, const QString& copyPath);

    // Why a file could not be written into the folder of fileName now: the
    // system's reason when a file written aside there fails, else a
    // description of the failed replacement.
    static QString writeProblem(const QString& fileName);

signals:
    // A save failed in a way not announced since the last good save: the
    // file and the reason, as one sentence for the operator.
    void saveFailed(const QString& message);

protected:
    bool event(QEvent* event) override;

private:
    struct OpenedFile {
        QString fileName;
        QString problem;
        QString keptAs;
        bool existed = false;
    };
    struct FileState {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileState& other) const
        {
            return exists == other.exists && inode == other.inode && size == other.size
                && modifiedNs == other.modifiedNs;
        }
    };
    explicit AppSettings(const OpenedFile& file);
    static OpenedFile setAsideIfUnreadable(const QString& fileName);
    static QString asideName(const QString& fileName, const QString& why);
    FileState fileState() const;
    // Before a save, with the lock held: makes the file empty and owner-only
    // when it is missing (true then), or takes the rights of others from the
    // existing one.
    bool prepareFile();
    // Removes the empty file prepareFile made for a save that failed.
    void forgetMadeFile();
    // Called with the lock held after Qt wrote (or tried to write) the file;
    // returns the message to announce, empty when there is none.
    QString checkWritten(const FileState& before, bool wasPending);
    // Writes the copy kept by keepCopyWithout, if any; with the lock held.
    bool writeCopyWithout();

    mutable std::recursive_mutex m_mutex;
    QString m_loadProblem;
    bool m_loadProblemLogged = false;
    bool m_startedWithoutFile = false;
    // A change was made that the file does not hold yet (Qt keeps a change
    // that failed to reach the file and writes it with the next save).
    bool m_pending = false;
    // The reason of the failure last announced and its message; empty once
    // a save succeeded.
    QString m_failure;
    QString m_failureMessage;
    // The copy kept without a section, and that section.
    QString m_copyPath;
    QByteArray m_copyWithout;
};
