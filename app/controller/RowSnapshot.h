#pragma once

// What a walk on the thread pool knows of one row that passed the row test:
// read on the GUI thread when the command starts, so the worker never reads
// the list model. The wrapper is shared: removing the row while the walk runs
// does not free it under the walk.

#include <QString>

#include <memory>

class DravoCommandWrapper;

struct RowSnapshot {
    QString address;
    QString powerColour;
    std::shared_ptr<DravoCommandWrapper> wrapper;
};
