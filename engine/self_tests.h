// The two settings self-test switches of the executable. They are found at
// any position of the arguments and take precedence over every other role.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Corvane {

// Runs the self-test named by the first self-test switch among the
// arguments and returns its exit status; nothing when there is none.
std::optional<int> RunSelfTestSwitch(const std::vector<std::wstring>& args);

}  // namespace Corvane
