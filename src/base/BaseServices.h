#pragma once
// The process-wide objects of the base library: the main and the background dispatch queues,
// the background thread, the two worker pools and the list of GL buffer names awaiting deletion.
//
// Life cycle, all on the main thread:
//   StartBaseServices()      creates them (before any of them is used)
//   StartBackgroundThread()  once the GL context exists; adopts the main queue for this thread
//   RunFrameServices()       once per frame, after the widget trees are updated
//   StopBackgroundThread()   at GL teardown
//   ShutdownBaseServices()   tears everything down in a fixed order
// The accessors answer null while the services are not started.
#include "base/BackgroundThread.h"
#include "base/GlBufferDeletion.h"
#include "base/ProcedureQueue.h"
#include "base/ThreadPool.h"

namespace Qel {

// False when an object could not be created; whatever was created is torn down again. True
// at once when the services already run.
bool StartBaseServices();
// Releases the clipboard payload, stops the background thread if it still runs, then destroys,
// in this order: the main queue and
// the background queue (each running what is still pending), the two pools (waiting for their
// batches and joining their workers), and the GL buffer list after deleting what it holds.
void ShutdownBaseServices();

// False when the services are not started or the thread cannot be created.
bool StartBackgroundThread();
// Serves the main queue until both queues are idle, ends the background thread and runs what is
// left in both queues on this thread.
void StopBackgroundThread();

// The per-frame call-in: drains the main queue, then deletes the pending GL buffers.
void RunFrameServices();

ProcedureQueue* GetMainQueue();
ProcedureQueue* GetBackgroundQueue();
// The pool of the collision map's ray queries.
Threading::ThreadPool* GetFirstWorkerPool();
// The pool of depth interpolation, position maps, mesh blocks and reducer rows.
Threading::ThreadPool* GetSecondWorkerPool();
GlBufferDeletion* GetGlBufferDeletion();

} // namespace Qel
