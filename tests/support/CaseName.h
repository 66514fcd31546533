#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kn::test {

// Names each case of a parameterised test after its `what` field, so a list of
// the tests reads as the cases (pass it as the last argument of
// INSTANTIATE_TEST_SUITE_P). The label holds letters, digits and '_' only.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.what);
  }
};

}  // namespace kn::test
