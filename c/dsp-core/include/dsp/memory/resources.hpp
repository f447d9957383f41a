#pragma once
// Accounting of synthesis memory: a budget with two running totals that
// reservations add to and give back exactly once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace dsp {

// Two running totals of reserved amounts behind a mutex. Safe from any thread.
class SynthesisBudget {
  public:
    void reserve(std::uint64_t first, std::uint64_t second);
    // Gives amounts back; giving back more than is reserved is a contract
    // breach that stops the program.
    void release(std::uint64_t first, std::uint64_t second);
    std::pair<std::uint64_t, std::uint64_t> totals() const;

  private:
    mutable std::mutex mutex_;
    std::uint64_t first_ = 0;
    std::uint64_t second_ = 0;
};

// The process-wide budget.
std::shared_ptr<SynthesisBudget> synthesis_budget();

// Amounts held from a budget; released when the reservation is dropped.
// Move-only, so that each reservation is released exactly once.
class SynthesisReservation {
  public:
    SynthesisReservation(std::shared_ptr<SynthesisBudget> budget, std::uint64_t first,
                         std::uint64_t second);
    SynthesisReservation(SynthesisReservation&& other) noexcept;
    SynthesisReservation& operator=(SynthesisReservation&& other) noexcept;
    SynthesisReservation(const SynthesisReservation&) = delete;
    SynthesisReservation& operator=(const SynthesisReservation&) = delete;
    ~SynthesisReservation();

    std::uint64_t first() const { return first_; }
    std::uint64_t second() const { return second_; }

  private:
    void release();

    std::shared_ptr<SynthesisBudget> budget_;
    std::uint64_t first_ = 0;
    std::uint64_t second_ = 0;
};

}  // namespace dsp
