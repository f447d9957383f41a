/*
 * Adds each reservation's two amounts to a budget on construction and takes them off when the
 * reservation is destroyed or overwritten. A null budget pointer marks a reservation with nothing
 * to give back, and moves rely on this to hand amounts over without touching the totals.
 */
#include "dsp/memory/resources.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/numeric.hpp"

namespace dsp {

void SynthesisBudget::reserve(std::uint64_t first, std::uint64_t second) {
    const std::lock_guard lock(mutex_);
    first_ = base::sat_add(first_, first);
    second_ = base::sat_add(second_, second);
}

void SynthesisBudget::release(std::uint64_t first, std::uint64_t second) {
    const std::lock_guard lock(mutex_);
    // Both totals are checked before either changes. The amounts are unsigned, so taking 6 from 5
    // would wrap to a huge total.
    if (first_ >= first && second_ >= second) {
        first_ -= first;
        second_ -= second;
        return;
    }
    std::fputs("each synthesis reservation is released exactly once\n", stderr);
    std::abort();
}

std::pair<std::uint64_t, std::uint64_t> SynthesisBudget::totals() const {
    // One lock covers both reads, so the pair belongs to the same moment.
    const std::lock_guard lock(mutex_);
    return {first_, second_};
}

std::shared_ptr<SynthesisBudget> synthesis_budget() {
    static const std::shared_ptr<SynthesisBudget> budget = std::make_shared<SynthesisBudget>();
    return budget;
}

SynthesisReservation::SynthesisReservation(std::shared_ptr<SynthesisBudget> budget,
                                           std::uint64_t first, std::uint64_t second)
    : budget_(std::move(budget)), first_(first), second_(second) {
    if (budget_) budget_->reserve(first_, second_);
}

SynthesisReservation::SynthesisReservation(SynthesisReservation&& other) noexcept
    : budget_(std::move(other.budget_)), first_(other.first_), second_(other.second_) {
    // Makes the source's destructor do nothing; its first() and second() still report the old
    // amounts.
    other.budget_.reset();
}

SynthesisReservation& SynthesisReservation::operator=(SynthesisReservation&& other) noexcept {
    // Without this check, self-assignment would release the amounts and leave the object without a
    // budget.
    if (this != &other) {
        release();
        budget_ = std::move(other.budget_);
        other.budget_.reset();
        first_ = other.first_;
        second_ = other.second_;
    }
    return *this;
}

SynthesisReservation::~SynthesisReservation() {
    release();
}

void SynthesisReservation::release() {
    if (budget_) {
        budget_->release(first_, second_);
        // Dropping the pointer makes a second call do nothing.
        budget_.reset();
    }
}

}  // namespace dsp
