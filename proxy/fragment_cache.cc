/*
 * Implements the byte-bounded, least-recently-used cache. Entries live in a list whose front is
 * the most recently used, and byText_ maps a view of each entry's own text to its list node. Find
 * moves a hit to the front. Put drops any older entry for the same text, measures the new one,
 * pushes it to the front and evicts from the back. Sizes are estimates built from string
 * capacities plus fixed per-node overheads.
 */
#include "proxy/fragment_cache.h"

namespace Corvane {

namespace {

// Bookkeeping per entry besides its strings: the list node, the hash node
// and its bucket.
constexpr size_t kEntryOverheadBytes = 96;
// Bookkeeping per label of a result: the ordered map's node.
constexpr size_t kLabelOverheadBytes = 48;

size_t HeapBytes(const std::string& text) {
  // A capacity no larger than an empty string's is taken to sit in the string's inline buffer and
  // counted as no heap. Otherwise the capacity plus the terminator is counted.
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

size_t HeapBytes(const std::wstring& text) {
  // For example, capacity 10 with a 4-byte wchar_t counts (10 + 1) * 4 = 44 bytes.
  return text.capacity() > std::wstring().capacity() ? (text.capacity() + 1) * sizeof(wchar_t) : 0;
}

size_t MapBytes(const LabelMap& map) {
  size_t bytes = 0;
  for (const auto& [label, text] : map) {
    bytes += kLabelOverheadBytes + 2 * sizeof(std::wstring) + HeapBytes(label) + HeapBytes(text);
  }
  return bytes;
}

size_t LabelSetBytes(const std::set<std::wstring>& labels) {
  size_t bytes = 0;
  for (const std::wstring& label : labels) {
    bytes += kLabelOverheadBytes + sizeof(std::wstring) + HeapBytes(label);
  }
  return bytes;
}

}  // namespace

// limit_ is set first so that the assignment's Puts evict against the right bound.
FragmentCache::FragmentCache(const FragmentCache& other) : limit_(other.limit_) { *this = other; }

FragmentCache& FragmentCache::operator=(const FragmentCache& other) {
  if (this == &other) return *this;
  clear();
  limit_ = other.limit_;
  // Oldest first, so the copy keeps the same order of use.
  for (auto it = other.entries_.rbegin(); it != other.entries_.rend(); ++it) {
    Put(it->text, it->fragment);
  }
  return *this;
}

size_t FragmentCache::EntryBytes(const Entry& entry) {
  return sizeof(Entry) + kEntryOverheadBytes + HeapBytes(entry.text) +
         HeapBytes(entry.fragment.redactedUtf8) + MapBytes(entry.fragment.piiMappings) +
         MapBytes(entry.fragment.regexMappings) + MapBytes(entry.fragment.keywordMappings) +
         LabelSetBytes(entry.fragment.decodedLabels);
}

CachedFragment* FragmentCache::Find(std::string_view text) {
  auto found = byText_.find(text);
  if (found == byText_.end()) return nullptr;
  // Splicing relinks the node without invalidating iterators, so byText_ stays valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return &found->second->fragment;
}

void FragmentCache::Put(std::string_view text, CachedFragment fragment) {
  auto found = byText_.find(text);
  if (found != byText_.end()) {
    bytes_ -= found->second->bytes;
    entries_.erase(found->second);
    byText_.erase(found);
  }
  Entry entry{std::string(text), std::move(fragment), 0};
  entry.bytes = EntryBytes(entry);
  // Storing it would only empty the cache.
  if (entry.bytes > limit_) return;
  entries_.push_front(std::move(entry));
  bytes_ += entries_.front().bytes;
  // The key views the text inside the list node, which stays put.
  byText_.emplace(entries_.front().text, entries_.begin());
  // The new entry always survives: it fits the limit and is evicted last.
  EvictToLimit();
}

void FragmentCache::SetLimit(size_t bytes) {
  limit_ = bytes;
  EvictToLimit();
}

void FragmentCache::clear() {
  byText_.clear();
  entries_.clear();
  bytes_ = 0;
}

void FragmentCache::EvictToLimit() {
  while (bytes_ > limit_ && !entries_.empty()) {
    const Entry& oldest = entries_.back();
    bytes_ -= oldest.bytes;
    // The key is erased before pop_back, because it views the entry's text.
    byText_.erase(oldest.text);
    entries_.pop_back();
  }
}

}  // namespace Corvane
