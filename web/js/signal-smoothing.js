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

  // Puts streamed samples back on the server's sampling grid. A stream sends
  // a state only when it changed, so a period without an event held the
  // same values: those held samples are put back. Arrival times jitter and
  // events may arrive bunched; each sample takes the grid slot nearest its
  // arrival (the next free one when bunched), and the grid follows the
  // arrivals slowly, so a server clock a little off 'period' does not drift.
  // samples: [{ t, values }] ascending by arrival; returns [{ t, values, held }].
  function placeOnGrid(samples, periodTime) {
    const out = [];
    if (!samples.length)
      return out;
    let origin = samples[0].t;
    let slot = -1;
    for (let index = 0; index < samples.length; index += 1) {
      const sample = samples[index];
      let next = Math.round((sample.t - origin) / periodTime);
      // Two different samples arrive this close only when the first was held
      // up: it belongs in the slot before the second's.
      const after = samples[index + 1];
      if (after && after.t - sample.t < periodTime / 3)
        next = Math.min(next, Math.round((after.t - origin) / periodTime) - 1);
      if (next <= slot)
        next = slot + 1;
      for (let held = slot + 1; held < next; held += 1)
        out.push({ t: origin + held * periodTime, values: out[out.length - 1].values, held: true });
      // Follow the arrivals, a tenth of each on-time sample's offset at a time.
      const offset = sample.t - (origin + next * periodTime);
      if (Math.abs(offset) < periodTime / 2)
        origin += offset / 10;
      out.push({ t: origin + next * periodTime, values: sample.values });
      slot = next;
    }
    return out;
  }

  // The sampling period of a stream, from the spacing of its recent events:
  // most events of a changing signal come one period apart, some a few
  // periods, a few bunched. Returns the mean of the gaps near the shortest
  // common one, or fallback when there are too few events.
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
    const quartile = gaps[Math.floor(gaps.length / 4)];
    const near = gaps.filter((gap) => gap > quartile * 0.6 && gap < quartile * 1.4);
    return near.reduce((sum, gap) => sum + gap, 0) / near.length;
  }

  lab.bandLimited = bandLimited;
  lab.placeOnGrid = placeOnGrid;
  lab.estimatePeriod = estimatePeriod;
})(window.DorixLab = window.DorixLab || {});
