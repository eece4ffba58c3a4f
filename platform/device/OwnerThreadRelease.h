#pragma once

// Where the last reference to an object goes when a framework thread lets go
// of it: to the thread that made the object (its owner), which destroys it
// when it next handles its events. An object bound to its owner's thread (a
// device that holds a Qt connection, say) is thus never destroyed on a worker.
//
// A reference that may be the last one is parked with the owner's thread. At
// most one reference per object is parked at a time; while one is, every
// other reference a framework thread lets go of is dropped at once, since the
// parked one keeps the object alive. Without an event loop on the owner's
// thread (or once that thread has ended) references are dropped where they are.

#include <memory>

class QThread;

namespace Tavrenna::Ostrabel::Device {

class OwnerThreadRelease {
public:
    // The calling thread becomes the owner.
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
    bool m_parked = false; // guarded by the agents' mutex
};

} // namespace Tavrenna::Ostrabel::Device
