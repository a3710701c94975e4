// Where the scorer's findings come from. A source examines one text and
// returns every finding with its confidence, unfiltered, so that one pass
// serves any number of thresholds. The model source runs the real detector;
// further sources (built-in recognizers, or several combined) register in
// MakeFindingSource under their own name. A combined source may simply
// concatenate its parts' findings: the scorer drops what is below the
// threshold and then resolves overlaps as the PII stage does. A source is
// used by one thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvane {

class PIIDetector;

// One finding: code points [start, end) of the examined text.
struct Finding {
  size_t start = 0;
  size_t end = 0;
  std::string type;
  float confidence = 1.0f;  // rule-based sources report 1
};

class FindingSource {
 public:
  virtual ~FindingSource() = default;
  // Returns the findings in `text` at every confidence, or nothing when the
  // text could not be examined completely.
  virtual std::optional<std::vector<Finding>> Find(const std::u32string& text) = 0;
  // Whether what the source stands for also withholds the repeats of its
  // findings in the text (the PII stage does; one detector alone does not).
  virtual bool WithholdsRepeats() const { return false; }
};

// The names MakeFindingSource knows, for usage texts.
std::vector<std::string> FindingSourceNames();

// Returns the source called `name` ("model": the PII detector over the model
// in `modelDir`, all eight types enabled). On failure (unknown name, a model
// that does not load) returns null and sets `error`.
std::unique_ptr<FindingSource> MakeFindingSource(const std::string& name,
                                                 const std::filesystem::path& modelDir,
                                                 std::string& error);

// Returns true when `modelDir` holds a model graph at all (whether or not it
// loads): the check for "no model shipped in this build".
bool HasModelGraph(const std::filesystem::path& modelDir);

}  // namespace Corvane
