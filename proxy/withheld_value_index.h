// The session's withheld values as one searchable set, for forward
// propagation: every occurrence of every value in a text is found in a few
// passes whose number does not grow with the session (Aho-Corasick automata
// over groups of values, regrouped as values are added). A plain value; it
// belongs to one SessionState and is guarded like it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/labels.h"

namespace Corvane {

// A multi-pattern automaton over a fixed set of texts (Aho-Corasick, trie in
// breadth-first order with sorted children). Immutable once built.
class ValueAutomaton {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // Builds the automaton of the given (id, text) pairs (texts distinct and
  // not empty); matches report the ids.
  explicit ValueAutomaton(std::vector<std::pair<uint32_t, std::wstring_view>> items);
  ValueAutomaton() = default;

  // Calls `found(id, end)` for every occurrence of every text in `text`,
  // `end` being one past its last character; in order of `end`, longer texts
  // first at the same end. Stops early when `found` returns false. `starts`
  // (ascending) holds every position where a text of the automaton may
  // begin; the positions between are skipped while no match is open.
  template <typename Found>
  void Search(std::wstring_view text, const std::vector<size_t>& starts, Found&& found) const;

  size_t MemoryBytes() const;

 private:
  uint32_t Child(uint32_t node, wchar_t c) const;

  // Per node, in breadth-first order (node 0 is the root).
  std::vector<wchar_t> edge_;        // the character leading to the node
  std::vector<uint32_t> children_;   // node's children are [children_[n], children_[n + 1])
  std::vector<uint32_t> fail_;       // longest proper suffix that is a node
  std::vector<uint32_t> report_;     // nearest node (itself or by fail links) ending a text
  std::vector<uint32_t> valueAt_;    // the id ending at the node, or kNone
  std::vector<uint32_t> rootDirect_; // ASCII children of the root, for speed
};

// The withheld values of one session: each distinct text once, with the
// kinds it was withheld as (the earliest kind in PII, regex, keyword order
// decides its label). Values only accumulate until Clear.
class WithheldValueIndex {
 public:
  struct Value {
    size_t offset = 0;    // into the character pool
    uint32_t length = 0;  // in wide characters
    uint8_t kinds = 0;    // bit per LabelKind
  };

  // Notes that `text` is withheld as `kind`. Returns true when the pair is new.
  bool Add(std::wstring_view text, LabelKind kind);
  // Makes the values added since the last call searchable (regrouping the
  // automata when a group has grown comparable to the one before it).
  void Commit();
  void Clear();

  // Number of distinct (text, kind) pairs added: equals the summed sizes of
  // the session's text-to-label maps when the index is up to date.
  size_t PairCount() const { return pairs_; }
  // Number of distinct texts; ids below it are valid.
  uint32_t ValueCount() const { return static_cast<uint32_t>(values_.size()); }
  // Number of times a known text was given an earlier kind (its label changes).
  uint64_t KindChanges() const { return kindChanges_; }

  std::wstring_view Text(uint32_t id) const;
  // The kind that labels the value: the earliest it was withheld as.
  LabelKind Kind(uint32_t id) const;

  // Calls `found(id, begin)` for every occurrence in `text` of every
  // committed non-empty value whose id is at least `since` (any order).
  // Stops early when `found` returns false.
  template <typename Found>
  void Find(std::wstring_view text, uint32_t since, Found&& found) const;

  // Returns true when a value with an id of at least `since` occurs in `text`.
  bool AnyOccursSince(std::wstring_view text, uint32_t since) const;

  // Approximate bytes held: the character pool, the value records, the
  // lookup table and the automata.
  size_t MemoryBytes() const;

 private:
  struct Group {
    uint32_t begin = 0;  // ids [begin, end)
    uint32_t end = 0;
    ValueAutomaton automaton;
  };

  uint32_t Lookup(std::wstring_view text, size_t hash) const;
  void GrowTable();
  void Rebuild(Group& group) const;

  std::vector<wchar_t> pool_;        // every distinct text, one after another
  std::vector<Value> values_;        // by id, in order of first addition
  std::vector<uint32_t> table_;      // open addressing: id + 1, 0 when empty
  std::vector<Group> groups_;        // oldest (largest) first; ids ascending
  // The first characters of the values: ASCII ones by table, any other
  // first character makes every non-ASCII character a possible start.
  static constexpr wchar_t kAsciiFirstChars = 128;
  std::array<bool, kAsciiFirstChars> firstAscii_{};
  bool firstOther_ = false;
  uint32_t committed_ = 0;           // ids below it are in a group
  size_t pairs_ = 0;
  uint64_t kindChanges_ = 0;
};

template <typename Found>
void ValueAutomaton::Search(std::wstring_view text, const std::vector<size_t>& starts,
                            Found&& found) const {
  if (edge_.empty()) return;
  uint32_t state = 0;
  size_t nextStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (state == 0) {
      // At the root nothing can begin before the next possible start.
      while (nextStart < starts.size() && starts[nextStart] < i) ++nextStart;
      if (nextStart == starts.size()) return;
      i = starts[nextStart];
    }
    const wchar_t c = text[i];
    while (true) {
      const uint32_t next = Child(state, c);
      if (next != kNone) {
        state = next;
        break;
      }
      if (state == 0) break;
      state = fail_[state];
    }
    for (uint32_t hit = report_[state]; hit != kNone; hit = report_[fail_[hit]]) {
      if (!found(valueAt_[hit], i + 1)) return;
    }
  }
}

template <typename Found>
void WithheldValueIndex::Find(std::wstring_view text, uint32_t since, Found&& found) const {
  if (groups_.empty() || groups_.back().end <= since) return;
  // One look at every character; each automaton then only visits the places
  // where a value may begin and the characters of partial matches.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0 && c < kAsciiFirstChars ? firstAscii_[static_cast<size_t>(c)] : firstOther_) {
      starts.push_back(i);
    }
  }
  if (starts.empty()) return;
  for (const Group& group : groups_) {
    if (group.end <= since) continue;
    bool stopped = false;
    group.automaton.Search(text, starts, [&](uint32_t id, size_t end) {
      if (id < since) return true;
      if (!found(id, end - values_[id].length)) {
        stopped = true;
        return false;
      }
      return true;
    });
    if (stopped) return;
  }
}

}  // namespace Corvane
