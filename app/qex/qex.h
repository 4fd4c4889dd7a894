// The effect-project player: a project file names 3D scene files and
// interface-layer files and lists timed operators (a kind, a target, 32
// parameter bytes and keys); every frame each operator acts once for every
// key active at the project time, with the key's enveloped value.
//
// Ownership: a project and everything qexLoadProject allocated or loaded for
// it (operators, keys, scene and interface records) stay in memory for the
// rest of the process; there is no release. The scene cache lives as long,
// and qexInit forgets it (not its scenes) for a new start.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ife_layers.h"
#include "base/saturate.h"
#include "app/q3d/q3d_types.h"
#include "app/qex/qex_blur.h"

// The array bounds of the project file: indices 0 to 100.
inline constexpr int32_t QEX_MAX_SCENES = 101;
inline constexpr int32_t QEX_MAX_INTERFACES = 101;
inline constexpr int32_t QEX_MAX_OPERATORS = 101;
inline constexpr int32_t QEX_MAX_KEYS = 101;

inline constexpr int32_t QEX_CACHE_SIZE = 256;
inline constexpr int32_t QEX_CLOUD_POINTS = 20001;
inline constexpr int32_t QEX_NOISE_TEXTURES = 32;
inline constexpr int32_t QEX_RENDER_TEXTURES = 8;

struct QEX_Key {
  int32_t start, end;  // project time, both ends inclusive
  uint8_t easing;      // 0 linear, 1 and 2 eased
  int32_t startValue, middleValue, endValue;
};
using qex_key_array = QEX_Key[QEX_MAX_KEYS];

struct QEX_Operator {
  int32_t kind;
  int32_t target;  // a scene, or an interface for kind 1002
  uint8_t params[32];
  QEX_Key* keys;   // keyCount keys
  int32_t keyCount;
  q3dShortString name;  // stored, used by nothing
};
using qex_operator_array = QEX_Operator[QEX_MAX_OPERATORS];
using ife_interface_array = ife_interface[QEX_MAX_INTERFACES];

struct QEX_Project {
  q3dShortString name;
  int32_t values[4];  // stored, used by nothing
  int32_t sceneCount, interfaceCount, operatorCount;
  QEX_Operator* operators;   // operatorCount
  _3DQ_SCENE* scenes;        // sceneCount
  ife_interface* interfaces; // interfaceCount
};

extern float qexScreenScaleX, qexScreenScaleY;
extern std::string qexCacheNames[QEX_CACHE_SIZE];
extern _3DQ_SCENE* qexCacheScenes[QEX_CACHE_SIZE];
extern int32_t qexCacheCount;
struct QEX_Cloud {
  float x[QEX_CLOUD_POINTS], y[QEX_CLOUD_POINTS], z[QEX_CLOUD_POINTS], w[QEX_CLOUD_POINTS];
};
extern QEX_Cloud qexCloud;
extern int32_t qexNoiseTextures[QEX_NOISE_TEXTURES];
extern int32_t qexRenderTextures[QEX_RENDER_TEXTURES];
// Shader programs of the shader passes; nothing assigns them, and with 0
// the passes draw with fixed function.
extern uint32_t qexShaderA, qexShaderB;

// Prepares the cache, the point cloud, the screen scale and the noise and
// render textures for a screen size; needs a current GL context.
void qexInit(int32_t width, int32_t height);
// Loads a project file with its scenes and interfaces. A file that does not
// open or breaks its format ends the process through the run-time fault.
void qexLoadProject(QEX_Project& project, std::string_view fileName);
// Plays every operator at the project time.
void qexRender(QEX_Project& project, float time);
// A key's value at t.
float qexEnvelope(uint8_t easing, float start, float end, float startValue, float middleValue,
                  float endValue, float t);
// Eased blends from a to b at u in 0 to 1 (an easing above 2 is linear).
float qexEaseIn(uint8_t easing, float a, float b, float u);
float qexEaseOut(uint8_t easing, float a, float b, float u);
// Adds a full-screen quad of a random noise texture.
void qexNoiseOverlay(float intensity);
// The part of a path after its last backslash or slash.
std::string qexFileName(std::string_view path);
void qexNop(const void* pointer, std::string_view name);
// A bolt from P to the centre of face f of object 0 of the project's first
// scene; without that face it draws nothing but takes its random draws.
void qexLightning(const QEX_Project& project, _3DQ_VECTOR p, int32_t f);

namespace app::qex {

// Sizes of the file's parts.
inline constexpr size_t kHeaderSize = 284;
inline constexpr size_t kPathSize = 256;
inline constexpr size_t kOperatorSize = 304;
inline constexpr size_t kKeySize = 24;

// A project as its file gives it, owning its arrays; the record's operators
// and keys point into them (scenes and interfaces stay null).
struct ProjectFile {
  QEX_Project project{};
  std::vector<q3dShortString> scenePaths, interfacePaths;
  std::vector<QEX_Operator> operators;
  std::vector<std::vector<QEX_Key>> keys;
};

// Reads project bytes: 0, or -1 with the fault in *error (out is then
// empty). Counts must lie in 0 to 101 and every part must be there.
int32_t parseProject(std::span<const uint8_t> bytes, ProjectFile& out, std::string* error);

// Whether a key acts at the time: start <= Trunc(time) <= end.
bool keyActive(const QEX_Key& key, float time);

// A real as an integer the way the player rounds key values: saturated,
// NaN as 0 (nearest, halves to even; or toward zero).
using base::roundToInt32;
using base::truncToInt32;

// The corners of a bolt from p to t in n steps with the jitter of the
// inner corners (jitter[s - 1] for corner s): n + 1 corners, the first
// exactly p and the last exactly t.
std::vector<_3DQ_VECTOR> boltCorners(_3DQ_VECTOR p, _3DQ_VECTOR t, const std::vector<_3DQ_VECTOR>& jitter);

}  // namespace app::qex
