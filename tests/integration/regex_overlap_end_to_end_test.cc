// A regex match around a label end to end: withheld whole, restored whole.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/integration/request_coverage_fixture.h"

namespace Corvane {
namespace {

using nlohmann::json;
using Testing::Contains;
using Testing::kApiKey;
using Testing::kEmail;
using Testing::kProject;
using Testing::ParseResponse;
using Testing::Request;
using Testing::RequestCoverageEndToEnd;

// A regex match around a name the model labelled first: nothing of the
// match goes out (not the password, not the host), and the answer restores
// the whole text.
TEST_F(RequestCoverageEndToEnd, RegexMatchAroundALabelIsWithheldWhole) {
  upstream.SetScript([](const Testing::RecordedRequest& request) {
    json in = json::parse(request.body);
    return Testing::JsonAnswer(
        json({{"reply", "Using " + in["messages"][0]["content"].get<std::string>()}}).dump());
  });
  const std::string said = "Connect to postgres://Alice:S3cretPass@db.internal/prod today";
  const json body = {{"model", "m"}, {"messages", {{{"role", "user"}, {"content", said}}}}};
  auto r = Send(Request("/v1/chat/completions", body.dump()));
  ASSERT_EQ(r.status, 200) << r.raw;
  const std::string seen = SeenBody();
  for (const char* part : {"Alice", "S3cretPass", "db.internal", "postgres://", "/prod"}) {
    EXPECT_FALSE(Contains(seen, part)) << part << " in " << seen;
  }
  const std::string sent = json::parse(seen)["messages"][0]["content"];
  EXPECT_EQ(sent, "Connect to <<REDACTED_REGEX_0>> today");
  EXPECT_EQ(json::parse(r.body)["reply"], "Using " + said);

  // The same text in a later request gets the same label.
  r = Send(Request("/v1/chat/completions", body.dump()));
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(json::parse(SeenBody())["messages"][0]["content"], sent);
}

}  // namespace
}  // namespace Corvane
