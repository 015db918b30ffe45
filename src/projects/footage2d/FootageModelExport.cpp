#include "projects/footage2d/FootageModelExport.h"

#include <atomic>

namespace Ostrel::Projects::Detail {

namespace {
std::atomic<FootageModelExportEntry> installedEntry{nullptr};
} // namespace

FootageModelExportEntry SetFootageModelExportEntry(FootageModelExportEntry entry)
{
    return installedEntry.exchange(entry);
}

FootageModelExportEntry GetFootageModelExportEntry()
{
    return installedEntry.load();
}

} // namespace Ostrel::Projects::Detail
