#include "platform/owner_auth.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/terminal.h"

namespace Corvane::Platform {

namespace {

constexpr char kSystemServiceDir[] = "/etc/pam.d";  // where the system's stack reads services
constexpr size_t kPasswdBufferBytes = 16384;      // room for one account record

struct ConversationState {
  const OwnerAuthConversation* conversation = nullptr;
  bool canceled = false;  // the user gave an empty answer or ended the input
};

void WipeAndFree(char* text) {
  if (text == nullptr) return;
  explicit_bzero(text, strlen(text));
  std::free(text);
}

void FreeResponses(pam_response* responses, int count) {
  for (int i = 0; i < count; ++i) WipeAndFree(responses[i].resp);
  std::free(responses);
}

// The stack's callback: one answer per prompt, messages passed on. Never
// lets an exception out into C code.
int Converse(int count, const pam_message** messages, pam_response** out, void* data) noexcept {
  auto* state = static_cast<ConversationState*>(data);
  if (count <= 0 || messages == nullptr || out == nullptr) return PAM_CONV_ERR;
  auto* responses = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
  if (responses == nullptr) return PAM_BUF_ERR;
  try {
    for (int i = 0; i < count; ++i) {
      const pam_message* message = messages[i];
      const std::string text = message->msg != nullptr ? message->msg : "";
      switch (message->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
        case PAM_PROMPT_ECHO_ON: {
          std::optional<std::string> answer =
              state->conversation->ask
                  ? state->conversation->ask(text, message->msg_style == PAM_PROMPT_ECHO_ON)
                  : std::nullopt;
          if (!answer || answer->empty()) {
            state->canceled = true;
            if (answer) explicit_bzero(answer->data(), answer->size());
            FreeResponses(responses, count);
            return PAM_CONV_ERR;
          }
          responses[i].resp = strdup(answer->c_str());
          explicit_bzero(answer->data(), answer->size());
          if (responses[i].resp == nullptr) {
            FreeResponses(responses, count);
            return PAM_BUF_ERR;
          }
          break;
        }
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
          if (state->conversation->tell) state->conversation->tell(text);
          break;
        default:
          FreeResponses(responses, count);
          return PAM_CONV_ERR;
      }
    }
  } catch (...) {
    FreeResponses(responses, count);
    return PAM_CONV_ERR;
  }
  *out = responses;
  return PAM_SUCCESS;
}

// The name of the account this process runs as (not of whoever the
// environment claims), or nothing.
std::optional<std::string> InvokingUser() {
  std::vector<char> buffer(kPasswdBufferBytes);
  passwd record{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_name == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

}  // namespace

bool OwnerAuthAvailable(const OwnerAuthService& service) {
  // Without its own service file the stack would fall back to the "other"
  // service, which is not what the packaging set up.
  if (service.name.empty() || service.name.find('/') != std::string::npos) return false;
  const std::filesystem::path dir =
      std::filesystem::path(service.configDir.empty() ? kSystemServiceDir : service.configDir);
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / service.name, ec);
}

OwnerAuthResult AuthenticateOwnerWith(const OwnerAuthService& service,
                                      const OwnerAuthConversation& conversation) {
  if (!OwnerAuthAvailable(service)) return OwnerAuthResult::kUnavailable;
  const std::optional<std::string> user = InvokingUser();
  if (!user) return OwnerAuthResult::kUnavailable;

  ConversationState state;
  state.conversation = &conversation;
  const pam_conv callback = {Converse, &state};
  pam_handle_t* handle = nullptr;
  int status = pam_start_confdir(service.name.c_str(), user->c_str(), &callback,
                                 service.configDir.empty() ? nullptr : service.configDir.c_str(),
                                 &handle);
  if (status != PAM_SUCCESS) {
    if (handle != nullptr) pam_end(handle, status);
    return OwnerAuthResult::kUnavailable;
  }
  // An account without a password gives no consent.
  status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
  // An expired or locked account does not either.
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
  pam_end(handle, status);
  // A canceled prompt ends the stack with whatever error its modules chose.
  if (state.canceled) return OwnerAuthResult::kCanceled;
  return status == PAM_SUCCESS ? OwnerAuthResult::kGranted : OwnerAuthResult::kFailed;
}

OwnerAuthResult AuthenticateOwner(const std::string& reason) {
  std::fprintf(stderr, "%s\n", reason.c_str());
  std::fflush(stderr);
  OwnerAuthConversation conversation;
  // Every answer is read without echo: the stack asks for passwords.
  conversation.ask = [](const std::string& prompt, bool) -> std::optional<std::string> {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    SecretLine line = ReadSecretLine();
    if (line.fromTerminal) std::fputc('\n', stderr);
    std::fflush(stderr);
    if (!line.gotInput) return std::nullopt;
    while (!line.bytes.empty() && line.bytes.back() == '\r') line.bytes.pop_back();
    return std::move(line.bytes);
  };
  conversation.tell = [](const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
  };
  return AuthenticateOwnerWith({}, conversation);
}

}  // namespace Corvane::Platform
