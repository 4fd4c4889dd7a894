// The 3D engine's drawing counters (see q3d_counters.h).
#include "app/q3d/q3d_counters.h"

int32_t q3dFacesDrawn = 0;
int32_t q3dObjectsDrawn = 0;
int32_t q3dParticlesDrawn = 0;
