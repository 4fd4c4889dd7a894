// The timeline's drawing blocks: the steps every bar is built from (the
// movie texture, the 512 x 512 corner pass into the render target and its
// blur, the show camera, the movie quad, light trails and flares along a
// path pair, the beat fades, the cube and light 0), and the small helpers
// beside them.
//
// Geometry goes through one seam: a bar builds its vertices into a
// geometry_batch_t and submitGeometry sends it. The show sends batches as
// client arrays; the immediate-mode path replays the same batch as
// glBegin / glColor / glVertex / glEnd calls, so tests compare the two
// pixel for pixel and the benchmark's reference sends prepared batches.
//
// GL state: a block that does not itself set blending, the blend function
// or the depth test draws with what the step before it left.
#pragma once

#include <cstdint>
#include <vector>

#include "app/show_data.h"

// ---- the geometry seam -----------------------------------------------------

// One vertex with every attribute a bar may send; a batch says which of
// them it uses.
struct batch_vertex_t {
  float s, t;
  float r, g, b;
  float nx, ny, nz;
  float x, y, z;
};

enum : uint32_t {
  kBatchColour = 1,    // glColor3f per vertex
  kBatchTexCoord = 2,  // glTexCoord2f per vertex
  kBatchNormal = 4,    // glNormal3f per vertex
};

struct geometry_batch_t {
  uint32_t mode = 0;        // GL_LINES or GL_QUADS
  uint32_t attributes = 0;  // kBatch... flags
  std::vector<batch_vertex_t> vertices;

  void clear(uint32_t newMode, uint32_t newAttributes) {
    mode = newMode;
    attributes = newAttributes;
    vertices.clear();
  }
  void add(const batch_vertex_t& v) { vertices.push_back(v); }
};

enum class SubmitPath { arrays, immediate };

// How submitGeometry sends batches (arrays by default).
void setSubmitPath(SubmitPath path);
SubmitPath submitPath();

// Sends a batch as one primitive run. Afterwards the current colour, normal
// and texture coordinate are those of the last vertex for the attributes
// the batch carries, as the immediate-mode calls leave them.
void submitGeometry(const geometry_batch_t& batch);

// ---- state the blocks keep ------------------------------------------------

extern int32_t movieFrameIndex;  // -1 at load: the frame movieTexture holds
extern float cameraShift;        // the eye distance is 160 - cameraShift

inline constexpr int32_t kTrailSegments = 401;
inline constexpr int32_t kMovieFrameMs = 40;

// The two colour sets of the trails.
enum class TrailColours { blueRed, yellowCyan };
struct trail_colour_t {
  float r, g, b;
};
// Colour A (path A) and colour B (path B) of segment I (0 at the head).
trail_colour_t trailColourA(TrailColours set, int32_t segment);
trail_colour_t trailColourB(TrailColours set, int32_t segment);

// A path point moved to the movie's centred pixel grid, depth flattened:
// (x - 255, y - 255, (z - 255) / 10).
point3_t mappedPoint(const point3_t& p);

// ---- the blocks --------------------------------------------------------------

// Texture, projection and modelview identity, in that order; modelview mode.
void resetMatrices();
// Movie frame n's 512 x 512 grey pixels, or a black frame where it cannot be
// had; valid until the next call into the movie.
const void* movieFramePixels(int32_t n);
// Uploads movie frame n into movieTexture unless it holds it already. A
// frame that cannot be had uploads black.
void updateMovieTexture(int32_t n);
// Forgets the frame and the storage of the previous movieTexture: start-up
// calls it for each new texture, so a second start in one process (whose
// texture may reuse the old name) allocates again and uploads frame 0.
void resetMovieTexture();
// resetMatrices and the lower left 512 x 512 viewport.
void beginTargetPass();
// Texturing on, renderTargetTexture bound, the lower left 512 x 512 pixels
// of the back buffer copied into it.
void copyToRenderTarget();
// Copy; h_blur at the time, copy; with vertical, v_blur at the time, copy.
void blurRenderTarget(float layerTime, bool vertical);
// The letterbox viewport: 16:9 across the window's width, centred, with
// letterboxHeight set to its height. The loading bar and the frame set it
// too.
void setLetterboxViewport();
// The letterbox viewport and a clear of colour and depth.
void beginScreenPass();
// Perspective (90 degrees, 16:9) and the eye at (1, 0, z) looking at the
// origin with up (0, -1, 0).
void setShowCamera(float z);
// A GL_QUADS square of half-size `half` at z 0 with texture coordinates:
// (left, top) at its top left, (right, top), (right, bottom), (left,
// bottom), clockwise from there.
void buildTexturedSquare(geometry_batch_t& out, float half, float left, float right, float top, float bottom);
// The 510-unit movie quad at z 0 with the bound texture and current colour.
void drawMovieQuad();
// The corner pass of the subtractive bars: beginTargetPass, the fade layer
// at 1000 (a white corner), the show camera at z, and the movie in white
// drawn with (GL_ZERO, GL_ONE_MINUS_SRC_COLOR), blending on.
void drawSubtractiveMovie(float cameraZ);
// The subtractive bars' passes up to their screen picture: the corner pass
// (drawSubtractiveMovie at cornerZ) with the trails at width 8 drawn
// subtractively and blurred horizontally, then the screen pass with the
// v_blur layer, the show camera at 160, subtractive blending, texturing on
// and the colour (0.2, 0.3, 0.2) for the movie or panels drawn next.
void beginSubtractiveScreen(const geometry_batch_t& trails, float cornerZ);
// A batch of lines at the width with blending on, the blend function
// (source, destination) and texturing off.
void drawLineBatch(const geometry_batch_t& lines, float width, uint32_t source, uint32_t destination);

// The trails of pair k behind head parameter t: 401 segments on path A and
// B, interleaved A, B per segment, in GL_LINES with per-vertex colour.
void buildTrailLines(geometry_batch_t& out, int32_t k, float t, TrailColours set);
void drawTrailLines(int32_t k, float t, TrailColours set);

// One flare quad of half-size s around p (texture (0, 1) at top left).
void buildFlareQuad(geometry_batch_t& out, const point3_t& p, float s, trail_colour_t colour);
void drawFlareQuad(const point3_t& p, float s, trail_colour_t colour);
// Texturing on and flareTexture bound, then the flares at the heads of pair
// k: A first, then B, each of a random half-size from n to 2n - 1 (two
// draws of the show's generator, A's first).
void buildTrailFlares(geometry_batch_t& out, int32_t k, float t, int32_t n);
void drawTrailFlares(int32_t k, float t, int32_t n);

// The fade layer at 1000 x halfBarPulse and at c x beatPulse, in the order
// given.
enum class PulseOrder { halfBarFirst, beatFirst };
void drawPulseFades(float c, PulseOrder order);

// The cube of edge 2 centred on the origin, a normal per face.
void buildCube(geometry_batch_t& out);
void drawCube();

// Light 0: ambient (a, a, a, 1), diffuse (d, d, d, 1), specular black; the
// full form also places a point light; the last leaves specular alone.
void setLight0(float ambient, float diffuse);
void setLight0Full(float x, float y, float z, float ambient, float diffuse);
void setLight0AmbientDiffuse(float ambient, float diffuse);

// t clamped to 0..1; mode 1 sine ease-out, 2 cosine ease-in, else linear.
float easeValue(int32_t mode, float t, float from, float to);
// Multiplies the modelview matrix as gluLookAt does.
void lookAtMatrix(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ, float upX,
                  float upY, float upZ);
// Every pending GL error as "GL_ERROR:" and its text on standard output.
void dumpGLErrors();

// ---- the grab hook -----------------------------------------------------------

// With QUELL_GRAB=t1,t2,... (show times in ms) and QUELL_GRAB_DIR, the first
// frame at or after each time is read from the back buffer (call before the
// swap) and written as QUELL_GRAB_DIR/<show time>.png. Unset, nothing runs.
void grabFrameIfAsked(int32_t showTime);
// The same with the times and folder given (tests); an empty list turns the
// hook off. Parses "t1,t2,..."; false on a malformed list.
bool setGrabTimes(const char* times, const char* folder);

// Puts bars 0 to 8 into their entries of the timeline table.
void timelineSetupBars0to8();
