// Restoring withheld text in a complete response body.

#include <exception>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "detect/labels.h"
#include "proxy/json_text_restoration.h"
#include "proxy/proxy_engine.h"

namespace Corvane {

std::string ProxyEngine::ProcessResponse(const ApiKeyProfile& /*profile*/, const std::string& body,
                                         const HeaderList& headers,
                                         const RedactionState& state) const {
  const bool sse = IsSSE(headers);
  if (sse) return state.HasMappings() ? RebuildSSE(body, state) : body;
  if (body.empty()) return body;
  try {
    // Labels hold no character JSON escapes, so in a JSON answer every label
    // stands inside a string: its withheld text must go back escaped, or a
    // quote, backslash or line break in it breaks the answer (twice over in
    // tool-call arguments, which hold JSON text themselves).
    if (body.find(kLabelStemUtf8) != std::string::npos && nlohmann::json::accept(body)) {
      return RestoreJsonDocument(body, state);
    }
    std::wstring wide = Utils::Utf8ToWide(body);
    // Not UTF-8 (audio, images): no label can be restored, and the conversion
    // would otherwise empty the answer.
    if (wide.empty()) return body;
    std::wstring restored = UnredactAll(wide, state);
    std::string encoded = Utils::WideToUtf8(restored);
    if (encoded.empty() && !restored.empty()) return body;
    return encoded;
  } catch (const std::exception&) {
    // Memory exhaustion: the answer goes out with its labels instead of being lost.
    return body;
  }
}

bool ProxyEngine::IsSSE(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (Utils::ToLower(name) != L"content-type") continue;
    return Utils::ToLower(value).find(L"text/event-stream") != std::wstring::npos;
  }
  return false;
}

std::wstring ProxyEngine::UnredactAll(std::wstring_view text, const RedactionState& state) {
  return UnredactText(text, state);
}

}  // namespace Corvane
