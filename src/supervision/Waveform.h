#pragma once

// The waveforms of the analog generators: one period is 100 steps. Computed in
// extended precision and rounded to the nearest whole number, halves to even,
// so every step gives the same value on every machine with x87 extended
// precision.
namespace Waveform
{

enum Type { Sine = 1, Square = 2, RisingRamp = 3, FallingRamp = 4, Triangle = 5 };
constexpr int StepsPerPeriod = 100;

// The output value 0..255 of step 0..99 of a waveform type 1..5.
int value(int type, int step);

// Milliseconds between ticks for a frequency in hertz: 10 / frequency,
// rounded halves to even (4 Hz gives 2 ms).
int tickInterval(double frequency);

} // namespace Waveform
