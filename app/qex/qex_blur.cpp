// The vertical blur layer (see qex_blur.h).
#include "app/qex/qex_blur.h"

ife_interface vBlurInterface{};
