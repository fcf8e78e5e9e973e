// The list requests of the last hour, and the wait before the next one.
#include "satnogs/list_budget.h"

#include "archive/archive_path.h"
#include "archive/time/utc_time.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace kestavo::satnogs {

std::int64_t waitForRoom(std::span<const std::int64_t> earlier, int perWindow,
                         std::int64_t windowMs, std::int64_t nowMs) {
    std::vector<std::int64_t> inWindow;
    for (const std::int64_t t : earlier)
        if (t > nowMs - windowMs && t <= nowMs)
            inWindow.push_back(t);
    if (perWindow <= 0 || static_cast<int>(inWindow.size()) < perWindow)
        return 0;
    std::sort(inWindow.begin(), inWindow.end());
    // Room comes when all but perWindow - 1 of them have left the window.
    const std::int64_t leaves = inWindow[inWindow.size() - static_cast<std::size_t>(perWindow)];
    return leaves + windowMs - nowMs + kWaitMarginMs;
}

ListBudget::ListBudget(std::string path, int perHour) : path_(std::move(path)), perHour_(perHour) {}

bool ListBudget::take(const std::function<bool(std::int64_t)>& wait) {
    std::vector<std::int64_t> times = load();
    const std::int64_t now = archive::nowUtcMs();
    if (const std::int64_t ms = waitForRoom(times, perHour_, kThrottleWindowMs, now);
        ms > 0 && !wait(ms))
        return false;
    const std::int64_t sent = archive::nowUtcMs();
    std::erase_if(times, [&](std::int64_t t) { return t <= sent - kThrottleWindowMs; });
    times.push_back(sent);
    save(times);
    return true;
}

std::vector<std::int64_t> ListBudget::load() const {
    std::vector<std::int64_t> times;
    std::ifstream in(path_);
    std::int64_t t = 0;
    while (in >> t)
        times.push_back(t);
    return times;
}

void ListBudget::save(const std::vector<std::int64_t>& times) const {
    // A file that cannot be written only loses the count across runs: the server's 429 and
    // Retry-After still hold the client back.
    if (archive::createParentFolder(path_).failed())
        return;
    const std::string part = path_ + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        for (const std::int64_t t : times)
            out << t << '\n';
        if (!out)
            return;
    }
    std::rename(part.c_str(), path_.c_str());
}

} // namespace kestavo::satnogs
