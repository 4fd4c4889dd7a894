// The 3D engine's records: a scene with its materials, objects, eight lights,
// keyframed camera, emitters and particles, the small value records they are
// built from, and the seven vector routines.
//
// Widths follow the scene file: a Byte is uint8_t, a LongInt int32_t, a Word
// uint16_t, a Single float. A Boolean is a uint8_t holding any byte (0 false,
// anything else true): a file byte of 2 must stay a defined value, which a C++
// bool holding 2 is not. The value records that the scene file stores are read
// straight into memory, so their sizes are fixed below.
//
// Array fields point at the first element of an array allocated to exactly the
// length its count gives; the array types name the engine's bound (at most
// Q3D_MAX_ELEMENTS elements, indices 0 to 500,000).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Bounds of the engine's arrays, checked by the scene loader.
inline constexpr int32_t Q3D_MAX_ELEMENTS = 500001;   // any per-object or key array
inline constexpr int32_t Q3D_MAX_MATERIALS = 5001;    // _3DQ_MATERIAL_ARRAY
inline constexpr int32_t Q3D_MAX_OBJECTS = 8001;      // _3DQ_OBJECT_ARRAY
inline constexpr int32_t Q3D_LIGHTS = 8;              // a scene's lights, 0 to 7
inline constexpr int32_t Q3D_MAX_SCENES = 101;        // _3dq_scene_array
inline constexpr int32_t Q3D_PARTICLE_POOL = 5000;    // particles per loaded scene

// A length byte followed by up to 255 characters; bytes past the length are
// kept as they lie (the scene file stores all 256).
struct q3dShortString {
  uint8_t length;
  char text[255];
};

// The string's characters.
inline std::string_view q3dStrView(const q3dShortString& s) {
  return std::string_view(s.text, s.length);
}

// Stores text cut at 255 characters; the bytes past it become zero.
inline void q3dStrSet(q3dShortString& s, std::string_view text) {
  if (text.size() > sizeof s.text) text = text.substr(0, sizeof s.text);
  std::memset(s.text, 0, sizeof s.text);
  if (!text.empty()) std::memcpy(s.text, text.data(), text.size());
  s.length = static_cast<uint8_t>(text.size());
}

struct _3DQ_VECTOR {
  float x, y, z;
};
struct _3DQ_RGB {
  float r, g, b;
};
struct _3DQ_RGBA {
  float r, g, b, a;
};
struct _3DQ_FOGPARAM {
  float density, start, end;
};
struct _3DQ_MATRIX {
  float m[4][4];  // row after row
};
struct _3DQ_KEYVECTOR {
  int32_t frame;
  float x, y, z;
};
struct _3DQ_KEYQUAT {
  int32_t frame;
  float x, y, z, w;
};
struct _3DQ_TEXTCOORD {
  float u, v;
};
// A triangle's three vertex numbers; in a neighbour list the faces across its
// three edges, -1 for none.
struct _3DQ_FACE {
  int32_t a, b, c;
};
struct _3DQ_PLANE {
  float a, b, c, d;
};

static_assert(sizeof(q3dShortString) == 256);
static_assert(sizeof(_3DQ_VECTOR) == 12 && sizeof(_3DQ_RGB) == 12 && sizeof(_3DQ_FOGPARAM) == 12);
static_assert(sizeof(_3DQ_RGBA) == 16 && sizeof(_3DQ_MATRIX) == 64);
static_assert(sizeof(_3DQ_KEYVECTOR) == 16 && sizeof(_3DQ_KEYQUAT) == 20);
static_assert(sizeof(_3DQ_TEXTCOORD) == 8 && sizeof(_3DQ_FACE) == 12);

// An object's emitter.
struct _3DQ_PARTICLEDATA {
  uint8_t particleenabled;
  _3DQ_VECTOR deltavector;        // velocity of a new particle, per update
  _3DQ_VECTOR deltavectorspread;  // per-axis random variation of it
  _3DQ_RGB color;
  _3DQ_RGB colorspread;           // stored and written, read by nothing
  uint8_t colorattrib;            // 1 fade, 2 shrink, 4 fade in, 8 grow
  float power;                    // life of a new particle
  float deltapower;               // life lost per update
  int32_t newparticle;            // particles emitted per update
  q3dShortString particletexture;
  int32_t texture;
  float size;                     // half-diagonal of a particle's quad
};

struct _3DQ_PARTICLE {
  uint8_t free;
  _3DQ_VECTOR position;
  _3DQ_RGB color;
  _3DQ_VECTOR velocity;
  uint8_t colorattrib;
  float power;
  float deltapower;
  int32_t emitter;
};

using _3DQ_VECTOR_ARRAY = _3DQ_VECTOR[Q3D_MAX_ELEMENTS];
using _3DQ_RGB_ARRAY = _3DQ_RGB[Q3D_MAX_ELEMENTS];
using _3DQ_TEXTCOORD_ARRAY = _3DQ_TEXTCOORD[Q3D_MAX_ELEMENTS];
using _3DQ_FACE_ARRAY = _3DQ_FACE[Q3D_MAX_ELEMENTS];
using _3DQ_PLANE_ARRAY = _3DQ_PLANE[Q3D_MAX_ELEMENTS];
using _3DQ_KEYVECTOR_ARRAY = _3DQ_KEYVECTOR[Q3D_MAX_ELEMENTS];
using _3DQ_KEYQUAT_ARRAY = _3DQ_KEYQUAT[Q3D_MAX_ELEMENTS];
using _3DQ_PARTICLE_ARRAY = _3DQ_PARTICLE[Q3D_MAX_ELEMENTS];
using wordARRAY = uint16_t[Q3D_MAX_ELEMENTS];
using booleanARRAY = uint8_t[Q3D_MAX_ELEMENTS];

struct _3DQ_MATERIAL {
  q3dShortString name;
  q3dShortString texturename;  // "$framebuffer$.jpg": screen-texture slot 0
  float transparency;
  int32_t texture;
  float utile, vtile;
  uint8_t bitDepth;            // 24 or 32
  uint8_t textured;
  _3DQ_RGB ambient, diffuse, specular;
  int32_t shine;
  q3dShortString envmaptexture;
  uint8_t envmap;
  int32_t envTexture;
  int32_t magtype;             // 0 nearest, 1 linear, 2 nearest mipmap, 3 linear mipmap
  uint8_t receivelight;
  float alphatest;
  uint8_t depthtest;           // 0 on, 1 no writes, 2 test off, 3 test and writes off
  uint8_t blend;               // 0 none, 1 add, 2 alpha, 3 inverse alpha, 4 colour
  uint8_t texturewrap;         // 1 clamp, else repeat
  float constantalpha;
  float flaresize;             // above 0: a flare of this half-size
  uint8_t spareFlag;
  uint8_t depthFunc;           // 0 less, 1 lequal, 2 equal, 3 greater, 4 gequal
  _3DQ_RGB envColor;
  float envAlpha;
  uint8_t envAlphaBlend;
};

struct _3DQ_OBJECT {
  uint8_t rendermode;          // 1: the flare occluder draws the strip
  uint8_t hasNormals, hasUVs, hasColors;
  uint8_t visible;
  q3dShortString name;
  int32_t vertexCount, faceCount;
  int32_t material;
  int32_t posKeyCount, rotKeyCount, scaleKeyCount;
  int32_t stripLength;
  uint8_t backfacecull;
  int32_t passno;              // 0 standard, 1 transparent, 2 alpha-channel texture
  uint8_t distanceMode;        // 0 always, 1 within distanceLimit, else never
  int32_t faceBuffer, vertexBuffer, normalBuffer, uvBuffer;
  _3DQ_MATRIX matrix;
  _3DQ_VECTOR pivot;
  _3DQ_RGB flareColor;
  _3DQ_PARTICLEDATA particle;
  uint8_t flagA, flagB;
  _3DQ_VECTOR angles;          // degrees about x, then y, then z
  _3DQ_VECTOR scroll;
  uint16_t* strip;             // wordARRAY, stripLength
  _3DQ_FACE* faces;            // faceCount
  _3DQ_FACE* origFaces;        // faceCount
  _3DQ_VECTOR* vertices;       // vertexCount
  _3DQ_VECTOR* tangents;
  _3DQ_VECTOR* binormals;
  _3DQ_RGB* colors;            // when hasColors
  _3DQ_TEXTCOORD* uvs;         // when hasUVs
  _3DQ_VECTOR* normals;        // when hasNormals
  _3DQ_VECTOR* faceNormals;
  _3DQ_KEYVECTOR* posKeys;
  _3DQ_KEYQUAT* rotKeys;
  _3DQ_KEYVECTOR* scaleKeys;
  _3DQ_PLANE* facePlanes;
  _3DQ_FACE* neighbours;
  uint8_t* lightFacing;        // booleanARRAY, one per face
  uint8_t* contour;            // booleanARRAY, three per face
  _3DQ_VECTOR* centres;
  uint8_t castsShadow;
  uint8_t sceneLit;
  uint8_t fogOn;
  uint8_t fogMode;             // 0 linear, 1 exp, 2 exp2
  _3DQ_FOGPARAM fogParam;
  _3DQ_RGBA fogColor;
};

struct _3DQ_LIGHT {
  q3dShortString name;
  _3DQ_VECTOR pos;
  int32_t keyCount;
  _3DQ_RGB ambient, diffuse, specular;
  uint8_t enabled;
  _3DQ_KEYVECTOR* keys;        // keyCount
};

using _3DQ_MATERIAL_ARRAY = _3DQ_MATERIAL[Q3D_MAX_MATERIALS];
using _3DQ_OBJECT_ARRAY = _3DQ_OBJECT[Q3D_MAX_OBJECTS];

struct _3DQ_SCENE {
  int32_t chunkCount;
  uint8_t versionMajor, versionMinor;
  q3dShortString name;
  int32_t reserved1;
  int32_t materialCount;
  int32_t objectCount;
  int32_t maxPassNo;
  float camerafov, cameranear, camerafar;  // field of view in radians
  int32_t cameraPosKeyCount, cameraTargetKeyCount;
  int32_t maxFaces;
  int32_t volumeQuadCount;
  _3DQ_MATERIAL* materials;                // materialCount
  _3DQ_OBJECT* objects;                    // objectCount
  _3DQ_KEYVECTOR* cameraPosKeys;
  _3DQ_KEYVECTOR* cameraTargetKeys;
  _3DQ_VECTOR* cameraPosEase;              // one tangent per key
  _3DQ_VECTOR* cameraTargetEase;
  _3DQ_PARTICLE* particles;                // particleCount
  _3DQ_VECTOR* volumeVertices;
  _3DQ_FACE* volumeIndices;
  int32_t volumeVertexBuffer, volumeIndexBuffer;
  _3DQ_LIGHT lights[Q3D_LIGHTS];
  void* reserved3;
  int32_t reserved4;
  int32_t particleCount;
  float distanceLimit;
  float extrusion;
  float sceneFactor;
};

using _3dq_scene_array = _3DQ_SCENE[Q3D_MAX_SCENES];

// The vector routines compute in extended precision and round each component
// of the result to a Single once, at the end.
_3DQ_VECTOR q3dVecZero();
_3DQ_VECTOR q3dVecAdd(_3DQ_VECTOR a, _3DQ_VECTOR b);
_3DQ_VECTOR q3dVecSub(_3DQ_VECTOR a, _3DQ_VECTOR b);
_3DQ_VECTOR q3dVecScale(_3DQ_VECTOR v, float s);
_3DQ_VECTOR q3dVecCross(_3DQ_VECTOR a, _3DQ_VECTOR b);
float q3dVecLength(_3DQ_VECTOR v);
// v divided by its length (itself rounded to a Single), with no tolerance;
// (0, 0, 0) when the length is exactly 0.
_3DQ_VECTOR q3dVecNormalize(_3DQ_VECTOR v);
