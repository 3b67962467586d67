#pragma once

#include <atomic>
#include <cstdint>

namespace korvenel {

// A signed 32-bit integer that one thread writes while another reads it without a lock.
// Every read is a single relaxed atomic load and every write a single relaxed atomic store:
// a reader never sees a value that was never stored, and the accesses are race-free for the
// language (and ThreadSanitizer) while compiling to plain moves on x86. It converts to and
// from int32_t so that code using it reads like code over plain integers.
class TSharedInt32 {
 public:
  constexpr TSharedInt32(int32_t Value = 0) noexcept : FValue(Value) {}
  TSharedInt32(const TSharedInt32& Other) noexcept : FValue(Other.Load()) {}
  TSharedInt32& operator=(const TSharedInt32& Other) noexcept {
    Store(Other.Load());
    return *this;
  }
  TSharedInt32& operator=(int32_t Value) noexcept {
    Store(Value);
    return *this;
  }
  operator int32_t() const noexcept { return Load(); }

  int32_t Load() const noexcept { return FValue.load(std::memory_order_relaxed); }
  void Store(int32_t Value) noexcept { FValue.store(Value, std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> FValue;
};

static_assert(sizeof(TSharedInt32) == 4 && std::atomic<int32_t>::is_always_lock_free);

}  // namespace korvenel
