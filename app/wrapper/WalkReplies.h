#pragma once

// The replies to the commands that one walk over the checked projectors hands
// on. The walk opens a Scope around its wrapper calls; a wrapper takes the
// walk of the scope open on its thread as it is called and hands it on
// explicitly to whatever sends the call's later commands (the next key of
// show ID, the time after the date), which holds the walk's report back
// (Hold) until it has handed them on. Every command handed on so is followed
// to its end: answered, refused by the projector (with its reason), answered
// with what could not be taken (a value of the wrong type, a missing field:
// a failure, with its reason), or left without an answer. A command still
// waiting for its answer as the application closes was not waited for, which
// is no want of an answer: it is logged as such and counted nowhere. Once the
// walk has shown its own toast and every command has ended, the projectors
// that left a command unanswered, those that refused one and those whose
// answer failed are counted to the report function, once, and their
// addresses and every reason logged.
//
// Threads: the commands end on the device framework's and the connections'
// threads; report may be called on any thread, at most once.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class WalkReplies {
public:
    // How one command handed on ended.
    enum class Reply { Answered, Refused, Failed, Unanswered };

    // The projectors of one kind of end, and the reason most of them gave.
    struct Told {
        int count = 0;
        QString reason;
        bool otherReasons = false;
    };
    // What the walk's commands met, for its toasts.
    struct Summary {
        int unanswered = 0; // projectors that left a command unanswered
        Told refused;       // projectors that refused a command
        Told failed;        // projectors whose answer could not be taken
    };

    // word names the command in the log ("Power").
    WalkReplies(QString word, std::function<void(const Summary&)> report);

    // While a scope lives, the commands the wrappers hand on on this thread
    // are followed by replies.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<WalkReplies> replies);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<WalkReplies> previous;
    };
    // The walk whose scope is open on this thread; empty when none is.
    static std::shared_ptr<WalkReplies> current();

    // Keeps the walk from reporting while it lives: for commands still to
    // be handed on from a callback. An empty walk holds nothing.
    class Hold {
    public:
        explicit Hold(std::shared_ptr<WalkReplies> replies);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        const std::shared_ptr<WalkReplies>& walk() const { return replies; }

    private:
        std::shared_ptr<WalkReplies> replies;
    };

    // A command to the projector at address has been handed on. The log
    // and the report name projectors in the order their first command was.
    void handedOn(const QString& address);
    // A command handed on has ended; reason is the projector's, for a
    // refusal, and why its answer could not be taken, for a failure. An
    // unanswered end while the application closes was not waited for.
    void ended(const QString& address, Reply reply, const QString& reason = QString());
    // The walk has shown its toast: no more commands come.
    void walkEnded();

private:
    // The projectors that ended a command one way, and their reasons.
    struct Ends {
        QStringList addresses;              // each once
        QMap<QString, QStringList> reasons; // reason -> the addresses that gave it
        void add(const QString& address, const QString& reason);
    };

    // Called with the lock held; reports when everything has ended.
    void reportWhenDone(std::unique_lock<std::mutex>& lock);
    void release();
    // Called with the lock held: the addresses in the order of handing on.
    QStringList inOrder(const QStringList& addresses) const;
    // Called with the lock held: the count and the most frequent reason of
    // ends, and a log line per reason, made of what and the addresses.
    Told tell(const Ends& ends, const QString& what, QStringList& lines) const;

    const QString word;
    const std::function<void(const Summary&)> report;
    std::mutex mutex;
    int pending = 0;
    bool walkOver = false;
    bool reported = false;
    QStringList handedTo;   // addresses, each once, in the order of handing on
    QStringList unanswered; // addresses, each once
    QStringList notWaitedFor; // addresses, each once
    Ends refusals;
    Ends failures;
};
