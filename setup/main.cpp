// QDSET06: the setup program.
#include "common/platform/services.h"
#include "setup/qdset06.h"

int main() {
  auto services = qd::MakeServices(qdsetup::kProgramName, qd::Settings::FromEnvironment());
  qdsetup::Run(*services);
  // Run's loop has no exit, so control does not reach this line.
  return 0;
}
