// Loading layer files with their textures, and drawing them with the
// production's GL entry points (see ife_layers.h).
#include <string>

#include "app/gl_unit.h"
#include "app/ife_layers.h"
#include "app/q3d/q3d_textures.h"
#include "app/registry.h"
#include "app/wm_binding.h"

// Turns a layer file into an ife_interface and draws it: ifeLoad gives parse the file's lines and
// a resolver from texture names to texture numbers, ifeDraw evaluates the layers at time t and
// paints a quad for those with keys, and ifeFree gives back textures, keys and layers. The
// resolver reads ifeBufferTextures and the q3d textures while it runs, so these must be filled
// before the load.
int32_t ifeBufferTextures[8] = {};

namespace app::ife {
namespace {

namespace gl = app::gl;

wm_window_t* gLoadingWindow = nullptr;
ife_interface gLoadingInterface{};  // nothing loads it: it holds no layers
int32_t gLoadingSteps = 0;

// The texture a layer name stands for at load time.
int32_t resolveTexture(std::string_view name, std::string_view directory) {
  if (name == "white.tga") return 0;
  // "BUF3.JPG" has 8 characters and gives ifeBufferTextures[3]. Another name that starts with BUF,
  // such as "BUF9.JPG", falls to the next test and gives 0 without loading a file.
  if (name.size() == 8 && name.starts_with("BUF") && name.ends_with(".JPG") && name[3] >= '0' && name[3] <= '7')
    return ifeBufferTextures[name[3] - '0'];
  if (name.starts_with("BUF")) return 0;
  if (name == "RT") return q3dScreenTextures[0];
  if (name == "GLOW") return q3dGlowTexture;
  if (directory.empty()) return txmLoad(name, 1);
  return txmLoad(std::string(directory) + "/" + std::string(name), 1);
}

// Mode 0 turns blending off; 1 to 5 pick a row of source and destination factors, so 2 is ordinary
// alpha blending. A larger mode changes nothing and keeps the blend state of the layer before.
void setBlend(uint8_t mode) {
  static constexpr GLenum kFactors[6][2] = {{0, 0},
                                            {GL_ONE, GL_ONE},
                                            {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                            {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
                                            {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
                                            {GL_ZERO, GL_ONE_MINUS_SRC_COLOR}};
  if (mode == 0) {
    gl::glDisable(GL_BLEND);
  } else if (mode <= 5) {
    gl::glEnable(GL_BLEND);
    gl::glBlendFunc(kFactors[mode][0], kFactors[mode][1]);
  }
}

}  // namespace

Resolve loadResolver(std::string_view directory) {
  // The closure owns a copy of the directory, because the view passed in may end before the
  // resolver is called.
  return [directory = std::string(directory)](std::string_view name) {
    const int32_t texture = resolveTexture(name, directory);
    // On the texture now bound: the one just loaded, or for the special
    // names whatever was bound before.
    if (gl::glTexParameteri) {
      gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    return texture;
  };
}

void setLoadingWindow(wm_window_t* window) { gLoadingWindow = window; }

}  // namespace app::ife

using namespace app::ife;

void ifeLoad(ife_interface& iface, std::string_view path, std::string_view directory) {
  SYS_LogLn("[ife] load: " + std::string(path));
  SYS_File_p f = SYS_FileOpen(PasStr(path).c_str(), SYS_FILE_TEXT);
  if (!f) SYS_ErrorBox("Unable to open " + std::string(path));
  const ReadRaw raw = FileLines(f);
  std::string error;
  const int32_t rc = parse(raw, iface, loadResolver(directory), &error);
  SYS_FileClose(f);
  if (rc != 0) SYS_ErrorBox("Error in layer file " + std::string(path) + ", " + error);
}

void ifeDraw(const ife_interface& iface, float t) {
  namespace gl = app::gl;
  gl::glDisable(GL_LIGHTING);
  // Without the depth test, layers cover one another in array order, the last on top.
  gl::glDisable(GL_DEPTH_TEST);
  gl::glDisable(GL_ALPHA_TEST);
  gl::glDisable(GL_CULL_FACE);
  for (int32_t i = 0; i < iface.count && iface.layers; ++i) {
    const ife_layer& l = iface.layers[i];
    Values v{};
    if (!evaluate(l, t, v)) continue;  // a layer without keys draws nothing
    gl::glMatrixMode(GL_TEXTURE);
    gl::glLoadIdentity();
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glLoadIdentity();
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glOrtho(0, 1280, 0, 720, -1, 1);
    setBlend(l.blend);
    gl::glEnable(GL_TEXTURE_2D);
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(l.texture));
    gl::glColor4f(v.r / 255, v.g / 255, v.b / 255, v.a / 255);
    // The projection matrix is still current, so the move and the turn multiply onto the glOrtho
    // above while modelview stays identity. A corner is first turned about the quad's centre, then
    // moved: x 640 and y 360 put that centre mid-screen.
    gl::glTranslatef(v.x, v.y, 0);
    gl::glRotatef(v.angle, 0, 0, 1);
    const Kind kind = kindOf(l.name.view());
    if (kind == Kind::untextured)
      gl::glDisable(GL_TEXTURE_2D);
    else
      gl::glEnable(GL_TEXTURE_2D);
    const float w = v.width / 2, h = v.height / 2;
    // Flipped sources (the render target) hold their rows bottom-up.
    const float top = kind == Kind::flipped ? 1.f : 0.f, bottom = 1.f - top;
    gl::glBegin(GL_QUADS);
    gl::glTexCoord2f(1, top);
    gl::glVertex2f(w, h);
    gl::glTexCoord2f(1, bottom);
    gl::glVertex2f(w, -h);
    gl::glTexCoord2f(0, bottom);
    gl::glVertex2f(-w, -h);
    gl::glTexCoord2f(0, top);
    gl::glVertex2f(-w, h);
    gl::glEnd();
  }
  gl::glMatrixMode(GL_MODELVIEW);
}

void ifeFree(ife_interface& iface) {
  for (int32_t i = 0; i < iface.count && iface.layers; ++i) {
    ife_layer& l = iface.layers[i];
    txmRelease(l.texture);
    if (l.keys) app::memFree(reinterpret_cast<void**>(&l.keys));
  }
  if (iface.layers) app::memFree(reinterpret_cast<void**>(&iface.layers));
  // With the count at 0, a later ifeDraw enters no layer.
  iface.count = 0;
}

void ifeLoadingFrame() {
  ++gLoadingSteps;
  // Time follows the number of calls, not a clock: the tenth call draws at 140.845.
  ifeDraw(gLoadingInterface, float(gLoadingSteps) * 14.0845f);
  wmSwapBuffers(gLoadingWindow);
}
