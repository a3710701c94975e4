#include "proxy/withheld_value_index.h"

#include <algorithm>
#include <functional>

namespace Corvane {

namespace {

// A new group of values is merged into the group before it while that one
// holds fewer than this many times its values: the groups then shrink
// geometrically, so a text is searched by about log4 of the values' count
// automata, and each value is rebuilt a bounded number of times on average.
constexpr uint32_t kGroupRatio = 4;
// Groups smaller than this are always merged into the newest one: rebuilding
// a few dozen values costs less than searching with one more automaton.
constexpr uint32_t kMinGroupValues = 32;
// Lookup-table occupancy above which the table doubles (in 1/8ths).
constexpr size_t kMaxLoadEighths = 4;
// Characters below this go through the root's direct table.
constexpr wchar_t kDirectChars = 128;

}  // namespace

ValueAutomaton::ValueAutomaton(std::vector<std::pair<uint32_t, std::wstring_view>> items) {
  // Ordered by plain character comparison, as the children are searched.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.second.begin(), a.second.end(), b.second.begin(),
                                        b.second.end());
  });
  // Node n stands for the items [lo[n], hi[n]) sharing its first depth[n]
  // characters; its children are appended as it is visited, so the layout is
  // breadth-first and every node's children are contiguous and sorted.
  std::vector<uint32_t> lo{0};
  std::vector<uint32_t> hi{static_cast<uint32_t>(items.size())};
  std::vector<uint32_t> depth{0};
  edge_.push_back(0);
  valueAt_.push_back(kNone);
  for (uint32_t node = 0; node < lo.size(); ++node) {
    uint32_t first = lo[node];
    const uint32_t last = hi[node];
    const uint32_t d = depth[node];
    // Texts are distinct, so at most one ends here; it sorts first.
    if (first < last && items[first].second.size() == d) {
      valueAt_[node] = items[first].first;
      ++first;
    }
    children_.push_back(static_cast<uint32_t>(lo.size()));
    while (first < last) {
      const wchar_t c = items[first].second[d];
      uint32_t end = first + 1;
      while (end < last && items[end].second[d] == c) ++end;
      lo.push_back(first);
      hi.push_back(end);
      depth.push_back(d + 1);
      edge_.push_back(c);
      valueAt_.push_back(kNone);
      first = end;
    }
  }
  const uint32_t nodes = static_cast<uint32_t>(lo.size());
  children_.push_back(nodes);
  lo = {};
  hi = {};
  depth = {};

  rootDirect_.assign(kDirectChars, kNone);
  for (uint32_t child = children_[0]; child < children_[1]; ++child) {
    if (edge_[child] >= 0 && edge_[child] < kDirectChars) rootDirect_[edge_[child]] = child;
  }

  fail_.assign(nodes, 0);
  report_.assign(nodes, kNone);
  // Breadth-first order: a node's fail link is known before its children's.
  for (uint32_t node = 0; node < nodes; ++node) {
    for (uint32_t child = children_[node]; child < children_[node + 1]; ++child) {
      uint32_t target = 0;
      if (node != 0) {
        uint32_t state = fail_[node];
        while (true) {
          const uint32_t next = Child(state, edge_[child]);
          if (next != kNone) {
            target = next;
            break;
          }
          if (state == 0) break;
          state = fail_[state];
        }
      }
      fail_[child] = target;
      report_[child] = valueAt_[child] != kNone ? child : report_[target];
    }
  }
}

uint32_t ValueAutomaton::Child(uint32_t node, wchar_t c) const {
  if (node == 0 && c >= 0 && c < kDirectChars) return rootDirect_[c];
  uint32_t first = children_[node];
  uint32_t last = children_[node + 1];
  // Deep nodes mostly have one child; wide ones are searched by halves.
  while (last - first > 8) {
    const uint32_t mid = first + (last - first) / 2;
    if (edge_[mid] < c) {
      first = mid + 1;
    } else if (c < edge_[mid]) {
      last = mid;
    } else {
      return mid;
    }
  }
  for (; first < last; ++first) {
    if (edge_[first] == c) return first;
  }
  return kNone;
}

size_t ValueAutomaton::MemoryBytes() const {
  return edge_.capacity() * sizeof(wchar_t) +
         (children_.capacity() + fail_.capacity() + report_.capacity() + valueAt_.capacity() +
          rootDirect_.capacity()) *
             sizeof(uint32_t);
}

bool WithheldValueIndex::Add(std::wstring_view text, LabelKind kind) {
  const uint8_t bit = static_cast<uint8_t>(1u << static_cast<unsigned>(kind));
  const size_t hash = std::hash<std::wstring_view>{}(text);
  uint32_t id = Lookup(text, hash);
  if (id != ValueAutomaton::kNone) {
    Value& value = values_[id];
    if ((value.kinds & bit) != 0) return false;
    // A lower bit is an earlier kind: the value's label changes.
    if (bit < value.kinds) ++kindChanges_;
    value.kinds |= bit;
    ++pairs_;
    return true;
  }
  if ((values_.size() + 1) * 8 > table_.size() * kMaxLoadEighths) GrowTable();
  id = static_cast<uint32_t>(values_.size());
  values_.push_back({pool_.size(), static_cast<uint32_t>(text.size()), bit});
  if (!text.empty()) {
    if (text[0] >= 0 && text[0] < kAsciiFirstChars) {
      firstAscii_[static_cast<size_t>(text[0])] = true;
    } else {
      firstOther_ = true;
    }
  }
  pool_.insert(pool_.end(), text.begin(), text.end());
  const size_t mask = table_.size() - 1;
  size_t slot = hash & mask;
  while (table_[slot] != 0) slot = (slot + 1) & mask;
  table_[slot] = id + 1;
  ++pairs_;
  return true;
}

uint32_t WithheldValueIndex::Lookup(std::wstring_view text, size_t hash) const {
  if (table_.empty()) return ValueAutomaton::kNone;
  const size_t mask = table_.size() - 1;
  for (size_t slot = hash & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
    const uint32_t id = table_[slot] - 1;
    if (Text(id) == text) return id;
  }
  return ValueAutomaton::kNone;
}

void WithheldValueIndex::GrowTable() {
  table_.assign(std::max<size_t>(16, table_.size() * 2), 0);
  const size_t mask = table_.size() - 1;
  for (uint32_t id = 0; id < values_.size(); ++id) {
    size_t slot = std::hash<std::wstring_view>{}(Text(id)) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = id + 1;
  }
}

void WithheldValueIndex::Commit() {
  const uint32_t count = ValueCount();
  if (committed_ == count) return;
  groups_.push_back(Group{committed_, count, {}});
  committed_ = count;
  while (groups_.size() >= 2) {
    const Group& newest = groups_.back();
    const Group& before = groups_[groups_.size() - 2];
    const uint32_t beforeCount = before.end - before.begin;
    if (beforeCount >= kMinGroupValues && beforeCount >= kGroupRatio * (newest.end - newest.begin))
      break;
    const uint32_t end = newest.end;
    groups_.pop_back();
    groups_.back().end = end;
  }
  Rebuild(groups_.back());
}

void WithheldValueIndex::Rebuild(Group& group) const {
  std::vector<std::pair<uint32_t, std::wstring_view>> items;
  items.reserve(group.end - group.begin);
  for (uint32_t id = group.begin; id < group.end; ++id) {
    if (values_[id].length != 0) items.emplace_back(id, Text(id));
  }
  group.automaton = ValueAutomaton(std::move(items));
}

void WithheldValueIndex::Clear() { *this = WithheldValueIndex(); }

std::wstring_view WithheldValueIndex::Text(uint32_t id) const {
  const Value& value = values_[id];
  return std::wstring_view(pool_.data() + value.offset, value.length);
}

LabelKind WithheldValueIndex::Kind(uint32_t id) const {
  const uint8_t kinds = values_[id].kinds;
  if (kinds & (1u << static_cast<unsigned>(LabelKind::kPii))) return LabelKind::kPii;
  if (kinds & (1u << static_cast<unsigned>(LabelKind::kRegex))) return LabelKind::kRegex;
  return LabelKind::kKeyword;
}

bool WithheldValueIndex::AnyOccursSince(std::wstring_view text, uint32_t since) const {
  bool any = false;
  Find(text, since, [&any](uint32_t, size_t) {
    any = true;
    return false;
  });
  return any;
}

size_t WithheldValueIndex::MemoryBytes() const {
  size_t bytes = pool_.capacity() * sizeof(wchar_t) + values_.capacity() * sizeof(Value) +
                 table_.capacity() * sizeof(uint32_t) + groups_.capacity() * sizeof(Group);
  for (const Group& group : groups_) bytes += group.automaton.MemoryBytes();
  return bytes;
}

}  // namespace Corvane
