// The water-temperature module's entries and accessors are inline
// (temperature_module.h); the work lives in water_temperature.cpp and
// temperature_file.cpp.
#include "fate/watersystem/temperature_module.h"
