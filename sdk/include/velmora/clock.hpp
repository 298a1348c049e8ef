#pragma once

#include "velmora/export.hpp"
#include "velmora/types.hpp"

#include <atomic>
#include <chrono>

namespace velmora {

/// Where a client reads the wall-clock time (the start times and creation times it writes into
/// requests and stored records, and the expiry of upload intents). A test gives the client a
/// `VelmoraManualClock` and moves the time by hand instead of waiting.
class VELMORA_SDK_EXPORT VelmoraClock {
public:
    virtual ~VelmoraClock() = default;

    /// The wall-clock time now.
    virtual Date now() const = 0;
};

/// The real time (`std::chrono::system_clock`).
class VELMORA_SDK_EXPORT VelmoraSystemClock final : public VelmoraClock {
public:
    Date now() const override;
};

/// A clock that moves only when told; safe to read and move from any thread.
class VELMORA_SDK_EXPORT VelmoraManualClock final : public VelmoraClock {
public:
    explicit VelmoraManualClock(Date start = Date{} + std::chrono::hours(24 * 365 * 56))
        : time_(start.time_since_epoch().count()) {}

    Date now() const override { return Date(Date::duration(time_.load())); }

    /// Moves the time forward by `duration`.
    void advance(Date::duration duration) { time_.fetch_add(duration.count()); }

private:
    std::atomic<Date::rep> time_;
};

} // namespace velmora
