#include "supervision/Waveform.h"

#include <cmath>

namespace Waveform
{

namespace
{

// Each constant rounded once to extended precision.
constexpr long double StepAngle = 0.062831853071796L; // 2 pi / 100, to 15 decimals
constexpr long double HalfScale = 127.5L;
constexpr long double RampSlope = 255.0L / 99.0L;
constexpr long double Full = 255.0L;
constexpr long double TriangleSlope = 5.1L;
constexpr long double TriangleTop = 510.0L;

// Nearest, halves to even: the default rounding mode, which this program never
// changes.
int roundHalfEven(long double x)
{
    return int(std::llrint(x));
}

} // namespace

int value(int type, int step)
{
    const long double s = step;
    switch (type) {
    case Sine:
        return roundHalfEven(std::sin(s * StepAngle) * HalfScale + HalfScale);
    case Square:
        return step < StepsPerPeriod / 2 ? 255 : 0;
    case RisingRamp:
        return roundHalfEven(s * RampSlope);
    case FallingRamp:
        return roundHalfEven(Full - s * RampSlope);
    case Triangle:
        return roundHalfEven(step < StepsPerPeriod / 2 ? s * TriangleSlope
                                                       : TriangleTop - s * TriangleSlope);
    default:
        return 0;
    }
}

int tickInterval(double frequency)
{
    return roundHalfEven(10.0L / (long double)frequency);
}

} // namespace Waveform
