// The run-time fault (see fault.h).
#include "app/fault.h"

#include "app/registry.h"
#include "base/sys_main.h"
#include "platform/posix/msgbox.h"

namespace app {
// Builds one text for a fatal fault and sends it first to the log, then to the box, before the
// process ends with the code the text names.
std::string runtimeFaultText(std::string_view file, std::string_view fault) {
  return "Runtime error 217 in " + std::string(file) + ": " + std::string(fault);
}
}  // namespace app

void appRuntimeFault(std::string_view file, std::string_view fault) {
  const std::string text = app::runtimeFaultText(file, fault);
  SYS_LogLn(text);
  plat::messageBox("Error", text.c_str(), plat::kBoxError);
  base::quickExit(217);
}
