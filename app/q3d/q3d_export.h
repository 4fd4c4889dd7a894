// The engine's geometry tools that need no OpenGL: a point rotated by two
// angles, and every object's positions and faces written as text.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/q3d/q3d_types.h"

// Rotation by b (radians) about the y axis, then by a about the x axis.
_3DQ_VECTOR shaderRotatePoint(float x, float y, float z, float a, float b);
// Writes base + "v" (per object: its name, a line of one blank, then
// "n x y z" per vertex) and base + "f" (the same with "n a b c" per face),
// CR LF text: 0, or -1 when a file cannot be created.
int32_t q3dExportGeometryText(const _3DQ_SCENE& scene, std::string_view basePath);
