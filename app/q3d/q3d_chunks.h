// The scene file's chunk tables, one list per kind of record, in the order
// the writer emits them: single fields X(id, element type, field) and arrays
// A(id, element type, pointer field, count field, tag text).
#pragma once

// Each list takes a macro and expands it once per entry, so one table can serve several uses. No
// id occurs twice across the seven lists, though they are not in rising order; a new entry needs
// an unused id, and sorting the entries would change the order of every expansion.
#define Q3D_SCENE_FIELDS(X)                                                            \
  X(87, 3, chunkCount) X(1, 1, versionMajor) X(2, 1, versionMinor) X(3, 8, name)        \
  X(4, 3, reserved1) X(5, 3, materialCount) X(6, 3, objectCount) X(7, 4, camerafov)     \
  X(8, 4, cameranear) X(9, 4, camerafar) X(10, 3, cameraPosKeyCount)                     \
  X(11, 3, cameraTargetKeyCount) X(84, 4, distanceLimit) X(90, 4, sceneFactor)

// The count fields named here are themselves records 10 and 11 of the list above. The camera
// tangents have no record: q3dBuildCameraEase computes them from these keys.
#define Q3D_SCENE_ARRAYS(A)                                                            \
  A(70, 10, cameraPosKeys, cameraPosKeyCount, " camera positions")                     \
  A(71, 10, cameraTargetKeys, cameraTargetKeyCount, " camera target positions")

// The name, envAlpha, envColor, envAlphaBlend, depthFunc and bitDepth have no key in the
// configuration text, so a configuration read leaves them as they are. Of these, bitDepth still
// matters there, because the writer derives blend and passno from it.
#define Q3D_MATERIAL_FIELDS(X)                                                         \
  X(12, 8, name) X(13, 8, texturename) X(14, 8, envmaptexture) X(15, 4, transparency)   \
  X(16, 4, utile) X(17, 4, vtile) X(18, 4, alphatest) X(19, 4, constantalpha)           \
  X(20, 4, flaresize) X(92, 4, envAlpha) X(93, 6, envColor) X(94, 13, envAlphaBlend)    \
  X(21, 3, magtype) X(22, 3, shine) X(23, 13, envmap) X(24, 13, receivelight)           \
  X(25, 13, textured) X(26, 1, depthtest) X(82, 1, depthFunc) X(27, 1, blend)           \
  X(28, 1, texturewrap) X(29, 1, bitDepth) X(30, 6, ambient) X(31, 6, diffuse)          \
  X(32, 6, specular)

// flagA and flagB (80, 81) are read but never written: they close the list
// and the writer stops before them.
#define Q3D_OBJECT_FIELDS(X)                                                           \
  X(33, 8, name) X(34, 3, vertexCount) X(35, 3, faceCount) X(36, 3, material)           \
  X(37, 3, posKeyCount) X(38, 3, rotKeyCount) X(39, 3, scaleKeyCount)                   \
  X(40, 3, stripLength) X(41, 3, passno) X(42, 13, hasUVs) X(43, 13, hasColors)         \
  X(44, 13, hasNormals) X(45, 13, visible) X(46, 13, backfacecull)                      \
  X(88, 13, castsShadow) X(89, 13, sceneLit) X(83, 1, distanceMode)                     \
  X(47, 1, rendermode) X(48, 12, matrix) X(49, 6, pivot) X(91, 6, scroll)               \
  X(95, 13, fogOn) X(96, 1, fogMode) X(97, 6, fogParam) X(98, 7, fogColor)              \
  X(59, 8, particle.particletexture) X(60, 3, particle.newparticle)                     \
  X(61, 4, particle.power) X(62, 4, particle.deltapower) X(63, 4, particle.size)        \
  X(64, 13, particle.particleenabled) X(65, 1, particle.colorattrib)                    \
  X(66, 6, particle.deltavector) X(67, 6, particle.deltavectorspread)                   \
  X(68, 6, particle.color) X(69, 6, particle.colorspread)                               \
  X(80, 13, flagA) X(81, 13, flagB)

// Several arrays share one count: vertexCount sizes vertices, colors, uvs and normals, and
// faceCount sizes faces, origFaces and neighbours. Changing a count therefore means resizing every
// array that names it, while the strip and the three key tracks each have a count of their own.
#define Q3D_OBJECT_ARRAYS(A)                                                           \
  A(50, 2, strip, stripLength, " triangle strip")                                      \
  A(51, 6, vertices, vertexCount, " vertex vectors")                                   \
  A(52, 9, faces, faceCount, " face list")                                             \
  A(99, 9, origFaces, faceCount, " orignal face list")                                 \
  A(86, 9, neighbours, faceCount, " connectivity list")                                \
  A(53, 6, colors, vertexCount, " vertex color list")                                  \
  A(54, 5, uvs, vertexCount, " UV coordinates")                                        \
  A(55, 6, normals, vertexCount, " vertex normals")                                    \
  A(56, 10, posKeys, posKeyCount, " position vectors")                                 \
  A(57, 11, rotKeys, rotKeyCount, " rotation quats")                                   \
  A(58, 10, scaleKeys, scaleKeyCount, " scale vectors")

// The scene list has no count of lights, as the scene holds a fixed Q3D_LIGHTS of them. The pos
// field is separate from the key track, and q3dLightPositionAt reads only the track.
#define Q3D_LIGHT_FIELDS(X)                                                            \
  X(72, 8, name) X(73, 3, keyCount) X(74, 13, enabled) X(75, 6, pos) X(76, 6, ambient)  \
  X(77, 6, diffuse) X(78, 6, specular)

// A track with keyCount 0 makes q3dLightPositionAt return (0, 0, 0), whatever pos holds.
#define Q3D_LIGHT_ARRAYS(A) A(79, 10, keys, keyCount, " light positions")
