#pragma once
// The tree rows as the project model sees them: the model keeps plain pointers to rows (a
// footage's view link, a composite's tree node), tests the row's kind and relabels it after a
// change through the rows' virtual SetLabel; the explorer sets and clears those pointers
// through the model's setters.
#include "framework/widgets/TreeElement.h"

namespace Zorbel::Windows {

// What the model's links point at: any window, in practice a TreeFolder or a TreeItem.
using Window = IWindow;

} // namespace Zorbel::Windows
