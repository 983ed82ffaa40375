// The lab page's chart and its data, against the real program on a simulated
// board (analog output c reads back on analog input c, digital output k on
// digital input k): bars that keep up, lines that show only values read, one
// time axis for chart and strip, no drawing while nothing changes, the CSV,
// stalls as gaps, and the legend by keyboard.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { startProgram, request } from './support/dorix-program.mjs';
import { SCREENSHOT_DIR, useBrowserAndWebServer } from './support/test-setup.mjs';
import { eventually } from './support/eventually.mjs';
import { chartTrace } from './support/pixels.mjs';
import { analogInput, connect, lampIsOn, openLabPage, waitForState } from './support/lab-page.mjs';

const A1_COLOUR = [31, 111, 235];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page before its scripts: counts what is drawn on any canvas
// (uPlot clears its canvas once per drawing), keeps the time of the analog
// chart's latest drawing (the right end of its time axis then), and counts
// the page's paced calls that still wait for their frame, so a test can
// wait until what the page received is drawn instead of waiting a while.
function watchDrawing() {
  window.canvasDraws = 0;
  window.analogDrawnAt = 0;
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...args) {
    window.canvasDraws += 1;
    if (this.canvas.closest && this.canvas.closest('#analog-chart'))
      window.analogDrawnAt = Date.now();
    return clear.apply(this, args);
  };
  const waiting = new Set();
  let paced;
  window.pacedWaiting = () => waiting.size;
  window.DorixLab = Object.defineProperty({}, 'paced', {
    configurable: true,
    enumerable: true,
    get: () => paced,
    set(real) {
      window.pacedWatched = true;
      paced = (run) => {
        const job = (...args) => {
          waiting.delete(job);
          return run(...args);
        };
        const schedule = real(job);
        return Object.assign((...args) => {
          waiting.add(job);
          schedule(...args);
        }, { flush: () => schedule.flush() });
      };
    },
  });
}

// Resolves once nothing the page received waits for its paced frame, two
// frames in a row: a resize seen in a frame asks for a drawing only after
// that frame's paced calls ran.
async function drawn(page) {
  await page.evaluate(() => { window.quietFrames = 0; });
  await page.waitForFunction(() => {
    if (!window.pacedWatched)
      throw new Error('the page\'s paced drawing is not watched');
    window.quietFrames = window.pacedWaiting() === 0 ? window.quietFrames + 1 : 0;
    return window.quietFrames >= 2;
  }, null, { timeout: 30_000 });
}

// The chart's time axis in ms, from its span in seconds.
async function spanMs(page) {
  return Number(await page.locator('#chart-span').inputValue()) * 1000;
}

// The states the chart holds, as its CSV has them: [{ time (ms), a1 }].
async function chartReads(page) {
  const [download] = await Promise.all([page.waitForEvent('download'),
                                        page.getByRole('button', { name: 'Download CSV' }).click()]);
  const [, ...lines] = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\r\n');
  return lines.map((line) => line.split(',')).map((row) => ({ time: Number(row[1]), a1: Number(row[2]) }));
}

const shared = useBrowserAndWebServer();

describe('the chart and its data', { timeout: 240_000 }, () => {
  let program;
  let page;
  let problems;

  const command = async (path) => (await request(program.port, `/DORIX-COMMAND/CARD0/${path}`, shared.web.origin)).body;
  const draws = () => page.evaluate(() => window.canvasDraws);
  const drawsDuring = async (ms) => {
    const start = await draws();
    await sleep(ms);
    return (await draws()) - start;
  };
  async function startGenerator(type, hertz) {
    for (const path of [`generatortype(1,${type})`, `generatorfrequency(1,${hertz})`, 'generatortimeinterval(1,60)',
                        'generatorstart(1)'])
      assert.equal(await command(path), 'OK', path);
  }
  async function stopGenerator() {
    assert.equal(await command('generatorstop(1)'), 'OK');
  }
  // The main thread's busy time in Chromium's own counters over `ms`.
  async function cpuDuring(cdp, ms) {
    const read = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const start = await read();
    const drawsBefore = await draws();
    await sleep(ms);
    const end = await read();
    const share = (name) => (end[name] - start[name]) / (ms / 1000);
    return { task: share('TaskDuration'), script: share('ScriptDuration'), layout: share('LayoutDuration'),
             style: share('RecalcStyleDuration'), draws: (await draws()) - drawsBefore };
  }

  before(async () => {
    program = await startProgram({ origin: shared.web.origin });
    // As a person without reduced motion sees it: transitions would show.
    ({ page, problems } = await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`,
                                            { reducedMotion: 'no-preference', beforeLoad: watchDrawing }));
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('nothing is drawn before connecting, and once a second while nothing changes (main-thread load logged)', async (t) => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    // The first drawing, at the chart's laid-out size, is over.
    await drawn(page);
    const idle = await cpuDuring(cdp, 3000);
    await connect(page, program.url, { rate: '200' });
    await waitForState(page, 'ok');
    await page.waitForFunction(() => document.querySelector('#feed-mode').dataset.mode === 'stream');
    // The states read before the stream took over are drawn.
    await drawn(page);
    const quiet = await cpuDuring(cdp, 3000);
    const beforeSine = await draws();
    await startGenerator(1, 5);
    await eventually(async () => assert.ok((await draws()) > beforeSine, 'the sine is drawn'));
    const sine = await cpuDuring(cdp, 3000);
    await stopGenerator();
    const figures = { idle, quiet, sine };
    for (const [name, f] of Object.entries(figures))
      t.diagnostic(`${name}: main thread busy ${(f.task * 100).toFixed(1)} % (script ${(f.script * 100).toFixed(1)} %, ` +
                   `layout ${(f.layout * 100).toFixed(1)} %, style ${(f.style * 100).toFixed(1)} %), ${f.draws} canvas draws in 3 s`);
    assert.equal(idle.draws, 0, 'no drawing before connecting');
    // Both canvases once a second, so that the time axis moves on; a
    // drawing more at a second's edge.
    assert.ok(quiet.draws > 0 && quiet.draws <= 2 * 4, `${quiet.draws} canvas draws in 3 s of a quiet card`);
    assert.ok(sine.draws > 0, 'a changing card is drawn');
    // A change is drawn once it comes, and after that nothing again. The
    // sine's last value shown and drawn: what is drawn next is the change.
    const [lastOfSine] = (await command('readbackanalogout()')).split('|').map(Number);
    await eventually(async () => assert.equal(await analogInput(page, 1), lastOfSine));
    await drawn(page);
    const beforeChange = await draws();
    assert.equal(await command('outputanalogchannel(2,99)'), 'OK');
    await eventually(async () => assert.equal(await analogInput(page, 2), 99));
    await eventually(async () => assert.ok((await draws()) > beforeChange, 'the change is drawn'));
    await drawn(page);
    const afterChange = await drawsDuring(1500);
    assert.ok(afterChange <= 2 * 2, `${afterChange} canvas draws in 1.5 s after the change`);
  });

  test('the analog bars show exactly the value read, also while a 1 Hz sine runs', async () => {
    await startGenerator(1, 1);
    const seen = [];
    const swing = () => Math.max(...seen.map((s) => s.value)) - Math.min(...seen.map((s) => s.value));
    // Forty looks or more, until the sine has been seen to swing: a busy
    // machine may show fewer of its states in the same time.
    const deadline = Date.now() + 30_000;
    while (seen.length < 40 || (swing() <= 150 && Date.now() < deadline)) {
      seen.push(await page.evaluate(() => {
        const bar = document.querySelector('#analog-in-1');
        return {
          value: Number(bar.getAttribute('aria-valuenow')),
          text: document.querySelector('#analog-in-1-value').textContent,
          ratio: bar.firstElementChild.getBoundingClientRect().width / bar.getBoundingClientRect().width,
        };
      }));
      await sleep(70);
    }
    await stopGenerator();
    const values = seen.map((s) => s.value);
    assert.ok(Math.max(...values) - Math.min(...values) > 150, `the sine moves the input: ${values}`);
    const off = seen.filter((s) => s.text !== String(s.value) || Math.abs(s.ratio - s.value / 255) > 0.01);
    assert.deepEqual(off, [], 'bar length, value and text agree at every moment');
  });

  // The A1 line as drawn, and the column of a time (ms) on it: the drawing's
  // time is the right end of its axis. Taken while nothing is drawn anew.
  async function drawnA1() {
    const span = await spanMs(page);
    return eventually(async () => {
      const at = await page.evaluate(() => window.analogDrawnAt);
      const trace = await chartTrace(page, A1_COLOUR);
      assert.equal(await page.evaluate(() => window.analogDrawnAt), at, 'drawn again while the trace was taken');
      const column = (time) => Math.min(trace.length, Math.max(0, Math.round(trace.length * (1 - (at - time) / span))));
      return { trace, at, column };
    });
  }

  // The drawn A1 line in columns [from, to), as the range it covers.
  function drawnRange(trace, from, to) {
    const part = trace.slice(from, to).filter(Boolean);
    assert.ok(part.length > (to - from) / 2, `the line is drawn in ${part.length} of ${to - from} columns`);
    return { low: Math.min(...part.map((c) => c.low)), high: Math.max(...part.map((c) => c.high)) };
  }

  test('straight lines by default; the smooth curve on request never leaves the values read', async () => {
    const smooth = page.getByLabel('Smooth curve between samples');
    assert.equal(await smooth.isChecked(), false, 'off by default');
    for (const smoothOn of [false, true]) {
      await smooth.setChecked(smoothOn);
      // A steady 80 for 1.7 s, steps between 80 and 180 a quarter second
      // apart, and a steady value at the end.
      assert.equal(await command('outputanalogchannel(1,80)'), 'OK');
      await eventually(async () => assert.equal(await analogInput(page, 1), 80));
      await sleep(1700);
      const stepsFrom = Date.now();
      for (const value of [180, 80, 180, 80, 180, 180])
        assert.equal(await command(`outputanalogchannel(1,${value})`), 'OK'), await sleep(250);
      await eventually(async () => assert.equal(await analogInput(page, 1), 180));
      await drawn(page);
      fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
      await page.locator('#chart-panel').screenshot({ path: path.join(SCREENSHOT_DIR, `chart-steps-smooth-${smoothOn}.png`) });
      // From a second before the first step (the steady 80) to the end of
      // the line, wherever a busy machine has put the steps.
      const { trace, column } = await drawnA1();
      const range = drawnRange(trace, column(stepsFrom - 1000), trace.length - 3);
      // A 2 px line covers about 3 of 255 above and below its value.
      assert.ok(range.high < 180 + 5 && range.low > 80 - 5,
                `smooth ${smoothOn}: drawn from ${range.low.toFixed(1)} to ${range.high.toFixed(1)}, read 80..180`);
      assert.ok(range.high > 180 - 5 && range.low < 80 + 5, `smooth ${smoothOn}: the steps are drawn`);
    }
    await smooth.setChecked(false);
  });

  test('chart and digital strip share one time axis at every width, with and without volts', async () => {
    const layouts = [];
    for (const width of [360, 768, 1280]) {
      await page.setViewportSize({ width, height: 1000 });
      for (const volts of [false, true]) {
        await page.getByLabel('Show volts').setChecked(volts);
        await page.waitForFunction(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
        const plots = await page.evaluate(() => ['#analog-chart', '#digital-chart'].map((id) => {
          const box = document.querySelector(id + ' .u-over').getBoundingClientRect();
          return { left: box.left, width: box.width };
        }));
        layouts.push({ width, volts, analog: plots[0], strip: plots[1] });
      }
    }
    await page.setViewportSize({ width: 1280, height: 1000 });
    await page.getByLabel('Show volts').setChecked(false);
    const apart = layouts.filter((l) => Math.abs(l.analog.left - l.strip.left) > 1 || Math.abs(l.analog.width - l.strip.width) > 1);
    assert.deepEqual(apart, [], 'plot areas of the same place and width');
  });

  test('Download CSV saves the states the chart holds, with their times', async () => {
    const startedMs = Date.now();
    const steps = [[10, 20, 0b00001], [30, 40, 0b10000], [250, 5, 0b01010], [128, 255, 0]];
    for (const [a1, a2, digital] of steps) {
      assert.equal(await command(`outputallanalog(${a1},${a2})`), 'OK');
      assert.equal(await command(`writealldigital(${digital})`), 'OK');
      // Shown before the next step is sent, so the chart holds it as a state.
      await eventually(async () => {
        assert.deepEqual([await analogInput(page, 1), await analogInput(page, 2)], [a1, a2]);
        for (const bit of [0, 1, 2, 3, 4])
          assert.equal(await lampIsOn(page, bit + 1), ((digital >> bit) & 1) === 1, `I${bit + 1}`);
      });
    }
    await eventually(async () => assert.equal(await analogInput(page, 2), 255));
    await page.getByLabel('Show volts').check();
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download CSV' }).click()]);
    await page.getByLabel('Show volts').uncheck();
    assert.match(download.suggestedFilename(), /^k8055-card0-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ\.csv$/);
    const text = fs.readFileSync(await download.path(), 'utf8');
    const [head, ...lines] = text.trimEnd().split('\r\n');
    assert.equal(head, 'time_utc,time_ms,A1,A2,I1,I2,I3,I4,I5,A1_V,A2_V');
    const rows = lines.map((line) => line.split(','));
    const times = rows.map((row) => Number(row[1]));
    assert.ok(times.every((time, i) => i === 0 || time >= times[i - 1]), 'oldest first');
    assert.ok(rows.every((row) => new Date(row[0]).getTime() === Number(row[1])), 'both times agree');
    assert.ok(times[times.length - 1] >= startedMs && times[times.length - 1] <= Date.now(), 'stamped when read');
    // Each step is a state of its own (one command may show a sample before
    // the other): the rows with both outputs of a step, in order.
    const values = rows.map((row) => row.slice(2, 9).map(Number));
    const expected = steps.map(([a1, a2, digital]) => [a1, a2, ...[0, 1, 2, 3, 4].map((bit) => (digital >> bit) & 1)]);
    const found = expected.map((want) => values.findIndex((got) => JSON.stringify(got) === JSON.stringify(want)));
    assert.ok(found.every((index, i) => index >= 0 && (i === 0 || index > found[i - 1])),
              `every step in order: ${JSON.stringify(found)} in ${JSON.stringify(values.slice(-12))}`);
    const last = rows[rows.length - 1];
    assert.deepEqual(last.slice(9), ['2.510', '5.000'], 'volts at 5 V full scale');
  });

  test('a stall of the server shows as a gap in the line, not as a flat line', async () => {
    await startGenerator(5, 2); // a triangle: every sample differs from the one before
    await sleep(2000);
    const stoppedAt = Date.now();
    program.signal('SIGSTOP');
    await sleep(2000);
    program.signal('SIGCONT');
    const continuedAt = Date.now();
    // A second of line after the stall is drawn; then the line stands still.
    await eventually(async () => assert.ok(await page.evaluate(() => window.analogDrawnAt) > continuedAt + 1000),
                     { timeout: 30_000 });
    await stopGenerator();
    const [lastOfTriangle] = (await command('readbackanalogout()')).split('|').map(Number);
    await eventually(async () => assert.equal(await analogInput(page, 1), lastOfTriangle));
    await drawn(page);
    const { trace, column } = await drawnA1();
    // The stall as the chart's states have it: the longest time without a read.
    const reads = (await chartReads(page)).filter((read) => read.time >= stoppedAt - 5000);
    let stall = { from: 0, to: 0 };
    for (let i = 1; i < reads.length; i += 1)
      if (reads[i].time - reads[i - 1].time > stall.to - stall.from)
        stall = { from: reads[i - 1].time, to: reads[i].time };
    assert.ok(stall.from <= continuedAt && stall.to >= stoppedAt && stall.to - stall.from >= 1800,
              `the longest time without a read, ${stall.to - stall.from} ms, is the stall of ${continuedAt - stoppedAt} ms`);
    // Nothing drawn across it, the line drawn before and after it.
    const [gapFrom, gapTo] = [column(stall.from) + 3, column(stall.to) - 3];
    const across = trace.slice(gapFrom, gapTo);
    assert.ok(across.length > trace.length * 0.12, `the stall spans ${across.length} of ${trace.length} columns`);
    const drawnAcross = across.map((c, i) => (c ? gapFrom + i : null)).filter((i) => i !== null);
    assert.deepEqual(drawnAcross, [], `a gap from column ${gapFrom} to ${gapTo}, not a line`);
    const before = trace.slice(column(stall.from - 1000), column(stall.from) - 1);
    const after = trace.slice(column(stall.to) + 1, trace.length - 3);
    assert.ok(before.length > 0 && before.filter(Boolean).length > before.length * 0.8 &&
              after.length > 0 && after.filter(Boolean).length > after.length * 0.8,
              `drawn before (${before.filter(Boolean).length} of ${before.length} columns) and after ` +
              `(${after.filter(Boolean).length} of ${after.length}) the stall`);
  });

  test('the legend works by keyboard and the chart is named and described', async () => {
    const region = page.getByRole('region', { name: 'Analog inputs over time' });
    const description = await region.evaluate((e) => document.getElementById(e.getAttribute('aria-describedby')).textContent);
    assert.match(description, /A1 and A2/);
    assert.equal(await command('outputanalogchannel(1,200)'), 'OK');
    await eventually(async () => assert.equal(await analogInput(page, 1), 200));
    // Tab from the last chart control reaches the legend's first entry.
    await page.getByRole('button', { name: 'Download CSV' }).focus();
    await page.keyboard.press('Tab');
    const entry = region.getByRole('button', { name: 'A1', exact: true });
    assert.equal(await entry.evaluate((e) => e === document.activeElement), true, 'focus on the A1 entry');
    assert.equal(await entry.getAttribute('aria-pressed'), 'true');
    const a1Drawn = async () => (await chartTrace(page, A1_COLOUR)).filter(Boolean).length;
    assert.ok(await a1Drawn() > 100, 'A1 drawn');
    await page.keyboard.press('Space');
    assert.equal(await entry.getAttribute('aria-pressed'), 'false');
    await eventually(async () => assert.equal(await a1Drawn(), 0, 'A1 hidden'));
    await page.keyboard.press('Enter');
    assert.equal(await entry.getAttribute('aria-pressed'), 'true');
    await eventually(async () => assert.ok(await a1Drawn() > 100, 'A1 shown again'));
    // A click toggles it too, and says so.
    await entry.click();
    assert.equal(await entry.getAttribute('aria-pressed'), 'false');
    await entry.click();
    assert.equal(await entry.getAttribute('aria-pressed'), 'true');
    assert.deepEqual(problems, []);
  });
});
