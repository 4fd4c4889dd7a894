// The 3D engine's drawing counters: what it drew since the caller last
// zeroed them. The frame loop zeroes them before the timeline draws.
#pragma once

#include <cstdint>

extern int32_t q3dFacesDrawn;
extern int32_t q3dObjectsDrawn;
extern int32_t q3dParticlesDrawn;
