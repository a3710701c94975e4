// Brings a parsed settings document up to the schema this build writes, in
// place. Works on the JSON document only (no files, no profiles, no keys) and
// never touches a document that announces a newer schema. Stateless; safe
// from any thread on distinct documents.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace Corvane {

class SettingsMigrator {
 public:
  using LogCallback = std::function<void(const std::wstring&)>;

  static constexpr int kCurrentVersion = 2;  // schema written by this build
  static constexpr int kFirstVersion = 1;    // schema of documents without a version

  // Upgrades the document (a non-object becomes an empty object). Returns
  // true when it changed and must be saved. `log` may be empty; an exception
  // it throws is ignored. Never throws on any document shape.
  static bool MigrateInPlace(nlohmann::json& document, const LogCallback& log);

 private:
  static void Migrate1To2(nlohmann::json& document);
};

}  // namespace Corvane
