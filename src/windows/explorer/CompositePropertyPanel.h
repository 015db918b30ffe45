#pragma once
// The explorer's composite property panel lives in CompositeProperty.h.
#include "windows/explorer/CompositeProperty.h"
