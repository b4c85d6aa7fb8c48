/*
 * Builds services over a temporary drive root and keeps a raw pointer to the recording port, taken
 * before std::move hands the port over.
 */
#include "tests/support/test_services.h"

namespace qdtest {

std::unique_ptr<TestServices> MakeTestServicesOnTempRoot(const std::string& program,
                                                         const std::string& keys) {
  auto test = std::make_unique<TestServices>();
  auto port = std::make_unique<qd::RecordingPort>();
  test->port = port.get();
  test->services = qd::MakeTestServices(program, test->root.Root(), keys, std::move(port));
  return test;
}

}  // namespace qdtest
