// The output device and its context, process-wide: QSS_Init and QSS_Done.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <array>
#include <atomic>
#include <vector>

#include "base/sys_err.h"
#include "qss/device.h"
#include "qss/internal.h"
#include "qss/qss.h"

namespace qss {
namespace {

// Sample rates by the index in the low byte of the mode word, 1 to 6.
constexpr std::array<ALCint, 6> kRates = {11025, 22050, 44100, 48000, 88200, 96000};

// The device the framework asks for names a back end of another platform;
// where it does not exist the default output device takes its place.
ALCdevice* openNamedOrDefault(const char* name) {
  ALCdevice* d = alcOpenDevice(name);
  return d ? d : alcOpenDevice(nullptr);
}

const DeviceFactory kDefaultFactory{openNamedOrDefault, {}};
const DeviceFactory* gFactory = &kDefaultFactory;
// Written by QSS_Init and QSS_Done, read by the player threads.
std::atomic<ALCdevice*> gDevice{nullptr};
std::atomic<bool> gTellsDisconnect{false};
ALCcontext* gContext = nullptr;

// One integer of the device's; none when the library answers nothing.
ALCint deviceInt(ALCdevice* d, ALCenum what, ALCint none) {
  ALCint v = none;
  alInto(v, alcGetIntegerv, d, what, 1);
  return v;
}

// Library strings may be null without a device or context.
const char* text(const ALchar* s) { return s ? s : "(none)"; }

void closeDevice() {
  alcMakeContextCurrent(nullptr);
  if (gContext) alcDestroyContext(gContext);
  if (ALCdevice* d = gDevice.exchange(nullptr)) alcCloseDevice(d);
  gContext = nullptr;
  gTellsDisconnect = false;
}

}  // namespace

void setDeviceFactory(const DeviceFactory* factory) { gFactory = factory ? factory : &kDefaultFactory; }

ALCdevice* currentDevice() { return gDevice; }

bool deviceConnected() {
  ALCdevice* d = gDevice;
  if (!d || !gTellsDisconnect) return true;
  return deviceInt(d, ALC_CONNECTED, 1) != 0;
}

}  // namespace qss

int32_t QSS_Init(int32_t mode) {
  using namespace qss;
  errClear();
  QSS_LOG("initialize...");
  const int32_t rateIndex = mode & 0xff;
  const int32_t sources = (mode >> 8) & 0xff;
  if (rateIndex < 1 || rateIndex > int32_t(kRates.size()) || (sources != 1 && sources != 2)) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  const ALCint rate = kRates[size_t(rateIndex - 1)];
  const ALCint mono = sources == 1 ? 1 : 0;
  const ALCint stereo = sources == 2 ? 1 : 0;

  // A second start replaces the device rather than leaking it.
  closeDevice();
  ALCdevice* const device = gFactory->open("DirectSound3D");
  std::vector<ALCint> attrs = {ALC_FREQUENCY, rate, ALC_MONO_SOURCES, mono, ALC_STEREO_SOURCES, stereo, ALC_SYNC, 0};
  attrs.insert(attrs.end(), gFactory->extraAttributes.begin(), gFactory->extraAttributes.end());
  attrs.push_back(0);
  // Without a device or context the show goes on silently: the music calls
  // then act on no context, and the show keeps its own clock.
  if (device) gContext = alcCreateContext(device, attrs.data());
  if (gContext) alcMakeContextCurrent(gContext);
  gTellsDisconnect = device && alcIsExtensionPresent(device, "ALC_EXT_disconnect");
  gDevice = device;

  QSS_LOG("- default device: %s", text(alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER)));
  const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
  if (list && *list) QSS_LOG("- device specifier: %s", list);
  const ALCint major = device ? deviceInt(device, ALC_MAJOR_VERSION, 0) : 0;
  const ALCint minor = device ? deviceInt(device, ALC_MINOR_VERSION, 0) : 0;
  QSS_LOG("- ALC version: %d.%d", major, minor);
  QSS_LOG("- ALC extensions: %s", text(device ? alcGetString(device, ALC_EXTENSIONS) : nullptr));
  const bool ctx = gContext != nullptr;
  QSS_LOG("- AL vendor: %s", text(ctx ? alGetString(AL_VENDOR) : nullptr));
  QSS_LOG("- AL version: %s", text(ctx ? alGetString(AL_VERSION) : nullptr));
  QSS_LOG("- AL renderer: %s", text(ctx ? alGetString(AL_RENDERER) : nullptr));
  QSS_LOG("- AL extensions: %s", text(ctx ? alGetString(AL_EXTENSIONS) : nullptr));
  QSS_LOG("- AL speed of sound: %.2f", ctx ? double(alGetFloat(AL_SPEED_OF_SOUND)) : 0.0);
  return 0;
}

int32_t QSS_Done() {
  errClear();
  qss::closeDevice();
  return 0;
}
