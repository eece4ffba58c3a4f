#pragma once

// The thread a TCP client lives on: it runs nothing but an event loop.
//
// Requests are queued to it one after another while commands run, often
// within microseconds of the last one it handled. Those who queue one say so
// (requestQueued(), and requestTaken() as it runs); when the loop is about to
// sleep right after a request with none left in its queue, it first spins a
// while for the next (see SpinWait.h), so that a request queued meanwhile is
// written without the thread having to be woken; it delivers that request
// from the spin, as the loop would, sparing the loop's pass (a poll and the
// read of its wake-up) before it. Other events (notifications
// that keep arriving) never make it spin.
//
// Other threads post to its objects through its gate (posts()), so that the
// thread does not finish while a post to it is still under way.

#include "dravo/connection/PostGate.h"
#include "platform/device/SpinWait.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace Tavrenna::DravoDevice {

class TcpClientThread : public QThread {
public:
    TcpClientThread();
    ~TcpClientThread() override;

    // Ends every transport thread of the process and waits for them: each
    // client's waits and connection attempts end at once (see
    // TcpClient::stopWaiting), then each thread's loop, once it has run what
    // was queued to it already (a closed connection's farewell and its
    // client's end), within QUEUED_WORK_MS; a loop still busy then ends
    // after its current event. Runs by itself as the application object is
    // destroyed, after the application's own closing steps, so that no
    // transport thread still runs while the process tears down what the
    // network code uses. Call it on the thread that made the transport
    // threads (the GUI thread).
    static void stopAll();

    // How many transport threads have not finished yet: started ones whose
    // loop still runs, or that are still finishing. None once stopAll has
    // returned. Not on a transport thread.
    static int unfinished();

    // How long stopAll lets the transport threads run what was queued to
    // them: a read in flight ends within about a tenth of that, and the
    // farewells need no answer.
    static constexpr int QUEUED_WORK_MS = 1000;

    // The gate for posts from other threads; it outlives the thread object
    // for whoever holds it, and is closed once the thread's loop is over.
    std::shared_ptr<PostGate> posts() const { return m_posts; }

    // Called after queueing a request to an object of this thread (after the
    // post: the request may have run already).
    void requestQueued() { m_queued.fetch_add(1, std::memory_order_release); }
    // Called on this thread as a queued request runs.
    void requestTaken()
    {
        m_queued.fetch_sub(1, std::memory_order_relaxed);
        m_afterRequest = true;
    }

protected:
    void run() override;

private:
    void beforeSleep();
    // Ends the loop behind the events queued to it so far.
    void quitAfterQueued();

    const std::shared_ptr<PostGate> m_posts = std::make_shared<PostGate>();
    std::atomic<int> m_queued{0}; // requests queued that have not run yet
    bool m_afterRequest = false; // a request ran since the loop last slept; this thread only
    Ostrabel::Device::SpinSite m_spinSite;
    // An object of this thread's while its loop runs, for calls queued to
    // the loop from elsewhere; guarded by m_loopMutex.
    QObject* m_loopContext = nullptr;
    std::mutex m_loopMutex;
};

} // namespace Tavrenna::DravoDevice
