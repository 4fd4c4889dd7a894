// tiravo: the show. Starts the framework's units in the order the show's
// start-up needs them, then runs the main program, which ends the process.
#include "app/app.h"
#include "app/main_program.h"
#include "app/setup.h"

int main(int argc, char** argv) {
  SYS_UnitSetup(argc, argv);
  wmUnitSetup();
  glUnitSetup();
  gluUnitSetup();
  tlUnitSetup();
  appUnitSetup();
  txmUnitSetup();
  mainProgram();
}
