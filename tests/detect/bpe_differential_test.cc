// The training side's tokenizer (training/bpe.py) and the engine's must cut
// every text identically, or the model sees other ids in use than in
// training. Both encode the same texts with the shipped vocabulary; ids and
// byte offsets must agree token for token.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/logging.h"
#include "common/utils.h"
#include "detect/bpe_tokenizer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace Corvane {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = CORVANE_SOURCE_DIR;

// Texts that probe every rule of the pre-tokenisation and of the merge
// classes: space runs, line breaks, tabs, mixed scripts, digits, punctuation
// runs, combining marks, emoji, CJK and kana, credentials and addresses.
std::vector<std::string> Texts() {
  return {
      "Hello world",
      "  leading and trailing  ",
      "   ",
      "a  b   c    d",
      "line one\nline two\r\n\tindented\n\n\nend",
      "Frau Dr. Linda Haverford wohnt in der Kneippstraße 33b, 80148 München.",
      "Mi chiamo Zoë Łukasiewicz-Núñez; e-mail: zoe.lukasiewicz%40gmail.com",
      "山田太郎さんの電話番号は090-1234-5678です。住所：東京都港区六本木1-2-3",
      "我叫张伟，出生于1985年3月14日，手机号13812345678。",
      "Adım Şükrü Öztürk, IBAN TR33 0006 1005 1978 6457 8413 26",
      "OPENAI_API_KEY=sk-proj-AbC123xyz_-98765 ghp_0123456789abcdefABCDEF0123456789abcd",
      "postgres://admin:s3cr3t!pw@db.internal:5432/app?sslmode=require",
      "{\"name\": \"Anna Berg\", \"phone\": \"+49 151 23456789\", \"dob\": \"1985-03-14\"}",
      "cafe\xCC\x81 na\xC3\xAFve \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD emoji "
      "\xE2\x9C\x93",
      "==== ---- **** //// ::: ... !!! ???",
      "1234567890123456789 4111 1111 1111 1111 3.14159 1e-9 0x7fff",
      "https://www.linkedin.com/in/anna-berg-1a2b3c?utm_source=share&x=%20y",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\xB3\xCE\xB5\xCE\xB9\xCE\xB1 "
      "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
      "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA7v+/x==\n-----END RSA PRIVATE KEY-----",
      "x",
      " y",
      "tab\tseparated\tvalues\t1\t2",
  };
}

struct Token {
  int64_t id;
  size_t start;
  size_t end;
  bool operator==(const Token&) const = default;
};

std::string Describe(const std::vector<Token>& tokens) {
  std::ostringstream out;
  for (const Token& t : tokens) out << "(" << t.id << " " << t.start << "-" << t.end << ") ";
  return out.str();
}

TEST(TrainingTokenizer, AgreesWithTheEngineTokenizer) {
  const fs::path modelDir = kSource / "pii_model";
  const fs::path script = kSource / "training/bpe.py";
  ASSERT_TRUE(fs::exists(modelDir / "tokenizer.json"));
  Testing::TempDir dir;
  Utils::InitializeLogging(dir.path());

  const std::vector<std::string> texts = Texts();
  std::string lines;
  for (const std::string& text : texts) lines += nlohmann::json(text).dump() + "\n";
  const fs::path input = dir.Write("texts.jsonl", lines);

  Testing::RunResult run =
      Testing::RunProgram({"/usr/bin/env", "python3", script.string(), "encode", "--tokenizer",
                           (modelDir / "tokenizer.json").string(), "--input", input.string()},
                          {}, 120000);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  BPETokenizer tokenizer(modelDir);
  ASSERT_TRUE(tokenizer.Initialize());

  std::istringstream answers(run.out);
  std::string answer;
  for (const std::string& text : texts) {
    ASSERT_TRUE(std::getline(answers, answer)) << "no answer for: " << text;
    std::vector<Token> expected;
    for (const auto& t : nlohmann::json::parse(answer)) {
      expected.push_back(Token{t[0].get<int64_t>(), t[1].get<size_t>(), t[2].get<size_t>()});
    }
    std::vector<Token> actual;
    for (const TokenPiece& p : tokenizer.Encode(Utils::Utf8ToWide(text))) {
      actual.push_back(Token{p.id, p.byteStart, p.byteEnd});
    }
    EXPECT_EQ(actual, expected) << "text: " << text << "\nengine:   " << Describe(actual)
                                << "\ntraining: " << Describe(expected);
  }
}

}  // namespace
}  // namespace Corvane
