// A budget of bytes for request bodies being buffered, shared by every
// server that points at it (by default one budget for the whole process), so
// that many large unfinished uploads cannot exhaust memory together. It is
// thread-safe; a budget must outlive the servers that use it.
#pragma once

#include <atomic>
#include <cstddef>

namespace Corvane {

class RequestBodyBudget {
 public:
  // Bytes of request bodies all servers of the process may hold at once.
  static constexpr size_t kProcessBudgetBytes = 268'435'456;

  explicit RequestBodyBudget(size_t limitBytes) : limit_(limitBytes) {}
  RequestBodyBudget(const RequestBodyBudget&) = delete;
  RequestBodyBudget& operator=(const RequestBodyBudget&) = delete;

  // The budget every server uses unless told otherwise.
  static RequestBodyBudget& Process();

  // Returns true and counts the bytes when they fit; false changes nothing.
  bool TryReserve(size_t bytes);
  void Release(size_t bytes);
  size_t InUse() const { return used_.load(); }

 private:
  const size_t limit_;
  std::atomic<size_t> used_{0};
};

// The bytes one request holds of a budget, released when it goes away.
// Used by one thread.
class BodyReservation {
 public:
  explicit BodyReservation(RequestBodyBudget* budget) : budget_(budget) {}
  ~BodyReservation() { Reset(); }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

  // Returns true when `total` bytes (all of this request's body so far) are
  // held; false when the budget has no room for the growth.
  bool GrowTo(size_t total);
  void Reset();

 private:
  RequestBodyBudget* budget_;  // borrowed; null means unlimited
  size_t held_ = 0;
};

}  // namespace Corvane
