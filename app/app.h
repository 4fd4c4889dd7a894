// The production's public names.
#pragma once

#include "app/registry.h"

// The production's other units add their headers here as they arrive.
#if __has_include("app/wm_binding.h")
#include "app/wm_binding.h"
#endif
#if __has_include("app/tl_binding.h")
#include "app/tl_binding.h"
#endif
#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/txm_registry.h"
#include "app/ife_layers.h"
#include "app/q3d/q3d_textures.h"
#include "app/random.h"
#include "app/show_clock.h"
#include "app/show_data.h"
#include "app/setup.h"
#include "app/dialogs.h"
#include "app/q3d/q3d_counters.h"
#include "app/qex/qex_blur.h"
#include "app/timeline/timeline.h"
#include "app/debug_font.h"
#include "app/show_state.h"
#include "app/main_program.h"
#include "app/q3d/q3d_types.h"
#include "app/q3d/q3d_scene_file.h"
#include "app/q3d/q3d_engine.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_export.h"
#include "app/q3d/q3d_config.h"
#include "app/q3d/q3d_particles.h"
#include "app/q3d/q3d_screen.h"
#include "app/q3d/q3d_shader.h"
#include "app/q3d/q3d_shadow_gl.h"
#include "app/q3d/q3d_precalc.h"
#include "app/q3d/q3d_shadow_cpu.h"
#include "app/q3d/q3d_upload.h"
#include "app/q3d/q3d_scene_textures.h"
#include "app/q3d/q3d_draw.h"
#include "app/q3d/q3d_render.h"
