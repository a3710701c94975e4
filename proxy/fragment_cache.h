// The per-profile cache of earlier redaction results: the texts a client
// re-sends (a conversation's history) are answered without running the
// detectors. Keyed by the whole text, bounded in bytes, least recently used
// entries dropped first. A plain value; it belongs to one SessionState and is
// guarded like it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "detect/labels.h"

namespace Corvane {

// The redaction result of one text, replayed when the same text comes again.
struct CachedFragment {
  std::string redactedUtf8;  // the redacted text as UTF-8, ready for the wire
  LabelMap piiMappings;      // every PII label used in the text
  LabelMap regexMappings;    // every REGEX label used in the text
  LabelMap keywordMappings;  // every KEYWORD label used in the text
  // The labels that replaced a value written with JSON escapes.
  std::set<std::wstring> decodedLabels;
  // The session's withheld values when the result was made (their count and
  // the count of label changes): values withheld later must still be looked
  // for before the result is replayed.
  uint32_t valuesSeen = 0;
  uint64_t kindChangesSeen = 0;
};

class FragmentCache {
 public:
  // Default bound of one profile's cache: room for the history of several
  // long conversations, while a session that never repeats a text stops
  // growing.
  static constexpr size_t kDefaultLimitBytes = 32u * 1024u * 1024u;

  explicit FragmentCache(size_t limitBytes = kDefaultLimitBytes) : limit_(limitBytes) {}
  FragmentCache(const FragmentCache& other);
  FragmentCache& operator=(const FragmentCache& other);
  FragmentCache(FragmentCache&&) = default;
  FragmentCache& operator=(FragmentCache&&) = default;

  // Returns the entry for exactly `text` (now the most recently used), or
  // null. The pointer is valid until the next Put, SetLimit or clear.
  CachedFragment* Find(std::string_view text);
  // Stores the result for `text`, replacing any entry for it, then drops the
  // least recently used entries until the cache fits its limit. A result
  // larger than the whole limit is not kept.
  void Put(std::string_view text, CachedFragment fragment);
  // Sets the bound and drops entries until the cache fits it.
  void SetLimit(size_t bytes);
  void clear();

  size_t size() const { return entries_.size(); }
  // Approximate bytes held by the entries (texts, results, bookkeeping).
  size_t Bytes() const { return bytes_; }
  size_t Limit() const { return limit_; }

 private:
  struct Entry {
    std::string text;
    CachedFragment fragment;
    size_t bytes = 0;
  };
  using Entries = std::list<Entry>;

  static size_t EntryBytes(const Entry& entry);
  void EvictToLimit();

  Entries entries_;  // most recently used first
  // Views into the entries' own texts (list nodes never move).
  std::unordered_map<std::string_view, Entries::iterator> byText_;
  size_t bytes_ = 0;
  size_t limit_;
};

}  // namespace Corvane
