// The weather module's entry and accessors are inline (meteo_module.h); the
// work lives in weather.cpp.
#include "fate/watersystem/meteo_module.h"
