// The effect player's drawing parts shared by the renderer and the fixed
// effects (GL with the production's entry points).
#pragma once

#include <initializer_list>
#include <vector>

#include "app/gl_unit.h"
#include "app/qex/qex.h"

namespace app::qex {

// The 16-bit number of parameter bytes i and i + 1 (low byte first).
int32_t u16(const QEX_Operator& op, int i);
// A scene of the project, an object of a scene, or null when not there.
_3DQ_SCENE* sceneAt(const QEX_Project& p, int32_t index);
_3DQ_OBJECT* objectAt(_3DQ_SCENE* scene, int32_t index);
// Loads the identity into each matrix in turn (the last stays current).
void identity(std::initializer_list<GLenum> modes);

// The fixed effects, kinds 4001 to 4006.
void effectFlicker(QEX_Project& p, const QEX_Operator& op, float v);
void effectRing(QEX_Project& p, const QEX_Operator& op, float v);
void effectGrid(QEX_Project& p, const QEX_Operator& op, float v);
void effectLightning(QEX_Project& p, const QEX_Operator& op, float v);
void effectCloud(QEX_Project& p, const QEX_Operator& op, float v);
void effectEmitterSwitch(QEX_Project& p, const QEX_Operator& op, float v);

}  // namespace app::qex
