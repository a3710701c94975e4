#include "engine/uninstaller.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "common/utils.h"
#include "model/model_downloader.h"
#include "platform/files.h"
#include "platform/own_processes.h"
#include "platform/user_services.h"
#include "settings/cli_native_auth.h"

namespace Corvane {

namespace {

namespace fs = std::filesystem;

constexpr size_t kAnswerBufferBytes = 16;  // the confirmation reads at most 15 characters
constexpr auto kStopPoll = std::chrono::milliseconds(100);  // between checks that processes ended
constexpr int kMaxStopPolls = 20;  // 2 s for processes to end before they are killed
constexpr char kProcessName[] = "corvane";
constexpr char kUserServiceUnit[] = "corvane.service";

// Files and folders only Corvane puts into its data directory.
constexpr const char* kDataDirectoryMarkers[] = {"engine.lock", "settings.json", "machine.key",
                                                 "control.json", "corvane.log", "models"};

bool ConfirmedByArguments(const std::vector<std::wstring>& args) {
  for (const std::wstring& arg : args) {
    if (arg == L"--yes" || arg == L"-y") return true;
  }
  return false;
}

bool ConfirmedByUser() {
  std::fputs("This will permanently delete Corvane, its settings, logs, and downloaded models.\n",
             stderr);
  std::fputs("Type 'yes' to continue: ", stderr);
  std::fflush(stderr);
  char answer[kAnswerBufferBytes] = {};
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
  std::string text(answer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text == "yes";
}

// Stops the user's own engines and command-line processes: SIGTERM, up to
// 2 s to end, then SIGKILL for what is left.
void StopOwnProcesses() {
  std::vector<Platform::OwnProcess> processes = Platform::FindOwnProcesses(kProcessName);
  if (processes.empty()) return;
  std::fputs("Stopping running Corvane processes...\n", stderr);
  std::fflush(stderr);
  for (const Platform::OwnProcess& process : processes) process.Terminate();
  auto anyRunning = [&processes] {
    for (const Platform::OwnProcess& process : processes) {
      if (process.Running()) return true;
    }
    return false;
  };
  for (int polls = 0; polls < kMaxStopPolls && anyRunning(); ++polls) {
    std::this_thread::sleep_for(kStopPoll);
  }
  for (const Platform::OwnProcess& process : processes) {
    if (process.Running()) process.Kill();
  }
}

// Returns whether removing the whole tree at `path` can only remove
// Corvane's own data: a directory of this user that is not the home
// directory, the root or one of their ancestors, and that is empty or holds
// one of Corvane's own files. A data directory pointed at the wrong place
// (CORVANE_CONFIG_DIR=$HOME) must not wipe the user's files.
bool SafeToRemove(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return true;  // nothing to remove; nothing printed
  if (fs::is_symlink(status)) return true;     // removing a link leaves its target alone
  if (!fs::is_directory(status) || !Platform::IsOwnedByCurrentUser(path)) return false;
  const fs::path target = fs::weakly_canonical(path, ec);
  if (ec || target == target.root_path()) return false;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    const fs::path homeDir = fs::weakly_canonical(home, ec);
    if (!ec) {
      // An ancestor of the home directory (or the home directory itself) is
      // a prefix of it.
      auto mismatch = std::mismatch(target.begin(), target.end(), homeDir.begin(), homeDir.end());
      if (mismatch.first == target.end()) return false;
    }
  }
  if (fs::is_empty(path, ec) && !ec) return true;
  for (const char* marker : kDataDirectoryMarkers) {
    if (fs::exists(fs::symlink_status(path / marker, ec))) return true;
  }
  return false;
}

// Removes the whole tree; reports it only when something was removed and
// nothing failed.
void RemoveAll(const fs::path& path) {
  if (!SafeToRemove(path)) {
    std::fprintf(stderr, "Skipped: %s (does not look like Corvane's data directory)\n",
                 path.c_str());
    return;
  }
  std::error_code ec;
  const std::uintmax_t removed = fs::remove_all(path, ec);
  if (!ec && removed > 0 && removed != static_cast<std::uintmax_t>(-1)) {
    std::fprintf(stderr, "Removed: %s\n", path.c_str());
  }
}

}  // namespace

int RunUninstaller(const std::vector<std::wstring>& args) {
  if (!ConfirmedByArguments(args) && !ConfirmedByUser()) {
    std::fputs("Uninstall cancelled.\n", stderr);
    return 1;
  }
  // First, so that the service manager does not start the engine again once
  // it is stopped below.
  const Platform::UserServices services;
  const Platform::ServiceResult state = services.UnitState(kUserServiceUnit);
  // "enabled" or "enabled-runtime"; a missing unit or user manager is not an error here.
  if (state.ok && state.detail.rfind("enabled", 0) == 0 &&
      services.DisableAndStop(kUserServiceUnit).ok) {
    std::fprintf(stderr, "Removed: the user service %s (disabled and stopped)\n",
                 kUserServiceUnit);
  }
  StopOwnProcesses();
  RemoveAll(Utils::GetAppDataPath());
  RemoveAll(ModelDownloader::GetFallbackModelDir());
  CliNativeAuth::DeleteProtectionSecret();
  std::fputs("Corvane has been uninstalled.\n", stderr);
  std::fflush(stderr);
  return 0;
}

}  // namespace Corvane
