// The fixed answers of the control server, gate and routes alike, in one
// table: every status and fixed JSON body that front ends and the
// command-line tool match on. Immutable; usable from any thread.
#pragma once

#include <string>

#include "http/http_server.h"

namespace Corvane {

enum class ControlAnswer {
  kOk,
  kNotFound,
  kUnauthorized,
  kUnknownProfile,
  kLocked,
  kUnknownSetting,
  kEnableLoggingFirst,
  kPasswordRequired,
  kMasterPasswordAlreadyEnabled,
  kEnableMasterPasswordFailed,
  kDisableMasterPasswordFailed,
  kLockFailed,
  kConsentUnavailable,
  kMasterPasswordNotEnabled,
  kWrongPassword,
  kUnlockBadRequest,  // POST /unlock answers its own bad body with 200
  kBadRequest,        // a body the route cannot read, or a value out of range
  kExpectedObject,    // POST /engine/download-model with a body that is no object
  kUrlNotString,
  kUrlNotAllowed,
  kInternalError,  // the engine failed, not the request (an unreadable profile list)
};

// The given status, one Content-Type "application/json" header and the body.
HttpResponse JsonResponse(int status, std::string body);
// The table's status and body for the answer.
HttpResponse FixedAnswer(ControlAnswer answer);

}  // namespace Corvane
