// The vertical blur layer of the effect player, which only the show loads
// ("v_blur.ife") and draws.
#pragma once

#include "app/ife_layers.h"

extern ife_interface vBlurInterface;
