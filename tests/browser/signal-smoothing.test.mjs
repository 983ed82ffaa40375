// The chart's curve through streamed samples, checked without a browser: a
// sine with four samples per period must come out as that sine.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const sandbox = { window: {} };
vm.createContext(sandbox);
vm.runInContext(fs.readFileSync(path.resolve(here, '../../web/js/signal-smoothing.js'), 'utf8'), sandbox);
const lab = sandbox.window.DorixLab;
// Arrays made in the script's own context, brought into this one for deepEqual.
const plain = (value) => JSON.parse(JSON.stringify(value));
const bandLimited = (...args) => plain(lab.bandLimited(...args));
const placeOnGrid = (...args) => plain(lab.placeOnGrid(...args));
const estimatePeriod = lab.estimatePeriod;

const PERIOD = 0.05; // the stream's default sampling period, in seconds

// What a generator writes: 100 steps per period, each rounded to 0..255.
function generatorSine(hertz, t) {
  const step = Math.floor(t * hertz * 100) % 100;
  return Math.round(Math.sin(step * 0.062831853071796) * 127.5 + 127.5);
}

// What the page receives from the stream: one sample per period, sent only
// when it changed, arriving a little late (jitter), as [{ t, values }].
function streamed(signal, seconds, { phase = 0, jitter = 0.008, seed = 1 } = {}) {
  let random = seed;
  const noise = () => ((random = (random * 16807) % 2147483647) / 2147483647);
  const events = [];
  let last;
  for (let k = 0; k * PERIOD < seconds; k += 1) {
    const t = k * PERIOD + phase;
    const value = signal(t);
    if (value !== last)
      events.push({ t: t + noise() * jitter, values: value });
    last = value;
  }
  return events;
}

// The worst distance of the drawn curve from the signal, over [from, to).
// The curve may lag by the arrival delay: the best delay up to 10 ms counts,
// since a constant delay does not change the shape.
function worstError(events, signal, from, to) {
  const period = estimatePeriod(events.map((e) => e.t), PERIOD);
  const filled = placeOnGrid(events, period);
  const at = [];
  for (let t = from; t < to; t += 0.001)
    at.push(t);
  const curve = bandLimited(filled.map((s) => s.t), filled.map((s) => s.values), period, at);
  let best = Infinity;
  for (let delay = 0; delay <= 0.010; delay += 0.0005)
    best = Math.min(best, Math.max(...at.map((t, i) => Math.abs(curve[i] - signal(t - delay)))));
  return best;
}

describe('band-limited curve through streamed samples', () => {
  const sine = (t) => Math.sin(2 * Math.PI * 5 * t - Math.PI / 100) * 127.5 + 127.5;

  for (const phase of [0, 0.00625, 0.0125, 0.02, 0.03]) {
    test(`a 5 Hz generator sine, four samples per period, phase ${phase * 1000} ms, stays within 5 % of the sine`, () => {
      const events = streamed((t) => generatorSine(5, t), 3, { phase });
      const error = worstError(events, sine, 1, 2);
      assert.ok(error < 12.75, `worst error ${error.toFixed(1)} of 255`);
    });
  }

  test('straight lines through the same samples are far off (what the curve is for)', () => {
    const events = streamed((t) => generatorSine(5, t), 3, { phase: 0.00625 });
    let worst = 0;
    for (let t = 1; t < 2; t += 0.001) {
      const next = events.findIndex((e) => e.t > t);
      const a = events[next - 1], b = events[next];
      const linear = a.values + (b.values - a.values) * (t - a.t) / (b.t - a.t);
      worst = Math.max(worst, Math.abs(linear - sine(t)));
    }
    assert.ok(worst > 30, `linear worst error ${worst.toFixed(1)}`);
  });

  test('a value that holds stays exactly that value, also between sparse events', () => {
    const events = [{ t: 0, values: 80 }, { t: 0.05, values: 200 }, { t: 2.0, values: 10 }];
    const filled = placeOnGrid(events, PERIOD);
    const curve = bandLimited(filled.map((s) => s.t), filled.map((s) => s.values), PERIOD, [0.5, 1.0, 1.7]);
    assert.deepEqual(curve.map((v) => Math.round(v * 1e6) / 1e6), [200, 200, 200]);
  });
});

describe('held samples and the sampling period', () => {
  test('an event missing for three periods puts three held samples on the grid', () => {
    const filled = placeOnGrid([{ t: 1, values: 5 }, { t: 1.203, values: 6 }], PERIOD);
    assert.deepEqual(filled.map((s) => [Math.round(s.t * 1000), s.values, Boolean(s.held)]),
                     [[1000, 5, false], [1050, 5, true], [1100, 5, true], [1150, 5, true], [1200, 6, false]]);
  });

  test('bunched and late arrivals take their own slots, one period apart', () => {
    // Slots 0..5; 2 and 3 arrive together late, 5 arrives early.
    const arrivals = [0, 0.05, 0.148, 0.149, 0.2, 0.24];
    const filled = placeOnGrid(arrivals.map((t, i) => ({ t, values: i })), PERIOD);
    assert.deepEqual(filled.map((s) => s.values), [0, 1, 2, 3, 4, 5]);
    const steps = filled.slice(1).map((s, i) => s.t - filled[i].t);
    assert.ok(steps.every((step) => Math.abs(step - PERIOD) < 0.006), `steps ${steps}`);
  });

  test('a server clock 2 % slow does not make the grid slip over a minute', () => {
    const arrivals = Array.from({ length: 1200 }, (_, k) => ({ t: k * 0.051, values: k }));
    const filled = placeOnGrid(arrivals, PERIOD);
    assert.equal(filled.length, 1200, 'no held sample inserted, none lost');
  });

  test('the period is found among doubled gaps and bunched arrivals', () => {
    const times = [0, 0.05, 0.1, 0.2, 0.25, 0.3, 0.301, 0.35, 0.45, 0.5, 0.55, 0.6, 0.7];
    assert.equal(Math.round(estimatePeriod(times, 0.1) * 1000), 50);
    const jittered = [0, 0.047, 0.101, 0.149, 0.253, 0.3, 0.352, 0.398, 0.45, 0.55, 0.603, 0.65];
    assert.equal(Math.round(estimatePeriod(jittered, 0.05) * 1000), 50);
    assert.equal(estimatePeriod([0, 0.05], 0.05), 0.05, 'too few events: the fallback');
  });
});
