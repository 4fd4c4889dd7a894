// The adapter's name and video memory. The system read them from optional
// adapter libraries; here the video layer's renderer queries stand in for
// both: the renderer's device name for the adapter description, its memory
// for the video memory. Without them the name is "Unknown" and the memory 0.
#include "wm/internal.h"

namespace wm {
namespace {

// Stand-ins for the two library handles: set when the query they serve works.
uintptr_t gD3dLib = 0;
uintptr_t gDdLib = 0;

}  // namespace
}  // namespace wm

using namespace wm;

int32_t ddInit() {
  DD_LOG("lib: d3d9.dll ...");
  gD3dLib = video().rendererName() ? 1 : 0;
  if (gD3dLib) DD_LOG("...loaded."); else DD_LOG("...failed.");
  DD_LOG("lib: DDraw.dll ...");
  gDdLib = video().videoMemoryMB() ? 1 : 0;
  if (!gDdLib) {
    DD_LOG("...failed");
    return 1;
  }
  DD_LOG("...loaded.");
  DD_LOG("%s: %p", "ddLib", reinterpret_cast<void*>(gDdLib));
  return 0;
}

int32_t ddDone() {
  DD_LOG("%s: %p", "d3dLib", reinterpret_cast<void*>(gD3dLib));
  DD_LOG("%s: %p", "ddLib", reinterpret_cast<void*>(gDdLib));
  gD3dLib = 0;
  gDdLib = 0;
  return 0;
}

int32_t ddCheckVideoMemory() {
  auto mb = gDdLib ? video().videoMemoryMB() : std::nullopt;
  if (!mb) {
    DD_LOG("Could not create Direct Draw Instance (%d)", -1);
    return 0;
  }
  // The renderer query knows the total only; the free amount is not logged.
  DD_LOG("Total video memory: %d MB", *mb);
  return *mb;
}

char* ddGetDriverName() {
  auto name = gD3dLib ? video().rendererName() : std::nullopt;
  if (!name) return SYS_STRDUP("Unknown");
  DD_LOG("Direct3D adapters: %d", 1);
  std::string vendor = video().rendererVendor().value_or("");
  DD_LOG(" - %d: %s (%s)", 0, name->c_str(), vendor.c_str());
  return SYS_STRDUP(name->c_str());
}
