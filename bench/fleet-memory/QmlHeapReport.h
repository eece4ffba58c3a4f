#pragma once

// The script engine's heap as its collector reports it after each
// collection. Qt keeps the figures private; its collector writes them to
// the logging categories qt.qml.gc.* when those are turned on (before the
// engine is made). install() turns them on and reads the figures off their
// messages (which go no further), handing every other message on to the
// handler installed before.

namespace QmlHeapReport {

// Call before the first QML engine is made and after the program's own
// message handler is in place.
void install();

// kB at the last collection, -1 before the first one.
long allocatedKb();
long usedKb();
long largeItemsKb();

} // namespace QmlHeapReport
