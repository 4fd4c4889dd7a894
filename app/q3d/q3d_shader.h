// Shader programs from a vertex-shader file and a pixel-shader file through
// the shader-object extension's entry points. Nothing in the show calls it.
#pragma once

#include <string_view>

#include "wm/gl_list.h"

// Creates the program and the two shaders, reads both files through the file
// layer, compiles, attaches and links. A compile or link that reports a
// non-empty info log (warnings too) or a failed status is logged and nothing
// else: the three handles are returned whatever the outcome, and nothing is
// deleted. A file that does not open (the file layer's error callback runs)
// gives an empty source. Without the entry points it logs and returns zero
// handles. Needs a current OpenGL context; main thread only.
void shaderLoad(GLhandleARB& vertexShader, GLhandleARB& pixelShader, GLhandleARB& program,
                std::string_view vertexPath, std::string_view pixelPath);
