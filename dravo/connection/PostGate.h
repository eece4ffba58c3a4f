#pragma once

// Lets other threads post events to the objects of one thread without that
// thread finishing under them.
//
// Qt queues a posted event under its queue's lock, then, with the lock let
// go, wakes the receiving thread's event dispatcher. By then the event may
// have run already, and when it ends the thread's loop (the end of a
// connection does) the thread may be finishing: it deletes its event
// dispatcher, and what went with deleteLater, while the post still wakes it.
// A post made through the gate holds the thread's finish back until it has
// returned; once the thread's loop is over the gate makes none, as an event
// posted then would never run.

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace Tavrenna::DravoDevice {

class PostGate {
public:
    // Runs post, which queues events to the thread's objects, unless the
    // thread's loop is over; true when it ran. From any thread.
    template <typename Post>
    bool post(Post&& post)
    {
        if (!enter())
            return false;
        const Leave leave{*this};
        post();
        return true;
    }

    // Queues call to run on receiver's thread, which is the gate's, unless
    // that thread's loop is over; true when it was queued.
    template <typename Call>
    bool invoke(QObject* receiver, Call&& call)
    {
        return post([&] { QMetaObject::invokeMethod(receiver, std::forward<Call>(call), Qt::QueuedConnection); });
    }

    // The thread's loop is over: waits until no post is under way, and
    // refuses every later one. On the thread, after its loop and before it
    // finishes.
    void close();

private:
    struct Leave {
        PostGate& gate;
        ~Leave() { gate.leave(); }
    };
    bool enter();
    void leave();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_underWay = 0;
    bool m_closed = false;
};

} // namespace Tavrenna::DravoDevice
