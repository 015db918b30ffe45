#include "projects/model/MainWindow.h"

#include "projects/depth/PointerTool.h"
#include "projects/model/Project.h"
#include "projects/model/Toolbox.h"

namespace Ostrel::Projects {

void UpdateMainWindowTools(Project& project, const IKeyTables& keys)
{
    project.GetCommandHistory().HandleUndoRedoKeys(keys);
    const Qel::IntrusivePtr<Toolbox> toolbox = project.GetToolbox();
    const Qel::IntrusivePtr<_2DFootageToolbox> tools = toolbox ? toolbox->Get2DFootageToolbox() : nullptr;
    if (const Qel::IntrusivePtr<_2DFootageToolbox::PointerTool> pointer = tools ? tools->GetPointerTool() : nullptr)
        pointer->Update();
}

} // namespace Ostrel::Projects
