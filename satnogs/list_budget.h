// Keeping within the Network's throttle on its observation list without being told: the
// times of the list requests made in the last hour are kept in a file, so that one run after
// another stays within the hourly rate as well.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kestavo::satnogs {

/// List requests an hour the Network allows an anonymous client and one sending its key.
inline constexpr int kAnonymousListsPerHour = 60;
inline constexpr int kKeyListsPerHour = 240;

/// The span the Network counts requests over (milliseconds): an hour.
inline constexpr std::int64_t kThrottleWindowMs = 3'600'000;

/// A margin added to each wait (milliseconds): the server's clock and ours do not agree to
/// the millisecond, and a request that arrives just too early is refused for the whole hour.
inline constexpr std::int64_t kWaitMarginMs = 1000;

/// How long to wait (milliseconds, 0 for not at all) before one more request at `nowMs`
/// keeps fewer than `perWindow` requests within any `windowMs`, given the earlier
/// requests' times (any order).
std::int64_t waitForRoom(std::span<const std::int64_t> earlier, int perWindow,
                         std::int64_t windowMs, std::int64_t nowMs);

/// The list requests made from this account, kept in a file of one UTC millisecond time a
/// line. Two runs at once each keep their own count (the file is read before each request).
class ListBudget {
public:
    ListBudget(std::string path, int perHour);

    /// Waits (through `wait`, given the milliseconds) until one more request is within the
    /// rate, then counts it at the clock's time. False, counting nothing, when `wait` says
    /// (false) that it was given up: the request is not made.
    bool take(const std::function<bool(std::int64_t)>& wait);

private:
    std::vector<std::int64_t> load() const;
    void save(const std::vector<std::int64_t>& times) const;

    std::string path_;
    int perHour_;
};

} // namespace kestavo::satnogs
