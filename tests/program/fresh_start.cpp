// Every test of the program begins with the program as a process starts it: the globals a test
// before it left behind are put back to their start values first, whatever the order of tests.
#include <gtest/gtest.h>

#include "core/program.h"

namespace {

class FreshStart : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override { koba::ResetProgram(); }
  void OnTestStart(const ::testing::TestInfo&) override { koba::ResetProgram(); }
};

// Installed before main runs the tests; the first reset takes the start values, before any test.
const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
  return true;
}();

}  // namespace
