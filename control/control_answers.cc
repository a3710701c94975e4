/*
 * Maps each control answer to a fixed HTTP status and JSON body. The table is indexed by the
 * enumeration's own value, so FixedAnswer needs no search. Compile-time checks fail the build when
 * the table's order or length drifts from the enumeration. JsonResponse builds every reply, both
 * these fixed ones and the bodies the routes serialize themselves.
 */
#include "control/control_answers.h"

#include <utility>

namespace Corvane {

namespace {

// One table row: the answer it stands for, its HTTP status and its body as a string literal.
struct FixedAnswerRow {
  ControlAnswer answer;
  int status;
  const char* body;
};

// In the order of the enumeration, which FixedAnswer checks.
constexpr FixedAnswerRow kFixedAnswers[] = {
    {ControlAnswer::kOk, 200, "{\"ok\": true}"},
    {ControlAnswer::kNotFound, 404, "{\"error\": \"not found\"}"},
    {ControlAnswer::kUnauthorized, 401, "{\"error\": \"unauthorized\"}"},
    {ControlAnswer::kUnknownProfile, 404, "{\"error\": \"unknown profile\"}"},
    {ControlAnswer::kLocked, 403, "{\"error\": \"locked\"}"},
    {ControlAnswer::kUnknownSetting, 404, "{\"error\": \"unknown setting\"}"},
    {ControlAnswer::kEnableLoggingFirst, 400, "{\"error\": \"enable logging first\"}"},
    {ControlAnswer::kPasswordRequired, 400, "{\"error\": \"password required\"}"},
    {ControlAnswer::kMasterPasswordAlreadyEnabled, 409,
     "{\"error\": \"master password already enabled\"}"},
    {ControlAnswer::kEnableMasterPasswordFailed, 500,
     "{\"error\": \"failed to enable master password\"}"},
    {ControlAnswer::kDisableMasterPasswordFailed, 500,
     "{\"error\": \"failed to disable master password\"}"},
    {ControlAnswer::kLockFailed, 500, "{\"error\": \"failed to lock\"}"},
    {ControlAnswer::kConsentUnavailable, 200, "{\"ok\": false, \"unavailable\": true}"},
    {ControlAnswer::kMasterPasswordNotEnabled, 200,
     "{\"ok\": false, \"error\": \"master password not enabled\"}"},
    {ControlAnswer::kWrongPassword, 200, "{\"ok\": false, \"error\": \"wrong password\"}"},
    {ControlAnswer::kUnlockBadRequest, 200, "{\"ok\": false, \"error\": \"bad request\"}"},
    {ControlAnswer::kBadRequest, 400, "{\"ok\": false, \"error\": \"bad request\"}"},
    {ControlAnswer::kExpectedObject, 400, "{\"error\": \"expected an object\"}"},
    {ControlAnswer::kUrlNotString, 400, "{\"error\": \"url must be a string\"}"},
    {ControlAnswer::kUrlNotAllowed, 400,
     "{\"error\": \"url must use https (http only to this computer)\"}"},
    // The same answer the HTTP server gives for a handler that fails.
    {ControlAnswer::kInternalError, 502, "{\"error\": \"Proxy error\"}"},
};

// True when each row's answer equals its index. It is constexpr so the static_assert below can
// evaluate it while compiling.
constexpr bool TableFollowsEnumeration() {
  for (size_t i = 0; i < std::size(kFixedAnswers); ++i) {
    if (static_cast<size_t>(kFixedAnswers[i].answer) != i) return false;
  }
  return true;
}
static_assert(TableFollowsEnumeration(), "kFixedAnswers must list every answer in order");
// Assumes kInternalError is the last enumerator; with the order check, an enumerator added without
// a matching row stops the build.
static_assert(std::size(kFixedAnswers) == static_cast<size_t>(ControlAnswer::kInternalError) + 1);

}  // namespace

HttpResponse JsonResponse(int status, std::string body) {
  HttpResponse response;
  response.statusCode = status;
  // Only this header is set; the body is taken by move, so callers pass an rvalue to avoid a copy.
  response.headers[L"Content-Type"] = L"application/json";
  response.body = std::move(body);
  return response;
}

HttpResponse FixedAnswer(ControlAnswer answer) {
  // The enumerator's value is the row index, for example kLocked (4) gives row 4, which is 403
  // with the locked body.
  const FixedAnswerRow& row = kFixedAnswers[static_cast<size_t>(answer)];
  return JsonResponse(row.status, row.body);
}

}  // namespace Corvane
