// QDDIR03: the directory browser.
#include "browser/qddir03.h"
#include "common/platform/services.h"

// Builds the services from the environment settings and hands them to the browser's run.
int main() {
  auto services = qd::MakeServices(qdbrowser::kProgramName, qd::Settings::FromEnvironment());
  qdbrowser::Run(*services);
}
