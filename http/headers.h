// Header lists as they travel through the proxy, kept as (name, value) pairs
// in arrival order from one side to the other, and the one list of
// hop-by-hop headers: those that describe a single connection and are never
// passed from one side of the proxy to the other. Stateless.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvane {

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Returns true for a header (any case) that belongs to one connection hop:
// "Connection", "Keep-Alive", "Proxy-Connection" and "Transfer-Encoding".
bool IsHopByHopHeader(std::wstring_view name);

}  // namespace Corvane
