'use strict';
// Draws a sampled analog input the way an oscilloscope does: between samples
// taken at a steady period, the curve is the band-limited one through them
// (sin(x)/x interpolation, here with a Lanczos window). A 5 Hz sine sampled
// every 50 ms has four samples per period; straight lines between them show
// a triangle or a square, this shows the sine.
(function (lab) {
  const LOBES = 4;

  function sinc(x) {
    if (x === 0)
      return 1;
    const px = Math.PI * x;
    return Math.sin(px) / px;
  }

  function lanczos(x) {
    return Math.abs(x) < LOBES ? sinc(x) * sinc(x / LOBES) : 0;
  }

  // times: ascending sample times (any unit); values: the samples; periodTime:
  // the sampling period in that unit; at: the times to evaluate. The weights
  // are normalised, so a constant stays exactly constant and the curve holds
  // at the ends of the record. Returns an array of values at `at`.
  function bandLimited(times, values, periodTime, at) {
    const out = new Array(at.length);
    let first = 0;
    for (let index = 0; index < at.length; index += 1) {
      const t = at[index];
      while (first < times.length && times[first] < t - LOBES * periodTime)
        first += 1;
      let sum = 0;
      let weights = 0;
      for (let k = first; k < times.length && times[k] <= t + LOBES * periodTime; k += 1) {
        const weight = lanczos((t - times[k]) / periodTime);
        sum += weight * values[k];
        weights += weight;
      }
      out[index] = weights > 1e-6 ? sum / weights : null;
    }
    return out;
  }

  // A stream sends a state only when it changed: a sampling period without
  // an event held the same values. Puts those held samples back, on the
  // period's grid after each event, so the interpolation sees a steady rate.
  // samples: [{ t, values }] ascending; returns a new array.
  function fillHeldSamples(samples, periodTime) {
    const out = [];
    for (let index = 0; index < samples.length; index += 1) {
      const sample = samples[index];
      const previous = out[out.length - 1];
      if (previous) {
        for (let t = previous.t + periodTime; t < sample.t - periodTime / 2; t += periodTime)
          out.push({ t, values: previous.values, held: true });
      }
      out.push(sample);
    }
    return out;
  }

  // The sampling period of a stream, from the spacing of its recent events:
  // most events of a changing signal come one period apart, a few further.
  // Returns the lower quartile of the gaps, or fallback when there are few.
  function estimatePeriod(times, fallback) {
    const gaps = [];
    for (let index = 1; index < times.length; index += 1) {
      const gap = times[index] - times[index - 1];
      if (gap > fallback / 10)
        gaps.push(gap);
    }
    if (gaps.length < 8)
      return fallback;
    gaps.sort((a, b) => a - b);
    return gaps[Math.floor(gaps.length / 4)];
  }

  lab.bandLimited = bandLimited;
  lab.fillHeldSamples = fillHeldSamples;
  lab.estimatePeriod = estimatePeriod;
})(window.DorixLab = window.DorixLab || {});
