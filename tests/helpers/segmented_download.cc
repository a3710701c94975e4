// Test helper for the resume test: downloads a URL into a file with the
// segmented download (segments of the given size) and exits 0 on success,
// 1 on failure. The test kills it part-way and runs it again.
#include <cstdio>
#include <string>

#include "common/logging.h"
#include "common/utils.h"
#include "model/http_download.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: segmented_download <url> <destination> <segment bytes>\n", stderr);
    return 2;
  }
  Corvane::Utils::DownloadOptions options;
  options.segmentUnitBytes = std::stoull(argv[3]);
  const bool ok = Corvane::Utils::HttpDownloadFileSegmented(Corvane::Utils::Utf8ToWide(argv[1]),
                                                            argv[2], {}, options);
  return ok ? 0 : 1;
}
