// How QSS_Init opens its output device. The default asks for the device by
// name and falls back to the default output device; tests put in a loopback
// device, whose mixer they advance themselves.
#pragma once

#include <AL/alc.h>

#include <span>

namespace qss {

struct DeviceFactory {
  // Opens the device; name is the device the framework asks for.
  ALCdevice* (*open)(const char* name);
  // Context attributes (pairs) added before the list's terminator; a
  // loopback device needs its output format here.
  std::span<const ALCint> extraAttributes;
};

// Replaces the factory; null puts the default back.
void setDeviceFactory(const DeviceFactory* factory);

// The device QSS_Init opened, null when none.
ALCdevice* currentDevice();

// Whether the output device is still there: false once a device that can
// tell (ALC_EXT_disconnect) reports itself disconnected. Without a device,
// or on one that cannot tell, true.
bool deviceConnected();

}  // namespace qss
