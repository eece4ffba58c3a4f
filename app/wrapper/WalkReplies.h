#pragma once

// The replies to the commands that one walk over the checked projectors hands
// on. The walk opens a Scope around its wrapper calls; every command a wrapper
// hands on on that thread meanwhile is followed to its end. Once the walk has
// shown its own toast and every command has ended, the projectors whose
// command failed (no answer in time, an error reply, a lost link) are counted
// to the report function, once, and their addresses logged.
//
// Threads: the commands end on the device framework's threads; report may be
// called on any thread, at most once.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class WalkReplies {
public:
    // word names the command in the log ("Power").
    WalkReplies(QString word, std::function<void(int unanswered)> report);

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

    // A command has been handed on.
    void handedOn();
    // A command handed on has ended; answered is false when it failed.
    void ended(const QString& address, bool answered);
    // The walk has shown its toast: no more commands come.
    void walkEnded();

private:
    // Called with the lock held; reports when everything has ended.
    void reportWhenDone(std::unique_lock<std::mutex>& lock);

    const QString word;
    const std::function<void(int)> report;
    std::mutex mutex;
    int pending = 0;
    bool walkOver = false;
    bool reported = false;
    QStringList unanswered; // addresses, each once
};
