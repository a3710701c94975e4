/*
 * Keeps a lock-free count of reserved body bytes under a fixed limit; a request's reservation
 * grows by differences and gives back everything it holds on reset or destruction.
 */
#include "http/request_body_budget.h"

namespace Corvane {

RequestBodyBudget& RequestBodyBudget::Process() {
  static RequestBodyBudget budget(kProcessBudgetBytes);
  return budget;
}

bool RequestBodyBudget::TryReserve(size_t bytes) {
  size_t current = used_.load();
  do {
    // The test is written as current > limit - bytes so the sum never overflows; with limit 100
    // and 70 in use, asking for 40 fails because 70 > 60.
    if (bytes > limit_ || current > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(current, current + bytes));
  return true;
}

void RequestBodyBudget::Release(size_t bytes) { used_.fetch_sub(bytes); }

bool BodyReservation::GrowTo(size_t total) {
  if (budget_ == nullptr || total <= held_) return true;
  if (!budget_->TryReserve(total - held_)) return false;
  held_ = total;
  return true;
}

void BodyReservation::Reset() {
  if (budget_ != nullptr && held_ > 0) budget_->Release(held_);
  held_ = 0;
}

}  // namespace Corvane
