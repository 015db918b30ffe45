#include "framework/app/BaseHooks.h"

namespace Zorbel {

bool StartDispatch() { return true; }
void StopDispatch() {}
void DrainMainQueue() {}
void DeleteQueuedGlBuffers() {}
void InstallGlBufferDeleter(PFNGLDELETEBUFFERSARBPROC) {}

} // namespace Zorbel
