// UTC times as text now live in archive/time/utc_time.h; this name forwards there for the
// SatNOGS fetch and its tests until they name the new place.
#pragma once

#include "archive/time/utc_time.h"
