// SPDX-License-Identifier: MIT
#include "platform/fault.h"

#include <atomic>

namespace quor::fault {
namespace {

constexpr int kSites = static_cast<int>(Site::Count);

// Calls left at each site before the chosen one fails, 0 while the site is unarmed; g_fired below
// records that failure until FailNth or Reset clears it.
std::atomic<int> g_countdown[kSites];
std::atomic<bool> g_fired[kSites];

}  // namespace

namespace detail {
std::atomic<int> g_armed{0};
}  // namespace detail

using detail::g_armed;

// The countdown is decremented by compare-exchange so that two threads never take the same count,
// and only the call that takes it from 1 to 0 fails. For example, after FailNth(Alloc, 2) the
// first call goes 2 to 1 and returns false, and the second goes 1 to 0 and returns true. That call
// also drops the site from g_armed, so Hit returns to its single load once no site is pending.
bool detail::HitArmed(Site site) noexcept {
    std::atomic<int>& left = g_countdown[static_cast<int>(site)];
    int value = left.load(std::memory_order_relaxed);
    while (value > 0) {
        if (left.compare_exchange_weak(value, value - 1, std::memory_order_acq_rel)) {
            if (value != 1) return false;
            g_armed.fetch_sub(1, std::memory_order_relaxed);
            g_fired[static_cast<int>(site)].store(true, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void FailNth(Site site, int nth) noexcept {
    const int index = static_cast<int>(site);
    // The old countdown tells whether the site was already counted in g_armed, so re-arming or
    // disarming a pending site keeps that count exact.
    const int before = g_countdown[index].exchange(nth > 0 ? nth : 0);
    g_fired[index].store(false);
    if (before > 0) g_armed.fetch_sub(1);
    if (nth > 0) g_armed.fetch_add(1);
}

bool Fired(Site site) noexcept { return g_fired[static_cast<int>(site)].load(std::memory_order_acquire); }

void Disarm() noexcept {
    // Only sites still pending leave g_armed; g_fired is left as it is.
    for (std::atomic<int>& left : g_countdown) {
        if (left.exchange(0) > 0) g_armed.fetch_sub(1);
    }
}

void Reset() noexcept {
    for (int i = 0; i < kSites; ++i) FailNth(static_cast<Site>(i), 0);
}

}  // namespace quor::fault
