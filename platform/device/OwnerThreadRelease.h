#pragma once

// Where the last reference to an object goes when a framework thread lets go
// of it: to the thread that made the object (its owner), which destroys it
// when it next handles its events. An object bound to its owner's thread (a
// device that holds a Qt connection, say) is thus never destroyed on a worker.
//
// A reference that may be the last one is parked with the owner's thread. At
// most one reference per object is parked at a time; while one is, every
// other reference a framework thread lets go of is dropped at once, since the
// parked one keeps the object alive.
//
// A reference is parked only with a thread that runs its event loop: the
// application's main thread, or a thread that was running its loop when it
// made the object. A thread that merely has an event dispatcher but never
// runs its loop (a task of a thread pool, say) would hold what is parked
// with it until it ends; nothing bound to such a thread is ever served
// there, so references are dropped where they are instead, as they are
// without an event dispatcher or once the owner's thread has ended.

#include <memory>

class QThread;

namespace Tavrenna::Ostrabel::Device {

class OwnerThreadRelease {
public:
    // The calling thread becomes the owner; whether it runs its event loop is
    // told here, since only the thread itself can tell.
    OwnerThreadRelease();
    ~OwnerThreadRelease();
    OwnerThreadRelease(const OwnerThreadRelease&) = delete;
    OwnerThreadRelease& operator=(const OwnerThreadRelease&) = delete;

    // Lets go of reference (a reference to the object this belongs to); the
    // pointer is empty afterwards.
    void release(std::shared_ptr<void>& reference);

    QThread* owner() const { return m_owner; }

private:
    friend class OwnerThreadAgent;

    QThread* m_owner;
    // The owner serves the events sent to it (see above).
    const bool m_ownerRunsLoop;
    bool m_parked = false; // guarded by the agents' mutex
};

} // namespace Tavrenna::Ostrabel::Device
