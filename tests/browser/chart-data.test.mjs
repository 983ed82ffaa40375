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
import { analogInput, connect, openLabPage, waitForState } from './support/lab-page.mjs';

const A1_COLOUR = [31, 111, 235];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page before its scripts: counts what is drawn on any canvas
// (uPlot clears its canvas once per drawing).
function countCanvasDraws() {
  window.canvasDraws = 0;
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...args) {
    window.canvasDraws += 1;
    return clear.apply(this, args);
  };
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
                                            { reducedMotion: 'no-preference', beforeLoad: countCanvasDraws }));
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('nothing is drawn while nothing changes, before and after connecting (main-thread load logged)', async (t) => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await sleep(500);
    const idle = await cpuDuring(cdp, 3000);
    await connect(page, program.url, { rate: '200' });
    await waitForState(page, 'ok');
    await page.waitForFunction(() => document.querySelector('#feed-mode').dataset.mode === 'stream');
    await sleep(1000);
    const quiet = await cpuDuring(cdp, 3000);
    await startGenerator(1, 5);
    await sleep(1000);
    const sine = await cpuDuring(cdp, 3000);
    await stopGenerator();
    const figures = { idle, quiet, sine };
    for (const [name, f] of Object.entries(figures))
      t.diagnostic(`${name}: main thread busy ${(f.task * 100).toFixed(1)} % (script ${(f.script * 100).toFixed(1)} %, ` +
                   `layout ${(f.layout * 100).toFixed(1)} %, style ${(f.style * 100).toFixed(1)} %), ${f.draws} canvas draws in 3 s`);
    assert.equal(idle.draws, 0, 'no drawing before connecting');
    assert.equal(quiet.draws, 0, 'no drawing while the card does not change');
    assert.ok(sine.draws > 0, 'a changing card is drawn');
    // A change is drawn once it comes, and after that nothing again.
    await sleep(500);
    const beforeChange = await draws();
    assert.equal(await command('outputanalogchannel(2,99)'), 'OK');
    await eventually(async () => assert.equal(await analogInput(page, 2), 99));
    await eventually(async () => assert.ok((await draws()) > beforeChange, 'the change is drawn'));
    await sleep(300);
    assert.equal(await drawsDuring(1500), 0, 'quiet again after the change');
  });

  test('the analog bars show exactly the value read, also while a 1 Hz sine runs', async () => {
    await startGenerator(1, 1);
    const seen = [];
    for (let i = 0; i < 40; i += 1) {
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

  // The drawn A1 line over the last columns, as the range it covers.
  async function drawnRange(columns) {
    const trace = (await chartTrace(page, A1_COLOUR)).slice(-columns - 3, -3).filter(Boolean);
    assert.ok(trace.length > columns / 2, `the line is drawn in ${trace.length} of ${columns} columns`);
    return { low: Math.min(...trace.map((c) => c.low)), high: Math.max(...trace.map((c) => c.high)) };
  }

  test('straight lines by default; the smooth curve on request never leaves the values read', async () => {
    const smooth = page.getByLabel('Smooth curve between samples');
    assert.equal(await smooth.isChecked(), false, 'off by default');
    for (const smoothOn of [false, true]) {
      await smooth.setChecked(smoothOn);
      // A steady 80 (the last 1.5 s show nothing older), steps between 80
      // and 180, and a steady value at the end.
      assert.equal(await command('outputanalogchannel(1,80)'), 'OK');
      await sleep(1700);
      for (const value of [180, 80, 180, 80, 180, 180])
        assert.equal(await command(`outputanalogchannel(1,${value})`), 'OK'), await sleep(250);
      await eventually(async () => assert.equal(await analogInput(page, 1), 180));
      await sleep(200);
      // Ten seconds across the chart: the last 1.5 s hold all the steps.
      const width = await page.locator('#analog-chart .u-over').evaluate((e) => e.clientWidth);
      fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
      await page.locator('#chart-panel').screenshot({ path: path.join(SCREENSHOT_DIR, `chart-steps-smooth-${smoothOn}.png`) });
      const range = await drawnRange(Math.round(width * 0.15));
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
      await sleep(300);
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
    program.signal('SIGSTOP');
    await sleep(2000);
    program.signal('SIGCONT');
    await sleep(1500);
    const trace = await chartTrace(page, A1_COLOUR);
    await stopGenerator();
    // Ten seconds across: the stall covers a fifth of the plot, 1.5 s before now.
    const recent = trace.slice(Math.round(trace.length * 0.6), trace.length - 3);
    let longest = 0;
    let run = 0;
    for (const column of recent) {
      run = column ? 0 : run + 1;
      longest = Math.max(longest, run);
    }
    assert.ok(longest > trace.length * 0.12, `longest gap ${longest} of ${trace.length} columns`);
    assert.ok(recent.filter(Boolean).length > recent.length * 0.4, 'drawn before and after the stall');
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
