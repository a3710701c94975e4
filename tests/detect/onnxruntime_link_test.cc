// The fetched ONNX Runtime links, loads and offers the CPU provider.
#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include <algorithm>

TEST(OnnxRuntime, CreatesEnvironmentAndListsCpuProvider) {
  EXPECT_EQ(ORT_API_VERSION, 29);
  Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "corvane-test");
  std::vector<std::string> providers = Ort::GetAvailableProviders();
  EXPECT_NE(std::find(providers.begin(), providers.end(), "CPUExecutionProvider"), providers.end());
}
