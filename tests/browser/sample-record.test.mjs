// The chart's record of states and its CSV, checked without a browser: where
// states are placed in time, what is known to have held, where a gap is.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const sandbox = { window: {} };
vm.createContext(sandbox);
for (const file of ['sample-record.js', 'chart-csv.js'])
  vm.runInContext(fs.readFileSync(path.resolve(here, '../../web/js', file), 'utf8'), sandbox);
const lab = sandbox.window.DorixLab;
// Values made in the script's own context, brought into this one for deepEqual.
const plain = (value) => JSON.parse(JSON.stringify(value));

const T0 = 1_800_000_000; // a server time, s since 1970
const LATENCY = 0.004;
const SKEW = 3.5; // this browser's clock ahead of the server's

// Feeds stamped states [{ read, previous, value, late }] (server seconds;
// late: extra delay on the way) and returns the record.
function fed(states) {
  const record = lab.createSampleRecord();
  for (const state of states)
    record.addTimed([state.value, 255 - state.value, state.digital ?? 0], state.read, state.previous ?? null,
                    state.read + SKEW + LATENCY + (state.late ?? 0));
  return record;
}

// The A1 series as [[x relative to the first state's arrival, value]].
function a1Points(record, holdUntil = null) {
  const { analog } = plain(record.series(0, holdUntil));
  const first = T0 + SKEW + LATENCY;
  return analog[0].map((x, i) => [Math.round((x - first) * 1000), analog[1][i]]);
}

// Reads every 50 ms; value(k) for the k-th read; only changes are sent.
function changesOf(count, value) {
  const states = [];
  let previous = null;
  for (let k = 0; k < count; k += 1) {
    const read = T0 + k * 0.05;
    if (k === 0 || value(k) !== value(k - 1))
      states.push({ read, previous, value: value(k) });
    previous = read;
  }
  return states;
}

describe('stamped states on the chart', () => {
  test('states sit at their read times, however late or bunched they arrive', () => {
    const states = changesOf(8, (k) => k * 10).map((state, k) => ({ ...state, late: [0, 0.03, 0.001, 0.045, 0, 0.02, 0, 0][k] }));
    assert.deepEqual(a1Points(fed(states)),
                     [[0, 0], [50, 10], [100, 20], [150, 30], [200, 40], [250, 50], [300, 60], [350, 70]]);
  });

  test('a value held for a while stays flat until the read before the change, with no gaps', () => {
    // 80 for one second, then 180, then held again: one read each 50 ms throughout.
    const record = fed(changesOf(30, (k) => (k < 20 ? 80 : 180)));
    assert.deepEqual(a1Points(record), [[0, 80], [950, 80], [1000, 180]]);
    assert.equal(Math.round(record.period() * 1000), 50);
  });

  test('reads far apart show as a gap: nothing is known between them', () => {
    const states = [
      ...changesOf(10, (k) => k),
      // The server read nothing for 2 s, then went on.
      { read: T0 + 2.5, previous: T0 + 0.45, value: 50 },
      { read: T0 + 2.55, previous: T0 + 2.5, value: 51 },
    ];
    const points = a1Points(fed(states));
    assert.deepEqual(points.slice(-4), [[450, 9], [451, null], [2500, 50], [2550, 51]]);
    assert.equal(points.filter(([, v]) => v === null).length, 1, 'one gap only');
  });

  test('a stream\'s first state read long ago is placed at its arrival, and holds until now when live', () => {
    const record = lab.createSampleRecord();
    const arrival = T0 + SKEW + 300; // read five minutes before it arrived
    record.addTimed([7, 8, 0], T0, T0 - 0.05, arrival);
    record.addTimed([9, 8, 0], T0 + 300.05, T0 + 300, arrival + 0.05 + LATENCY);
    const { analog } = plain(record.series(arrival - 10, arrival + 1));
    assert.deepEqual(analog[0].map((x) => Math.round((x - arrival) * 1000)), [0, 4, 54, 1000]);
    assert.deepEqual(analog[1], [7, 7, 9, 9]);
  });

  test('a burst of reads close together teaches no period: the one the server states holds', () => {
    // After a freeze, reads 9 ms apart; then the usual 50 ms apart.
    const burst = [];
    let previous = T0;
    for (let k = 1; k <= 40; k += 1) {
      const read = T0 + (k <= 20 ? k * 0.009 : 0.18 + (k - 20) * 0.05);
      burst.push({ read, previous, value: k });
      previous = read;
    }
    const stated = lab.createSampleRecord();
    stated.setStatedPeriod(0.05);
    for (const state of [{ read: T0, value: 0 }, ...burst])
      stated.addTimed([state.value, 0, 0], state.read, state.previous ?? null, state.read + SKEW + LATENCY);
    assert.equal(Math.round(stated.period() * 1000), 50);
    assert.equal(a1Points(stated).filter(([, v]) => v === null).length, 0, 'no gap between reads one period apart');
  });

  test('states dropped for a slow page: the values held until the server says, then a gap, never a flat line', () => {
    const record = fed(changesOf(4, (k) => k)); // reads at 0, 50, 100, 150 ms
    // States after the one at 150 ms were dropped; the next one, read at
    // 20 s, says that what the page had held until 200 ms.
    record.addTimed([9, 0, 0], T0 + 20, T0 + 19.95, T0 + 20 + SKEW + LATENCY, T0 + 0.2);
    assert.deepEqual(a1Points(record), [[0, 0], [50, 1], [100, 2], [150, 3], [200, 3], [201, null], [20000, 9]]);
  });

  test('a gap from the page (stream lost, paused) breaks the line', () => {
    const record = fed(changesOf(4, (k) => k));
    record.gap(T0 + SKEW + 1);
    record.addTimed([5, 0, 0], T0 + 2, T0 + 1.95, T0 + 2 + SKEW + LATENCY);
    assert.deepEqual(a1Points(record).map(([, v]) => v), [0, 1, 2, 3, null, 5]);
  });

  test('digital inputs come out bit by bit, with the same gaps', () => {
    const record = fed([{ read: T0, value: 1, digital: 0b10101 }, { read: T0 + 0.05, previous: T0, value: 2, digital: 0b00010 }]);
    record.gap(T0 + SKEW + 1);
    const { digital } = plain(record.series(0, null));
    assert.deepEqual(digital.slice(1), [[1, 0, null], [0, 1, null], [1, 0, null], [0, 0, null], [1, 0, null]]);
  });
});

describe('states without read times', () => {
  test('polled states are joined straight at their arrival; streamed ones held until just before', () => {
    const polled = lab.createSampleRecord();
    polled.addUntimed([10, 0, 0], 100, false);
    polled.addUntimed([20, 0, 0], 100.5, false);
    assert.deepEqual(plain(polled.series(0, null).analog), [[100, 100.5], [10, 20], [0, 0]]);
    const streamed = lab.createSampleRecord();
    streamed.addUntimed([10, 0, 0], 100, true);
    streamed.addUntimed([20, 0, 0], 101, true);
    assert.deepEqual(plain(streamed.series(0, null).analog)[1], [10, 10, 20]);
  });

  test('states read before a poll that arrived first are listed by read time', () => {
    const record = lab.createSampleRecord();
    record.addUntimed([1, 0, 0], T0 + 0.2, false);
    record.addTimed([2, 0, 0], T0 + 0.1, null, T0 + 0.25);
    record.addTimed([3, 0, 0], T0 + 0.15, T0 + 0.1, T0 + 0.3);
    assert.deepEqual(plain(record.reads()).map((r) => r.values[0]), [2, 3, 1]);
  });

  test('what is older than the longest span is dropped', () => {
    const record = lab.createSampleRecord();
    for (let t = 0; t <= 100; t += 1)
      record.addUntimed([t, 0, 0], t, false);
    record.forget(100);
    assert.deepEqual(plain(record.reads()).map((r) => r.time), Array.from({ length: 66 }, (_, i) => 35 + i));
  });
});

describe('the chart as CSV', () => {
  const reads = [{ time: 1_800_000_000.25, values: [0, 255, 0b10001] }, { time: 1_800_000_000.3, values: [128, 7, 0] }];
  const table = [
    {
      name: 'counts only',
      scale: { volts: () => false, fullScale: () => 5 },
      lines: ['time_utc,time_ms,A1,A2,I1,I2,I3,I4,I5',
              '2027-01-15T08:00:00.250Z,1800000000250,0,255,1,0,0,0,1',
              '2027-01-15T08:00:00.300Z,1800000000300,128,7,0,0,0,0,0'],
    },
    {
      name: 'with volts at 10 V full scale',
      scale: { volts: () => true, fullScale: () => 10 },
      lines: ['time_utc,time_ms,A1,A2,I1,I2,I3,I4,I5,A1_V,A2_V',
              '2027-01-15T08:00:00.250Z,1800000000250,0,255,1,0,0,0,1,0.000,10.000',
              '2027-01-15T08:00:00.300Z,1800000000300,128,7,0,0,0,0,0,5.020,0.275'],
    },
  ];
  for (const { name, scale, lines } of table) {
    test(name, () => {
      assert.equal(lab.chartCsv(reads, scale), lines.join('\r\n') + '\r\n');
    });
  }

  test('the file is named after the card and the time', () => {
    assert.equal(lab.csvFileName(2, new Date(Date.UTC(2026, 11, 16, 10, 12, 5))), 'k8055-card2-2026-12-16T10-12-05Z.csv');
  });
});
