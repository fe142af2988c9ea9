// CheckOutputs against a table of cases, the same on every system: each case a run's output
// targets and a part of the message that refuses them (empty: the targets are accepted).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "host/outputs/output_file.h"

namespace testsys {

using OutputsCase = std::pair<std::vector<host::OutputTarget>, std::string>;

template <std::size_t N>
void ExpectOutputChecks(const OutputsCase (&cases)[N]) {
  for (const auto& [targets, says] : cases) {
    std::string error;
    const bool ok = host::CheckOutputs(targets, &error);
    EXPECT_EQ(ok, says.empty()) << targets.back().path << ": " << error;
    if (!says.empty()) {
      EXPECT_NE(error.find(says), std::string::npos) << error;
    }
  }
}

}  // namespace testsys
