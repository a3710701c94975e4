#include "http/headers.h"

#include "common/utils.h"

namespace Corvane {

namespace {

// Every place that passes headers on (to the upstream, back to the client,
// live or whole) drops these; each side frames its own connection.
constexpr std::wstring_view kHopByHopHeaders[] = {L"connection", L"keep-alive",
                                                  L"proxy-connection", L"transfer-encoding"};

}  // namespace

bool IsHopByHopHeader(std::wstring_view name) {
  const std::wstring lower = Utils::ToLower(name);
  for (std::wstring_view hop : kHopByHopHeaders) {
    if (lower == hop) return true;
  }
  return false;
}

}  // namespace Corvane
