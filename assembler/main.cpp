/*
 * Runs the assembler once on services built from the environment's settings.
 */
#include "assembler/assembler.h"
#include "common/platform/services.h"

int main() {
  auto services = qd::MakeServices(qdprog::kProgramName, qd::Settings::FromEnvironment());
  qdprog::Run(*services);
}
