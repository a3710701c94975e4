/*
 * Puts withheld texts back into a serialized JSON document in place of their labels.
 * RestoreJsonDocument scans the body once and cuts out the string values of JSON-text members that
 * contain a label stem. Those pieces are restored with a state escaped for a nested document and
 * then for the outer string. Every other piece is restored with a state escaped once as string
 * content. A piece that cannot be converted is copied unchanged.
 */
#include "proxy/json_text_restoration.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "common/utils.h"
#include "detect/labels.h"

namespace Corvane {

namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns `text` escaped as the inside of a JSON string, or nothing when it
// cannot be written as UTF-8.
std::optional<std::wstring> Escaped(const std::wstring& text) {
  const std::string utf8 = Utils::WideToUtf8(text);
  if (utf8.empty()) return std::nullopt;
  const std::string quoted = nlohmann::json(utf8).dump();
  // The dump wraps the escaped text in quotes, and dropping the first and last byte keeps only the
  // content: a"b dumps as "a\"b", leaving a\"b.
  return Utils::Utf8ToWide(std::string_view(quoted).substr(1, quoted.size() - 2));
}

// Restores one piece of a document; the piece as it was when it cannot be
// converted.
std::string RestorePiece(std::string_view piece, const RedactionState& state) {
  // Without a label stem there is nothing to restore, so the piece skips both conversions.
  if (piece.find(kLabelStemUtf8) == std::string_view::npos) return std::string(piece);
  const std::wstring wide = Utils::Utf8ToWide(piece);
  if (wide.empty()) return std::string(piece);
  const std::wstring restored = UnredactText(wide, state);
  std::string encoded = Utils::WideToUtf8(restored);
  // An empty result from a non-empty text means the UTF-8 conversion failed.
  if (encoded.empty() && !restored.empty()) return std::string(piece);
  return encoded;
}

}  // namespace

RedactionState JsonStringContentState(const RedactionState& state) {
  RedactionState escaped;
  auto escape = [](const LabelMap& in, LabelMap& out) {
    for (const auto& [label, withheld] : in) {
      out[label] = Escaped(withheld).value_or(withheld);
    }
  };
  escape(state.piiMappings, escaped.piiMappings);
  escape(state.regexMappings, escaped.regexMappings);
  escape(state.keywordMappings, escaped.keywordMappings);
  return escaped;
}

RedactionState JsonTextFieldState(const RedactionState& state) {
  RedactionState nested;
  auto convert = [&state](const LabelMap& in, LabelMap& out) {
    for (const auto& [label, withheld] : in) {
      // Labels in labelsInJsonText were withheld from already escaped JSON text, so their text
      // goes back unchanged.
      out[label] = state.labelsInJsonText.count(label) > 0
                       ? withheld
                       : Escaped(withheld).value_or(withheld);
    }
  };
  convert(state.piiMappings, nested.piiMappings);
  convert(state.regexMappings, nested.regexMappings);
  convert(state.keywordMappings, nested.keywordMappings);
  return nested;
}

bool IsJsonTextMember(std::string_view name) {
  return name == "arguments" || name == "partial_json";
}

std::string RestoreJsonDocument(const std::string& body, const RedactionState& state) {
  // The document is cut at the contents of JSON-text members' strings; a
  // label never spans a cut, as labels hold no quote.
  struct Piece {
    size_t begin;
    size_t end;
    bool jsonText;
  };
  std::vector<Piece> pieces;
  size_t pieceStart = 0;
  std::string_view lastKey;
  bool afterColon = false;  // the last token outside strings was ":"
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c != '"') {
      if (c == ':') {
        afterColon = true;
      } else if (!IsJsonBlank(c)) {
        afterColon = false;
      }
      continue;
    }
    size_t end = i + 1;
    while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
    if (end >= body.size()) break;  // not a document; restored below as one piece
    const std::string_view content(body.data() + i + 1, end - i - 1);
    size_t next = end + 1;
    while (next < body.size() && IsJsonBlank(body[next])) ++next;
    // A string followed by a colon is a member name, remembered for the value that follows.
    if (next < body.size() && body[next] == ':') {
      lastKey = content;
    } else if (afterColon && IsJsonTextMember(lastKey) &&
               content.find(kLabelStemUtf8) != std::string_view::npos) {
      // The cut keeps the quotes in the outer pieces, so the middle piece is exactly the string's
      // content.
      pieces.push_back({pieceStart, i + 1, false});
      pieces.push_back({i + 1, end, true});
      pieceStart = end;
    }
    afterColon = false;
    i = end;
  }
  pieces.push_back({pieceStart, body.size(), false});

  const RedactionState plain = JsonStringContentState(state);
  RedactionState nested;
  // For a text a"b, the inner escaping gives a\"b and the outer gives a\\\"b.
  if (pieces.size() > 1) nested = JsonStringContentState(JsonTextFieldState(state));
  std::string out;
  out.reserve(body.size());
  for (const Piece& piece : pieces) {
    out += RestorePiece(std::string_view(body).substr(piece.begin, piece.end - piece.begin),
                        piece.jsonText ? nested : plain);
  }
  return out;
}

}  // namespace Corvane
