/*
 * Builds the services from the environment settings and returns Run's status.
 */
#include "common/platform/services.h"
#include "main/qdmain02.h"

int main() {
  auto s = qd::MakeServices("QDMAIN02", qd::Settings::FromEnvironment());
  return qdmain::Run(*s);
}
