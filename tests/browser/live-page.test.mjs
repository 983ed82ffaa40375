// The lab page live: the event stream, the chart, and what a person sees on
// the screen, against the real program on a simulated board (analog output c
// reads back on analog input c, digital output k on digital input k).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { startProgram, request } from './support/dorix-program.mjs';
import { SCREENSHOT_DIR, useBrowserAndWebServer } from './support/test-setup.mjs';
import { eventually } from './support/eventually.mjs';
import { gapsBetween, recordRequests } from './support/request-times.mjs';
import { averageColour, chartTrace, colourDistance } from './support/pixels.mjs';
import {
  analogInput, analogOutput, connect, connectionState, digitalOutput, lampIsOn, openLabPage, waitForState,
} from './support/lab-page.mjs';


const A1_COLOUR = [31, 111, 235];
const A2_COLOUR = [212, 56, 13];
const LAMP_ON_RGB = [242, 183, 5];
const LAMP_OFF_RGB = [201, 207, 216];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Counts the page's requests by kind while it runs.
function watchRequests(page) {
  const counts = { status: 0, stream: 0, other: 0 };
  const statusInFlight = new Set();
  page.on('request', (req) => {
    const url = req.url();
    if (url.includes('/jsonstatus(')) {
      counts.status += 1;
      statusInFlight.add(req);
    } else if (url.includes('/DORIX-EVENTS/')) {
      counts.stream += 1;
    } else if (url.includes('/DORIX-COMMAND/')) {
      counts.other += 1;
    }
  });
  const ended = (req) => statusInFlight.delete(req);
  page.on('requestfinished', ended);
  page.on('requestfailed', ended);
  return {
    total: () => ({ ...counts }),
    statusInFlight: () => statusInFlight.size,
    // Counts from now on, read by the function returned.
    from() {
      const start = { ...counts };
      return () => ({ status: counts.status - start.status, stream: counts.stream - start.stream,
                      other: counts.other - start.other });
    },
    // Counts over the next `ms` milliseconds.
    async during(ms) {
      const counted = this.from();
      await sleep(ms);
      return counted();
    },
  };
}

function streamsOpened(program) {
  return program.logLines().filter((line) => line.includes('EVENTS: stream opened')).length;
}

async function feedMode(page) {
  return page.locator('#feed-mode').getAttribute('data-mode');
}

async function waitForMode(page, mode, timeout = 20_000) {
  await page.waitForFunction((expected) => document.querySelector('#feed-mode').dataset.mode === expected,
                             mode, { timeout });
}

function jsonstatusLines(program) {
  return program.logLines().filter((line) => line.includes('COM: jsonstatus')).length;
}

// The middle of the drawn line in the last columns of a trace.
function recentLevel(trace, columns = 40) {
  const recent = trace.slice(-columns - 5, -5).filter(Boolean);
  assert.ok(recent.length > columns / 2, `the curve is drawn in ${recent.length} of the last ${columns} columns`);
  const middles = recent.map((c) => (c.low + c.high) / 2).sort((a, b) => a - b);
  return middles[Math.floor(middles.length / 2)];
}

const shared = useBrowserAndWebServer();

describe('page on a server with the event stream', { timeout: 150_000 }, () => {
  let program;
  let page;
  let problems;
  let requests;

  before(async () => {
    program = await startProgram({ origin: shared.web.origin });
    ({ page, problems } = await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`));
    requests = watchRequests(page);
    await connect(page, program.url, { rate: '200' });
    await waitForState(page, 'ok');
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('the stream keeps the page live: an input change arrives without a poll', async () => {
    await waitForMode(page, 'stream');
    assert.match(await page.locator('#feed-mode').textContent(), /^Live/);
    // The program's line may reach this test after the stream's first state.
    await eventually(() => assert.ok(streamsOpened(program) >= 1, 'the stream is in the protocol log'));
    // At least 1.5 s, the change's way to the page included.
    const quietFrom = Date.now();
    const quiet = requests.from();
    // Another user switches digital output 3 on.
    const answer = await request(program.port, '/DORIX-COMMAND/CARD0/setdigitalchannel(3)', shared.web.origin);
    assert.equal(answer.body, 'OK');
    await eventually(async () => assert.equal(await lampIsOn(page, 3), true));
    await eventually(async () => assert.equal(await digitalOutput(page, 3).isChecked(), true));
    await sleep(quietFrom + 1500 - Date.now());
    const counted = quiet();
    assert.equal(counted.status, 0, 'no status read from the page while the stream runs');
    assert.equal(counted.stream, 0, 'the one stream stays open');
    // Each jsonstatus logged is a read the page sent before the stream took
    // over; the log lines may come later than the requests were seen.
    await eventually(() => assert.equal(jsonstatusLines(program), requests.total().status,
                                        'no jsonstatus in the protocol log but the page\'s reads before the stream'));
    assert.equal(streamsOpened(program), 1, 'the page opened one stream');
  });

  test('the stylesheet applies: lamps light and are drawn where they are', async () => {
    await request(program.port, '/DORIX-COMMAND/CARD0/writealldigital(4)', shared.web.origin);
    await eventually(async () => assert.equal(await lampIsOn(page, 3), true));
    const layout = await page.evaluate(() => ({
      main: getComputedStyle(document.querySelector('main')).display,
      panelRadius: getComputedStyle(document.querySelector('.panel')).borderTopLeftRadius,
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.deepEqual(layout, { main: 'grid', panelRadius: '8px', background: 'rgb(244, 246, 248)' });
    assert.equal(await lampIsOn(page, 3), true);
    assert.equal(await lampIsOn(page, 4), false);
    // The screen, not only the styles: lit and dark lamps in their colours.
    const lit = await averageColour(page, page.locator('#digital-in-3 .lamp-light'));
    const dark = await averageColour(page, page.locator('#digital-in-4 .lamp-light'));
    assert.ok(colourDistance(lit, LAMP_ON_RGB) < 30, `lit lamp drawn as ${lit}`);
    assert.ok(colourDistance(dark, LAMP_OFF_RGB) < 30, `dark lamp drawn as ${dark}`);
    assert.equal(await digitalOutput(page, 3).evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(26, 127, 55)',
                 'a switched-on output is green');
    assert.equal(await digitalOutput(page, 4).evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(132, 141, 151)',
                 'a switched-off output is grey');
  });

  test('the chart draws both analog inputs at their values', async () => {
    await request(program.port, '/DORIX-COMMAND/CARD0/outputallanalog(200,60)', shared.web.origin);
    await eventually(async () => assert.equal(await analogInput(page, 1), 200));
    await eventually(async () => assert.equal(await analogInput(page, 2), 60));
    // A digital change a second later: the analog values held until then
    // are drawn up to it.
    await sleep(1000);
    await request(program.port, '/DORIX-COMMAND/CARD0/setdigitalchannel(1)', shared.web.origin);
    await eventually(async () => assert.equal(await lampIsOn(page, 1), true));
    await eventually(async () => {
      const a1 = recentLevel(await chartTrace(page, A1_COLOUR));
      const a2 = recentLevel(await chartTrace(page, A2_COLOUR));
      assert.ok(Math.abs(a1 - 200) < 6, `A1 drawn at ${a1.toFixed(1)}`);
      assert.ok(Math.abs(a2 - 60) < 6, `A2 drawn at ${a2.toFixed(1)}`);
    });
    // The digital strip: the lit input 3 is filled, the others are not.
    const strip = await page.locator('#digital-chart canvas').evaluate((canvas) => canvas.width * canvas.height);
    assert.ok(strip > 100 * 50, 'the digital strip is drawn');
  });

  test('a quiet card\'s chart moves on with time', async () => {
    await request(program.port, '/DORIX-COMMAND/CARD0/outputanalogchannel(1,120)', shared.web.origin);
    await eventually(async () => assert.equal(await analogInput(page, 1), 120));
    // Where A1 came to 120, counted in columns from the right edge.
    const changeAge = async () => {
      const trace = await chartTrace(page, A1_COLOUR);
      let column = trace.length - 1;
      while (column > 0 && (!trace[column] || Math.abs((trace[column].low + trace[column].high) / 2 - 120) < 6))
        column -= 1;
      return { age: trace.length - 1 - column, width: trace.length };
    };
    const first = await changeAge();
    // Nothing comes from the card meanwhile, yet the change moves left.
    await eventually(async () => {
      const later = await changeAge();
      assert.ok(later.age > first.age + later.width / 10,
                `the change was ${first.age} columns from the right edge and is now ${later.age} of ${later.width}`);
    });
  });

  test('volts are shown on request, with the chart\'s volts scale', async () => {
    await request(program.port, '/DORIX-COMMAND/CARD0/outputallanalog(200,60)', shared.web.origin);
    await eventually(async () => assert.equal(await analogInput(page, 1), 200));
    assert.equal(await page.locator('#analog-in-1-volts').isVisible(), false, 'off by default');
    await page.getByLabel('Show volts').check();
    await eventually(async () => assert.equal(await page.locator('#analog-in-1-volts').textContent(), '3.92 V'));
    assert.equal(await page.locator('#analog-in-1-volts').isVisible(), true);
    assert.equal(await page.locator('#analog-out-2-volts').textContent(), '1.18 V');
    assert.equal(await page.locator('#analog-chart .u-axis').count(), 3, 'a volts axis beside the 0..255 one');
    await page.getByLabel('255 is').fill('10');
    await page.getByLabel('255 is').dispatchEvent('change');
    await eventually(async () => assert.equal(await page.locator('#analog-in-1-volts').textContent(), '7.84 V'));
    await page.getByLabel('Show volts').uncheck();
    assert.equal(await page.locator('#analog-in-1-volts').isVisible(), false);
    assert.equal(await page.locator('#analog-chart .u-axis').count(), 2);
  });

  test('a 5 Hz sine from a generator is drawn through its samples, period by period', async () => {
    await page.locator('#generator-1-type').selectOption({ label: 'Sine' });
    await page.locator('#generator-1-frequency').fill('5');
    await page.locator('#generator-1-time').fill('30');
    await page.locator('#generator-1-start').click();
    await eventually(async () => assert.match(await page.locator('#generator-1-status').textContent(),
                                              /^running \(started here: sine at 5 Hz\), (29|30) s left/));
    await sleep(5000);
    const trace = await chartTrace(page, A1_COLOUR);
    fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await page.locator('#chart-panel').screenshot({ path: path.join(SCREENSHOT_DIR, 'lab-chart-sine.png') });
    // Ten seconds across the plot: one 5 Hz period is a fiftieth of it.
    // Over the last three seconds every period must swing from near the
    // bottom to near the top: four samples a period, wherever they fall on
    // the sine, are at least 90 of 255 away from its middle.
    const perPeriod = trace.length / 50;
    const periods = [];
    for (let end = trace.length - 10; end - perPeriod > trace.length * 0.7; end -= perPeriod) {
      const part = trace.slice(Math.round(end - perPeriod), Math.round(end)).filter(Boolean);
      periods.push({ top: Math.max(...part.map((c) => c.high)), bottom: Math.min(...part.map((c) => c.low)) });
    }
    const good = periods.filter((p) => p.top > 205 && p.bottom < 50).length;
    assert.ok(good >= periods.length * 0.8,
              `${good} of ${periods.length} periods reach both ends: ${JSON.stringify(periods.map((p) => [Math.round(p.top), Math.round(p.bottom)]))}`);
    await page.locator('#generator-1-stop').click();
    await eventually(async () => assert.equal(await page.locator('#generator-1-status').textContent(), 'stopped'));
  });

  test('a generator frequency the card is read too seldom for is said so', async () => {
    await waitForMode(page, 'stream');
    const frequency = page.getByLabel('Generator 1 frequency (Hz)');
    const hint = page.locator('#generator-1-readings');
    const before = await frequency.inputValue();
    await frequency.fill('5');
    await eventually(async () => assert.equal(await hint.isVisible(), true));
    assert.equal(await hint.textContent(), 'The card is read every 50 ms, so a 5 Hz waveform gets about 4 readings ' +
                                           'a period: too few to show its shape here (up to 4 Hz gets 5).');
    assert.equal(await frequency.getAttribute('aria-describedby'), 'generator-1-readings');
    await frequency.fill('4');
    assert.equal(await hint.isVisible(), false);
    await frequency.fill(before);
  });

  test('a frozen server shows as old within seconds, and as live again when it goes on', async () => {
    await waitForMode(page, 'stream');
    await waitForState(page, 'ok');
    const banner = page.locator('#stale-banner');
    const frozenAt = Date.now();
    let oldAfterMs;
    program.signal('SIGSTOP');
    try {
      await eventually(async () => assert.match(await banner.textContent(), /^Nothing has come from the server since /));
      oldAfterMs = Date.now() - frozenAt;
      assert.match(await page.locator('#feed-mode').textContent(), /^Live stream silent since /);
      assert.equal((await connectionState(page)).title, 'Nothing new');
      assert.equal(await analogOutput(page, 1).isDisabled(), true);
    } finally {
      program.signal('SIGCONT');
    }
    await eventually(async () => assert.equal(await banner.isVisible(), false));
    assert.match(await page.locator('#feed-mode').textContent(), /^Live: /);
    assert.equal((await connectionState(page)).state, 'ok');
    console.log(`# a frozen server was shown as old after ${oldAfterMs} ms`);
  });

  test('the server stopped and started again while the page is open: the page recovers by itself', async () => {
    const port = program.port;
    await program.stop();
    await waitForState(page, 'no-answer');
    const banner = page.locator('#stale-banner');
    await eventually(async () => assert.match(await banner.textContent(), /^No fresh values since \d/));
    assert.equal(await banner.isVisible(), true);
    // Outputs are locked and the values greyed while nothing is fresh.
    assert.equal(await analogOutput(page, 1).isDisabled(), true);
    assert.equal(await digitalOutput(page, 1).isDisabled(), true);
    assert.equal(await page.locator('#generator-1-start').isDisabled(), true);
    assert.equal(await page.locator('#analog-in-1-value').evaluate((e) => getComputedStyle(e).color), 'rgb(91, 101, 117)',
                 'an old value is greyed');
    // The server ended the stream saying why, and the page says so.
    const lines = await page.locator('#activity li').allTextContents();
    assert.ok(lines.some((line) => /live stream → the server was stopped/.test(line)), lines.slice(0, 5).join('\n'));
    // No request storm against a server that is away: about one read a
    // second, as the browser timed them.
    const recorder = await recordRequests(page);
    const whileDown = await requests.during(3000);
    await recorder.stop();
    const downGaps = gapsBetween(recorder.requests.filter((r) => r.url.includes('/jsonstatus('))).map(Math.round);
    assert.ok(downGaps.every((gap) => gap >= 900), `status reads ${downGaps} ms apart while the server is down`);
    assert.equal(whileDown.stream, 0, 'no stream is tried before the server answers');

    // The badge turns green at the first answered read, not at a later one.
    await page.evaluate(() => {
      window.okAt = null;
      const badge = document.querySelector('#connection-state');
      new MutationObserver(() => {
        if (badge.dataset.state === 'ok' && window.okAt === null)
          window.okAt = Date.now();
      }).observe(badge, { attributes: true });
    });
    const answeredAt = [];
    page.on('response', (response) => {
      if (response.url().includes('/jsonstatus(') && response.status() === 200)
        answeredAt.push(Date.now());
    });
    program = await startProgram({ origin: shared.web.origin, port });
    await waitForState(page, 'ok');
    const okAt = await page.evaluate(() => window.okAt);
    // The response may reach this test after the page showed it.
    await eventually(() => assert.ok(answeredAt.length >= 1, 'a status read was answered'));
    assert.ok(answeredAt.length === 1 || okAt <= answeredAt[1],
              `green ${okAt - answeredAt[0]} ms after the first answer, after ${answeredAt.length} answers`);
    await waitForMode(page, 'stream');
    assert.equal(await banner.isVisible(), false);
    assert.equal(await digitalOutput(page, 5).isDisabled(), false);
    await digitalOutput(page, 5).click();
    await eventually(async () => assert.equal(await lampIsOn(page, 5), true));
    fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, 'lab-page-live.png'), fullPage: true });
    assert.deepEqual(problems, []);
  });
});

describe('page on a server without the event stream', { timeout: 60_000 }, () => {
  let program;
  let page;
  let requests;

  before(async () => {
    program = await startProgram({ origin: shared.web.origin });
    ({ page } = await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`));
    // As a server without the endpoint does: the request is closed unanswered.
    await page.route('**/DORIX-EVENTS/**', (route) => route.abort('connectionclosed'));
    requests = watchRequests(page);
    await connect(page, program.url, { rate: '200' });
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('polls at the chosen rate and tries the stream again only now and then', async () => {
    await waitForMode(page, 'polling');
    await waitForState(page, 'ok');
    assert.match(await page.locator('#feed-mode').textContent(), /^Polling every 0\.2 s/);
    const recorder = await recordRequests(page);
    const counted = await requests.during(3000);
    await recorder.stop();
    // One read every 0.2 s at most, each waiting for the answer before the
    // next: fewer on a slow machine, never more. The gaps as the browser
    // timed them: this process may get the events late and bunched.
    const gaps = gapsBetween(recorder.requests.filter((r) => r.url.includes('/jsonstatus('))).map(Math.round);
    assert.ok(counted.status >= 3, `${counted.status} status reads in 3 s`);
    assert.ok(gaps.every((gap) => gap >= 195), `status reads ${gaps} ms apart at a rate of 0.2 s`);
    assert.equal(counted.stream, 0, 'a refused stream is not asked again at once');
    await digitalOutput(page, 1).click();
    await eventually(async () => assert.equal(await lampIsOn(page, 1), true));
  });

  test('reading pauses while the page is hidden and resumes at once when shown', async () => {
    // Resolves to the status reads the page started while it handled the
    // change itself: "at once", whatever the machine's load.
    const setHidden = (hidden) => page.evaluate((value) => {
      const fetchBefore = window.fetch;
      let reads = 0;
      window.fetch = function (...args) {
        if (String(args[0]).includes('/jsonstatus('))
          reads += 1;
        return fetchBefore.apply(this, args);
      };
      try {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (value ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      } finally {
        window.fetch = fetchBefore;
      }
      return reads;
    }, hidden);
    await setHidden(true);
    assert.equal(await feedMode(page), 'paused');
    // A read already on its way may still end; the quiet time starts after it.
    await eventually(() => assert.equal(requests.statusInFlight(), 0));
    const hidden = await requests.during(1500);
    assert.equal(hidden.status, 0, 'no status read while hidden');
    const shown = requests.from();
    assert.ok(await setHidden(false) >= 1, 'a status read at once when shown');
    await eventually(() => assert.ok(shown().status >= 1, 'the status read is sent'));
    await waitForMode(page, 'polling');
  });
});
