// The production's run-time fault: a fault that its code cannot go on from
// (a data file that breaks its own format, say) shows a box captioned
// "Error" naming the file and the fault, and ends the process with code 217.
#pragma once

#include <string>
#include <string_view>

namespace app {
// The text the box shows.
std::string runtimeFaultText(std::string_view file, std::string_view fault);
}  // namespace app

// Shows the box and ends the process with code 217; does not return.
[[noreturn]] void appRuntimeFault(std::string_view file, std::string_view fault);
