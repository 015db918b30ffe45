#pragma once
// The explorer's footage property panel lives in FootageProperty.h.
#include "windows/explorer/FootageProperty.h"
