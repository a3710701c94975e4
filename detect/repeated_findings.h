// A value found once in a text is withheld wherever else the text repeats it,
// and a person's name also where the text names them by one part of it
// ("Gerald Finch ... Gerald said"), as notes and records do. Immutable
// tables; safe from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "detect/label_decoding.h"

namespace Corvane {

// Returns `found` with a finding added for every other occurrence in `text`
// of a found value (of four characters or more, as a whole word) and, for a
// person's name of two words or more, of each of its words that could name
// them alone: capitalised, three letters or more, no common word, name that
// is also one ("Will"), particle or title, and not opening a sentence. Each added finding
// has the type and confidence of the one it repeats. Overlaps are resolved
// as between the detectors' own findings.
std::vector<PIIEntity> WithRepeats(std::wstring_view text, std::vector<PIIEntity> found);

}  // namespace Corvane
