// SPDX-License-Identifier: MIT
#pragma once

// Qt's raster painting fills large areas with the help of the global thread
// pool and waits for its tasks. Qt 6.4 counts a pool thread that could not be
// made (a full process table: "QThread::start: Thread creation error") as
// running, and the task handed to it never runs: the GUI thread then waits
// for ever. So the pool's threads are all made at start, while they can be,
// and kept: the pool never needs to make one later, and a thread that could
// not be made at start leaves its tasks to the others.
namespace PaintThreads {

// Call once the application object exists, before anything is painted.
void makeAtStart();

} // namespace PaintThreads
