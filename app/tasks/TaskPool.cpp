#include "app/tasks/TaskPool.h"

namespace TaskPool {

QThreadPool* instance()
{
    // Like Qt's global pool, it waits for its tasks when the process ends.
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(MAX_THREADS);
        return true;
    }();
    Q_UNUSED(sized);
    return &pool;
}

void waitForDone()
{
    instance()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace TaskPool
