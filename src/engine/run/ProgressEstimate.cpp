#include "engine/run/ProgressEstimate.h"

#include <algorithm>
#include <cmath>

namespace {
// Half a second of a phase tells its pace well enough: the passes move at an even pace,
// and a fifth of a short run is gone by then.
constexpr std::int64_t EstimateAfterMs = 500;
constexpr double EstimateAfterFraction = 0.01;
constexpr std::int64_t EstimateAnywayAfterMs = 10000;
constexpr double SmoothingMs = 2000; // how long a change of pace takes to show in full
} // namespace

void ProgressEstimate::restart() {
    *this = ProgressEstimate();
}

void ProgressEstimate::update(std::uint64_t done, std::optional<std::uint64_t> total,
                              std::int64_t elapsedMs) {
    if (!total) {
        restart();
        return;
    }
    fraction_ = *total == 0 ? 1.0 : std::min(1.0, double(done) / double(*total));
    const double f = *fraction_;
    const bool canTell =
        f >= 1.0 || (f > 0 && ((elapsedMs >= EstimateAfterMs && f >= EstimateAfterFraction) ||
                               elapsedMs >= EstimateAnywayAfterMs));
    if (!canTell) {
        secondsLeft_ = -1;
        lastMs_ = elapsedMs;
        return;
    }
    // The pace of the whole phase so far; new readings weigh by the time they cover.
    const double raw = f >= 1.0 ? 0.0 : elapsedMs / 1000.0 * (1.0 - f) / f;
    if (secondsLeft_ < 0) {
        secondsLeft_ = raw;
    } else {
        const double weight = std::clamp(double(elapsedMs - lastMs_) / SmoothingMs, 0.0, 1.0);
        // The time left also runs down while nothing is read.
        const double aged = std::max(0.0, secondsLeft_ - (elapsedMs - lastMs_) / 1000.0);
        secondsLeft_ = aged + weight * (raw - aged);
    }
    lastMs_ = elapsedMs;
}

QString ProgressEstimate::percentText() const {
    if (!fraction_) return {};
    const int percent = *fraction_ >= 1.0 ? 100 : std::min(99, int(std::floor(*fraction_ * 100)));
    return QString::number(percent) + u'%';
}

QString ProgressEstimate::timeLeftText() const {
    if (secondsLeft_ < 0 || !fraction_ || *fraction_ >= 1.0) return {};
    // By the nearest second under a minute: steps of five (or rounding up) made a second's
    // rest read as several.
    const auto s = static_cast<std::int64_t>(std::llround(secondsLeft_));
    if (s < 60) return QStringLiteral("%1 s left").arg(std::max<std::int64_t>(1, s));
    const std::int64_t minutes = (s + 30) / 60;
    if (minutes < 60) return QStringLiteral("%1 min left").arg(minutes);
    return QStringLiteral("%1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

QString ProgressEstimate::text() const {
    QString text = percentText();
    if (const QString left = timeLeftText(); !left.isEmpty()) text += QStringLiteral(", ") + left;
    return text;
}
