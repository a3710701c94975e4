// The commands of the command-line tool. Each takes the context of one run
// and returns the exit status (0 success, 1 failure, 2 usage or validation
// error). They are thin clients of the engine's control API: nothing is kept
// on the client side.
#pragma once

#include "cli/cli_framework.h"

namespace Corvane {

int CmdStatus(Ctx& ctx);
int CmdLanguages(Ctx& ctx);
int CmdPassword(Ctx& ctx);
int CmdGet(Ctx& ctx);
int CmdSet(Ctx& ctx);
int CmdProfiles(Ctx& ctx);
int CmdRegex(Ctx& ctx);
int CmdKeywords(Ctx& ctx);
int CmdPiiTypes(Ctx& ctx);
int CmdDownloadModel(Ctx& ctx);
// Asks the engine to stop and waits until it has released its lock.
int CmdStop(Ctx& ctx);
// Shows a text as the selected profile's redaction would send it upstream.
int CmdRedact(Ctx& ctx);

}  // namespace Corvane
