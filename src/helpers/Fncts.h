#pragma once

// The shared helper module: include this to reach every Fncts:: routine and flag.
#include "helpers/FnctsData.h"
#include "helpers/DiskMemory.h"
#include "helpers/FnctsDialogs.h"
#include "helpers/FnctsEnergy.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsSounds.h"
#include "helpers/FnctsState.h"
#include "helpers/FnctsTexts.h"
#include "helpers/FnctsWindows.h"
