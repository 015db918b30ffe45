#pragma once
// What the frame needs of the base services: the dispatch threads, the main queue and the list
// of GL buffer names that other threads released.
#include "platform/Gl.h"

namespace Zorbel {

// Makes the calling thread the owner of the main queue and starts the background thread.
bool StartDispatch();
// Drains both queues, stops the background thread and joins it.
void StopDispatch();
// Runs what other threads posted to the main thread.
void DrainMainQueue();
// Deletes the GL buffer names queued by any thread (main thread only).
void DeleteQueuedGlBuffers();
// The GL call that buffer deletion uses (null: none, names stay queued).
void InstallGlBufferDeleter(PFNGLDELETEBUFFERSARBPROC deleter);

} // namespace Zorbel
