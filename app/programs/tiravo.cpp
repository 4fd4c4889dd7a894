// tiravo: the show. Starts the framework's units in the order the show's
// start-up needs them, then runs the main program, which ends the process.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/main_program.h"
#include "app/setup.h"

int main(int argc, char** argv) {
  // The packs and loose files lie beside the program: name it by its full
  // path, so its folder stays right after the start-up changes into it.
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  std::vector<const char*> words(argv, argv + argc);
  if (!error && !words.empty()) words[0] = self.c_str();

  SYS_UnitSetup(int(words.size()), words.data());
  mainUnitSetup();
  mainProgram();
}
