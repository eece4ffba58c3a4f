#pragma once

// A call on another thread held where it runs until the test lets it go: for
// work that must be in flight while the test does something else. The first
// call to hold() is held; later ones pass. A guard ends a wait that would
// otherwise never end (the test's own step waiting for the held call), and
// letGoWhileHeld() then tells that the test's step came only after it.
// Share it (std::shared_ptr) with the code that holds, which may outlive the
// test's round.

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace Belvane::Testing {

class HeldCall {
public:
    static constexpr int GUARD_MS = 10000;

    void hold()
    {
        if (m_entered.exchange(true))
            return;
        QElapsedTimer guard;
        guard.start();
        while (!m_letGo && guard.elapsed() < GUARD_MS)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_letGoWhileHeld = m_letGo.load();
        m_ended = true;
    }

    bool entered() const { return m_entered; }
    void letGo() { m_letGo = true; }
    bool ended() const { return m_ended; }
    // The test let the call go before the guard did.
    bool letGoWhileHeld() const { return m_letGoWhileHeld; }

private:
    std::atomic<bool> m_entered{false};
    std::atomic<bool> m_letGo{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_letGoWhileHeld{false};
};

} // namespace Belvane::Testing
