// The keymend executable: the platform's launcher, then the main procedure.
#include "driver/keymend.h"
#include "driver/unix_usage.h"
#include "nsk/process/launcher.h"

int main(int argc, char** argv) {
  const nsk::ProgramText text{"keymend", KEYMEND_VERSION, keymend::kUnixUsage, "-H"};
  return nsk::RunProgram(argc, argv, &keymend::KEYMEND, text);
}
