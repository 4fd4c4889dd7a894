// The 3D engine's object drawers (see q3d_draw.h).
#include "app/q3d/q3d_draw.h"

#include <cmath>

#include "app/gl_ext.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_counters.h"
#include "app/q3d/q3d_engine.h"

namespace gl = app::gl;

namespace q3d {

// Draws one object of a scene through fixed-function OpenGL, in four styles that share the helpers
// below. A drawer gets its object from drawable, which checks the arrays and both indices so that
// later code can index without tests. It then pushes the modelview matrix, sets the state its
// style needs, draws and pops. GL state other than that matrix carries over from one draw to the
// next, so helpers switch features off as well as on. The standard and the colour drawer also add
// to the drawing counters.
const _3DQ_OBJECT* drawable(const _3DQ_SCENE& scene, int32_t index) {
  if (!scene.objects || index < 0 || index >= scene.objectCount) return nullptr;
  const _3DQ_OBJECT& o = scene.objects[index];
  if (!scene.materials || o.material < 0 || o.material >= scene.materialCount) return nullptr;
  return &o;
}

// The product is taken in double and clamped before the cast, so a huge fraction cannot overflow
// the conversion. Truncation keeps whole triangles: fraction 0.5 of 5 faces is 2.5, so 2 faces and
// 6 indices.
int64_t fractionIndices(float fraction, int32_t faceCount) {
  if (faceCount <= 0) return 0;
  if (fraction < 0.0f) return int64_t(faceCount) * 3;
  const double faces = std::trunc(double(fraction) * double(faceCount));
  if (!(faces > 0.0)) return 0;  // also NaN
  return (faces >= double(faceCount) ? int64_t(faceCount) : int64_t(faces)) * 3;
}

// The index is not checked here, so the caller must pass one inside the scene. The test on
// posKeyCount is the one pushTransform makes, which keeps this point in step with the drawn
// object.
_3DQ_VECTOR animatedPivot(const _3DQ_SCENE& scene, int32_t index, float time) {
  const _3DQ_OBJECT& o = scene.objects[index];
  if (o.posKeyCount == 0) return o.pivot;
  return q3dVecAdd(o.pivot, q3dObjectPositionAt(scene, index, time));
}

}  // namespace q3d

namespace {

// Adds n to a drawing counter, wrapping as a 32-bit two's complement number.
void count(int32_t& counter, int32_t n) { counter = int32_t(uint32_t(counter) + uint32_t(n)); }

// Pushes the modelview matrix and applies the animated translation; with
// pivot, the rotation about the pivot too.
void pushTransform(const _3DQ_SCENE& scene, int32_t index, float time, bool pivot) {
  // The push is left open: the caller pops it with the modelview matrix selected.
  const _3DQ_OBJECT& o = scene.objects[index];
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glPushMatrix();
  if (o.posKeyCount != 0) {
    const _3DQ_VECTOR p = q3dObjectPositionAt(scene, index, time);
    gl::glTranslatef(p.x, p.y, p.z);
  }
  if (!pivot) return;
  // GL applies the last call to a vertex first: pivot to the origin, turns in degrees about z, y
  // and x, then back. With pivot (10, 0, 0) and angles.z 90, the vertex (11, 0, 0) becomes (1, 0,
  // 0), (0, 1, 0) and finally (10, 1, 0).
  gl::glTranslatef(o.pivot.x, o.pivot.y, o.pivot.z);
  gl::glRotatef(o.angles.x, 1, 0, 0);
  gl::glRotatef(o.angles.y, 0, 1, 0);
  gl::glRotatef(o.angles.z, 0, 0, 1);
  gl::glTranslatef(-o.pivot.x, -o.pivot.y, -o.pivot.z);
}

// The distance rule: measured from the pivot, the animated position aside.
bool withinDistance(const _3DQ_SCENE& scene, const _3DQ_OBJECT& o) {
  // Mode 0 has no limit, mode 1 includes the limit itself, and an object of another mode is not
  // drawn.
  if (o.distanceMode == 0) return true;
  if (o.distanceMode != 1) return false;
  return q3dVecLength(q3dVecSub(q3dEye, o.pivot)) <= scene.distanceLimit;
}

void setCulling(const _3DQ_OBJECT& o) {
  if (o.backfacecull) {
    gl::glEnable(GL_CULL_FACE);
    gl::glCullFace(GL_BACK);
  } else {
    gl::glDisable(GL_CULL_FACE);
  }
}

void setSwitch(GLenum cap, bool on) {
  if (on)
    gl::glEnable(cap);
  else
    gl::glDisable(cap);
}

// The renderer's largest anisotropy, read once: it is the driver's limit,
// the same for every context the process makes on it.
float maxAnisotropy() {
  // The first call needs a current GL context. The start value 1.0 means no anisotropy and stays
  // if the query fails.
  static const float limit = [] {
    GLfloat v = 1.0f;
    gl::glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &v);
    return v;
  }();
  return limit;
}

// Wrap and anisotropy belong to the bound texture object, not to the context, so the bind comes
// first. The wrap is set at each use because materials may share a texture and differ in it.
void setTexture(const _3DQ_MATERIAL& m, bool anisotropy) {
  if (!m.textured) {
    gl::glDisable(GL_TEXTURE_2D);
    return;
  }
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(m.texture));
  if (anisotropy && q3dAnisotropy && gl::glHasAnisotropic)
    gl::glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy());
  const GLint wrap = m.texturewrap == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The factor dims diffuse and specular but leaves ambient as it is. GL accepts a shininess from 0
// to 128 only.
void setMaterial(const _3DQ_MATERIAL& m, float alpha, float factor) {
  const GLfloat ambient[4] = {m.ambient.r, m.ambient.g, m.ambient.b, alpha};
  const GLfloat diffuse[4] = {m.diffuse.r * factor, m.diffuse.g * factor, m.diffuse.b * factor, alpha};
  const GLfloat specular[4] = {m.specular.r * factor, m.specular.g * factor, m.specular.b * factor, alpha};
  gl::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  gl::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  gl::glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  gl::glShadeModel(GL_SMOOTH);
  gl::glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, m.shine);
}

// Texture matrix: the material's tiling, then the scroll at the time.
void setTextureMatrix(const _3DQ_MATERIAL& m, const _3DQ_VECTOR* scroll, float time) {
  // The texture matrix stays selected on return, so the caller must select the modelview matrix
  // again before popping it.
  gl::glMatrixMode(GL_TEXTURE);
  gl::glLoadIdentity();
  // Coordinates are scrolled first and tiled after, so the scroll counts in tiles: with utile 4,
  // scroll x 0.1 and time 2, u 0.5 becomes 0.7 and then 2.8.
  gl::glScalef(m.utile, m.vtile, 1);
  if (scroll) gl::glTranslatef(scroll->x * time, scroll->y * time, scroll->z * time);
}

// The vertex and (when the object has them) normal arrays from the
// object's buffers; with uvs, the texture coordinates too.
void enableArrays(const _3DQ_OBJECT& o, bool uvs) {
  // A pointer call captures the buffer bound at that moment, so each bind must precede its
  // pointer; null then means offset 0 in the buffer. The last buffer stays bound on return.
  gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(o.vertexBuffer));
  gl::glVertexPointer(3, GL_FLOAT, 12, nullptr);
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  if (o.hasNormals) {
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(o.normalBuffer));
    gl::glNormalPointer(GL_FLOAT, 12, nullptr);
    gl::glEnableClientState(GL_NORMAL_ARRAY);
  }
  if (uvs) {
    gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(o.uvBuffer));
    gl::glTexCoordPointer(2, GL_FLOAT, 8, nullptr);
    gl::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

// Switching off an array that was not on has no effect, so uvs may be true here even if
// enableArrays got false.
void disableArrays(const _3DQ_OBJECT& o, bool uvs) {
  gl::glDisableClientState(GL_VERTEX_ARRAY);
  if (o.hasNormals) gl::glDisableClientState(GL_NORMAL_ARRAY);
  if (uvs) gl::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The face buffer stays bound even when nothing is drawn; a later draw from client memory has to
// unbind it.
void drawFaces(const _3DQ_OBJECT& o, int64_t indices) {
  gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLuint(o.faceBuffer));
  if (indices > 0) gl::glDrawElements(GL_TRIANGLES, GLsizei(indices), GL_UNSIGNED_INT, nullptr);
}

void setFog(const _3DQ_OBJECT& o) {
  if (!o.fogOn) {
    gl::glDisable(GL_FOG);
    return;
  }
  gl::glEnable(GL_FOG);
  static const GLint modes[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
  // A mode of 3 or more keeps the fog mode GL already has, while density, range and colour are
  // still set.
  if (o.fogMode < 3) gl::glFogi(GL_FOG_MODE, modes[o.fogMode]);
  gl::glFogf(GL_FOG_DENSITY, o.fogParam.density);
  gl::glFogf(GL_FOG_START, o.fogParam.start);
  gl::glFogf(GL_FOG_END, o.fogParam.end);
  const GLfloat color[4] = {o.fogColor.r, o.fogColor.g, o.fogColor.b, o.fogColor.a};
  gl::glFogfv(GL_FOG_COLOR, color);
}

// The second, sphere-mapped pass over the pixels the first one drew.
void environmentPass(const _3DQ_OBJECT& o, const _3DQ_MATERIAL& m) {
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(m.envTexture));
  gl::glEnable(GL_TEXTURE_GEN_S);
  gl::glEnable(GL_TEXTURE_GEN_T);
  gl::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  gl::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  // GL_EQUAL passes only where the depth matches what the first pass stored, so this must run
  // under the same modelview matrix, before the pop.
  gl::glDepthFunc(GL_EQUAL);
  gl::glEnable(GL_BLEND);
  if (m.envAlphaBlend)
    gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  else
    gl::glBlendFunc(GL_ONE, GL_ONE);
  gl::glColor4f(m.envColor.r, m.envColor.g, m.envColor.b, m.envAlpha);
  enableArrays(o, false);
  drawFaces(o, int64_t(o.faceCount) * 3);
  disableArrays(o, false);
  // Depth test and blending are set to fixed values here, not to what the caller had.
  gl::glDepthFunc(GL_LEQUAL);
  gl::glDisable(GL_TEXTURE_GEN_S);
  gl::glDisable(GL_TEXTURE_GEN_T);
  gl::glDisable(GL_BLEND);
}

}  // namespace

void q3dDrawObject(const _3DQ_SCENE& scene, int32_t index, float time) {
  const _3DQ_OBJECT* found = q3d::drawable(scene, index);
  if (!found) return;
  const _3DQ_OBJECT& o = *found;
  const _3DQ_MATERIAL& m = scene.materials[o.material];
  setFog(o);
  pushTransform(scene, index, time, true);
  // These come after the pivot rotation, so a vertex is scaled first, then offset, and the offset
  // turns with the object.
  gl::glTranslatef(q3dGlobalOffset.x, q3dGlobalOffset.y, q3dGlobalOffset.z);
  gl::glScalef(q3dScale.x, q3dScale.y, q3dScale.z);
  // An object out of range skips to the pop and adds nothing to the counters.
  if (withinDistance(scene, o)) {
    setCulling(o);
    setSwitch(GL_LIGHTING, m.receivelight);
    setTexture(m, true);
    setMaterial(m, m.constantalpha, 1.0f);
    setTextureMatrix(m, &o.scroll, time);
    const bool uvs = o.hasUVs && m.textured;
    enableArrays(o, uvs);
    gl::glColor4f(m.ambient.r, m.ambient.g, m.ambient.b, m.constantalpha);
    drawFaces(o, q3d::fractionIndices(q3dFaceFraction, o.faceCount));
    disableArrays(o, o.hasUVs);
    count(q3dFacesDrawn, o.faceCount);
    count(q3dObjectsDrawn, 1);
    if (m.envmap) environmentPass(o, m);
  }
  // setTextureMatrix left the texture matrix selected; without this switch the pop would hit the
  // wrong stack.
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glPopMatrix();
  gl::glDisable(GL_FOG);
}

void q3dDrawObjectColors(const _3DQ_SCENE& scene, int32_t index, float time) {
  const _3DQ_OBJECT* found = q3d::drawable(scene, index);
  if (!found) return;
  const _3DQ_OBJECT& o = *found;
  const _3DQ_MATERIAL& m = scene.materials[o.material];
  pushTransform(scene, index, time, true);
  if (withinDistance(scene, o)) {
    setCulling(o);
    setSwitch(GL_LIGHTING, m.receivelight);
    setTexture(m, false);
    // A sceneLit object is dimmed as a whole: with sceneFactor 0.5, a diffuse red of 0.8 is drawn
    // as 0.4. Other objects keep factor 1 and may use their own colours.
    const float factor = o.sceneLit ? scene.sceneFactor : 1.0f;
    setMaterial(m, 1.0f, factor);
    setTextureMatrix(m, nullptr, time);
    const bool uvs = o.hasUVs && m.textured;
    enableArrays(o, uvs);
    const bool colors = !o.sceneLit && o.hasColors && o.colors;
    if (colors) {
      // The colours live in client memory. With a buffer still bound from enableArrays, GL would
      // read the address as an offset into it.
      gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      gl::glColorPointer(3, GL_FLOAT, 12, o.colors);
      gl::glEnableClientState(GL_COLOR_ARRAY);
    }
    if (o.sceneLit)
      gl::glColor4f(m.diffuse.r * factor, m.diffuse.g * factor, m.diffuse.b * factor, m.constantalpha);
    else
      gl::glColor4f(m.ambient.r, m.ambient.g, m.ambient.b, m.constantalpha);
    drawFaces(o, int64_t(o.faceCount) * 3);
    disableArrays(o, o.hasUVs);
    // Left on, the colour array would override glColor4f in later draws.
    if (colors) gl::glDisableClientState(GL_COLOR_ARRAY);
    count(q3dFacesDrawn, o.faceCount);
    count(q3dObjectsDrawn, 1);
  }
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glPopMatrix();
}

void q3dDrawObjectEdges(const _3DQ_SCENE& scene, int32_t index, float time, float grey) {
  gl::glLineWidth(2.0f);
  // GL_LESS and the line width stay set after the return.
  gl::glDepthFunc(GL_LESS);
  const _3DQ_OBJECT* found = q3d::drawable(scene, index);
  if (!found) return;
  const _3DQ_OBJECT& o = *found;
  pushTransform(scene, index, time, false);
  gl::glDisable(GL_CULL_FACE);
  gl::glDisable(GL_LIGHTING);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glColor4f(grey, grey, grey, 1.0f);
  gl::glBegin(GL_LINES);
  // Missing faces or vertices end the loop at once and leave an empty glBegin and glEnd pair. The
  // vertex numbers in the faces are used unchecked.
  for (int32_t f = 0; o.faces && o.vertices && f < o.faceCount; ++f) {
    const int32_t v[3] = {o.faces[f].a, o.faces[f].b, o.faces[f].c};
    for (int e = 0; e < 3; ++e)
      for (int32_t k : {v[e], v[(e + 1) % 3]}) gl::glVertex3f(o.vertices[k].x, o.vertices[k].y, o.vertices[k].z);
  }
  gl::glEnd();
  gl::glPopMatrix();
}

void q3dDrawObjectBlack(const _3DQ_SCENE& scene, int32_t index, float time) {
  const _3DQ_OBJECT* found = q3d::drawable(scene, index);
  if (!found) return;
  const _3DQ_OBJECT& o = *found;
  // This drawer uses neither the pivot rotation nor the distance rule, and leaves the counters
  // alone.
  pushTransform(scene, index, time, false);
  setCulling(o);
  gl::glDisable(GL_LIGHTING);
  gl::glDisable(GL_TEXTURE_2D);
  // An array left on by earlier drawing would still be read by glDrawElements, through a pointer
  // that need not fit this object.
  gl::glDisableClientState(GL_NORMAL_ARRAY);
  gl::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl::glDisableClientState(GL_COLOR_ARRAY);
  // The arrays below live in client memory.
  gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  gl::glVertexPointer(3, GL_FLOAT, 12, o.vertices);
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  gl::glColor4f(0, 0, 0, 1.0f);
  // The strip holds 16-bit indices and can reach only vertices 0 to 65535; the face list is read
  // as 32-bit indices, three to a face.
  if (o.rendermode == 1) {
    if (o.strip && o.stripLength > 0)
      gl::glDrawElements(GL_TRIANGLE_STRIP, o.stripLength, GL_UNSIGNED_SHORT, o.strip);
  } else if (o.faces && o.faceCount > 0) {
    gl::glDrawElements(GL_TRIANGLES, o.faceCount * 3, GL_UNSIGNED_INT, o.faces);
  }
  gl::glDisableClientState(GL_VERTEX_ARRAY);
  gl::glPopMatrix();
}
