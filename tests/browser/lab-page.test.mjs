// The remote lab page in a real browser against the real program on a
// simulated board: analog output c reads back on analog input c, digital
// output k on digital input k (1..5), counter k counts rising edges of
// digital output k.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { startProgram, request } from './support/dorix-program.mjs';
import { SCREENSHOT_DIR, WEB_DIR, useBrowserAndWebServer } from './support/test-setup.mjs';
import { freePort } from './support/free-port.mjs';
import { eventually } from './support/eventually.mjs';
import {
  analogInput, analogOutput, connect, connectionState, counterValue, digitalOutput, lampIsOn,
  openLabPage, waitForState,
} from './support/lab-page.mjs';


const shared = useBrowserAndWebServer();

describe('page served from the allowed origin', { timeout: 150_000 }, () => {
  let program;
  let page;
  let problems;

  before(async () => {
    program = await startProgram({ origin: shared.web.origin });
    ({ page, problems } = await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`));
    await connect(page, program.url);
    await waitForState(page, 'ok');
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('the address field says which server an empty field means', async () => {
    const field = page.getByLabel('Server address');
    const hint = page.locator('#address-hint');
    const typed = await field.inputValue();
    assert.equal(await hint.isVisible(), false, 'no hint under a typed address');
    assert.match(await field.getAttribute('placeholder'), /^e\.g\. /, 'the example does not look like a value');
    await field.fill('');
    assert.equal(await hint.textContent(), `Left empty, the page uses the server it came from: ${shared.web.origin}.`);
    assert.equal(await hint.isVisible(), true);
    await field.fill(typed);
    assert.equal(await hint.isVisible(), false);
  });

  test('digital outputs light their input lamps and counters count rising edges', async () => {
    assert.equal(await counterValue(page, 1), '0');
    await digitalOutput(page, 1).click();
    await eventually(async () => assert.equal(await lampIsOn(page, 1), true));
    await eventually(async () => assert.equal(await counterValue(page, 1), '1'));
    await digitalOutput(page, 1).click();
    await eventually(async () => assert.equal(await lampIsOn(page, 1), false));
    await digitalOutput(page, 1).click();
    await eventually(async () => assert.equal(await counterValue(page, 1), '2'));
    for (const input of [2, 3, 4, 5])
      assert.equal(await lampIsOn(page, input), false, `I${input} stays off`);

    await digitalOutput(page, 2).click();
    await eventually(async () => assert.equal(await lampIsOn(page, 2), true));
    await eventually(async () => assert.equal(await counterValue(page, 2), '1'));

    await page.getByRole('button', { name: 'Reset counter 1' }).click();
    await eventually(async () => assert.equal(await counterValue(page, 1), '0'));
    assert.equal(await counterValue(page, 2), '1', 'counter 2 is not reset with counter 1');

    await page.getByLabel('Debounce (ms)').first().fill('10');
    await page.locator('#counter-1-debounce ~ button').click();
    await eventually(async () => assert.match(
        await page.locator('#activity li').first().textContent(), /setcounterdebouncetime\(1,10\) → OK/));
  });

  test('set all and clear all switch every output and the page follows', async () => {
    await page.getByRole('button', { name: 'Set all' }).click();
    await eventually(async () => {
      for (const input of [1, 2, 3, 4, 5])
        assert.equal(await lampIsOn(page, input), true, `I${input} on`);
    });
    const direct = await request(program.port, '/DORIX-COMMAND/CARD0/readbackdigitalout()', shared.web.origin);
    assert.equal(direct.body, '255');
    for (const output of [6, 7, 8])
      assert.equal(await digitalOutput(page, output).isChecked(), true, `D${output} shown on`);

    await page.getByRole('button', { name: 'Clear all' }).click();
    await eventually(async () => {
      for (const input of [1, 2, 3, 4, 5])
        assert.equal(await lampIsOn(page, input), false, `I${input} off`);
    });
    for (const output of [1, 2, 3, 4, 5, 6, 7, 8])
      assert.equal(await digitalOutput(page, output).isChecked(), false, `D${output} shown off`);
  });

  test('a moved slider shows on its analog input', async () => {
    await analogOutput(page, 1).fill('200');
    await eventually(async () => assert.equal(await analogInput(page, 1), 200));
    assert.equal(await analogInput(page, 2), 0, 'the other input does not move');
    await analogOutput(page, 2).focus();
    await page.keyboard.press('End');
    await eventually(async () => assert.equal(await analogInput(page, 2), 255));
  });

  test('a dragged slider keeps one request in flight and its last value wins', async () => {
    const inFlight = new Set();
    let most = 0;
    let sent = 0;
    const isWrite = (req) => req.url().includes('/outputanalogchannel(1,');
    const finish = (req) => inFlight.delete(req);
    page.on('request', (req) => {
      if (!isWrite(req))
        return;
      sent += 1;
      inFlight.add(req);
      most = Math.max(most, inFlight.size);
    });
    page.on('requestfinished', finish);
    page.on('requestfailed', finish);

    const slider = analogOutput(page, 1);
    const box = await slider.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 2, y);
    await page.mouse.down();
    // Sixty small moves, as fast as the browser takes them.
    await page.mouse.move(box.x + box.width * 0.9, y, { steps: 30 });
    await page.mouse.move(box.x + box.width * 0.3, y, { steps: 30 });
    await page.mouse.up();
    const last = Number(await slider.inputValue());
    assert.ok(last > 20 && last < 200, `slider ended mid-way (${last})`);

    await eventually(async () => assert.equal(await analogInput(page, 1), last));
    await eventually(() => assert.equal(inFlight.size, 0));
    assert.equal(most, 1, 'never more than one write of this output in flight');
    assert.ok(sent >= 2, `the drag was sent as it went (${sent} writes)`);
    const direct = await request(program.port, '/DORIX-COMMAND/CARD0/readbackanalogout()', shared.web.origin);
    assert.equal(direct.body.split('|')[0], String(last), 'the server holds the last value');
    assert.equal(Number(await slider.inputValue()), last, 'the read-back does not move the slider back');
  });

  test('a generator started from the page moves its analog input', async () => {
    await analogOutput(page, 2).fill('0');
    await eventually(async () => assert.equal(await analogInput(page, 2), 0));

    await page.locator('#generator-2-type').selectOption({ label: 'Square' });
    await page.locator('#generator-2-frequency').fill('2');
    await page.locator('#generator-2-time').fill('20');
    await page.locator('#generator-2-start').click();
    await eventually(async () => assert.match(await page.locator('#generator-2-status').textContent(),
                                              /^running \(started here: square at 2 Hz\), (19|20) s left$/));
    // A 2 Hz square wave is high for 0.25 s and low for 0.25 s: a page that
    // reads every 0.1 s sees both levels within a few periods.
    const seen = new Set();
    await eventually(async () => {
      seen.add(await analogInput(page, 2));
      assert.ok(seen.has(255) && seen.has(0), `seen ${[...seen]}`);
    }, { timeout: 20_000, interval: 40 });
    assert.deepEqual([...seen].sort((a, b) => a - b), [0, 255], 'a square wave has two levels');
    // The slider follows what the generator writes.
    await eventually(async () => assert.ok(['0', '255'].includes(await analogOutput(page, 2).inputValue())));

    await page.locator('#generator-2-stop').click();
    await eventually(async () => assert.equal(await page.locator('#generator-2-status').textContent(), 'stopped'));
    await eventually(async () => assert.equal(await analogInput(page, 2), 0));
    await new Promise((resolve) => setTimeout(resolve, 600));
    assert.equal(await analogInput(page, 2), 0, 'a stopped generator stays stopped');
  });

  test('a generator\'s status follows the card, whoever started it', async () => {
    const status = page.locator('#generator-1-status');
    // Another user starts generator 1 for 3 s.
    for (const command of ['generatortype(1,5)', 'generatorfrequency(1,2)', 'generatortimeinterval(1,3)', 'generatorstart(1)'])
      assert.equal((await request(program.port, `/DORIX-COMMAND/CARD0/${command}`, shared.web.origin)).body, 'OK');
    await eventually(async () => assert.equal(await status.textContent(), 'running (started elsewhere)'));
    await eventually(async () => assert.equal(await status.textContent(), 'stopped'), { timeout: 30_000 });

    // Started here for 2 s: counts down, then says that its time is over.
    await page.locator('#generator-1-type').selectOption({ label: 'Triangle' });
    await page.locator('#generator-1-frequency').fill('2');
    await page.locator('#generator-1-time').fill('2');
    await page.locator('#generator-1-start').click();
    await eventually(async () => assert.match(await status.textContent(),
                                              /^running \(started here: triangle at 2 Hz\), [12] s left$/));
    await eventually(async () => assert.equal(await status.textContent(), 'stopped (its running time is over)'),
                     { timeout: 30_000 });
  });

  test('the command box offers the words with their arguments', async () => {
    const words = await page.locator('#command-words option').evaluateAll(
        (options) => options.map((option) => [option.value, option.label]));
    assert.equal(words.length, 30);
    assert.deepEqual(words.find(([word]) => word === 'outputanalogchannel'),
                     ['outputanalogchannel', 'channel 1..2, value 0..255']);
    assert.deepEqual(words.find(([word]) => word === 'readallinputs'), ['readallinputs', 'no arguments']);
    await page.getByLabel('Command word').fill('generatorfrequency');
    assert.equal(await page.locator('#command-hint').textContent(), 'channel 1..2, Hz 0.01..10 → OK');
    assert.equal(await page.getByLabel('Arguments').getAttribute('placeholder'), 'channel,Hz');
  });

  test('errors are said where they happen: a bad value, an unknown word, a card not open', async () => {
    const problem = page.locator('#command-problem');
    await page.getByLabel('Command word').fill('outputanalogchannel');
    await page.getByLabel('Arguments').fill('1,300');
    await page.getByRole('button', { name: 'Send' }).click();
    await eventually(async () => assert.equal(await page.locator('#command-answer').textContent(), 'Error'));
    assert.equal(await problem.textContent(), 'outputanalogchannel(1,300): value out of range 0..255');
    assert.match(await page.locator('#activity li').first().textContent(),
                 /outputanalogchannel\(1,300\) → Error \(value out of range 0..255\)/);
    assert.equal((await connectionState(page)).state, 'ok', 'a refused value is no connection problem');

    await page.getByLabel('Command word').fill('ReadAllAnalog');
    await page.getByLabel('Arguments').fill('');
    await page.getByRole('button', { name: 'Send' }).click();
    await eventually(async () => assert.equal(await page.locator('#command-answer').textContent(), '403 Forbidden'));
    assert.match(await problem.textContent(), /does not know the command word "ReadAllAnalog"/);
    assert.equal(await problem.isVisible(), true);
    assert.equal(await problem.evaluate((e) => getComputedStyle(e).color), 'rgb(207, 34, 46)', 'shown in red');
    assert.equal((await connectionState(page)).state, 'ok', 'the badge stays green');

    // Card 1 is not open on the server: every command on it answers "Error".
    await page.getByLabel('Card', { exact: true }).selectOption('1');
    await waitForState(page, 'refused');
    assert.equal((await connectionState(page)).title, 'Server answered "Error"');
    assert.match((await connectionState(page)).detail, /^Card 1 is not open on /);
    // ... and the header names the card that is.
    await eventually(async () => assert.match((await connectionState(page)).detail,
                                              /^Card 1 is not open on http:\/\/[^ ]+\. Card 0 is open there\.$/));
    assert.equal(await page.locator('#inputs').getAttribute('data-stale'), 'true');
    await page.getByLabel('Command word').fill('setdigitalchannel');
    await page.getByLabel('Arguments').fill('2');
    await page.getByRole('button', { name: 'Send' }).click();
    await eventually(async () => assert.equal(await problem.textContent(),
                                              'setdigitalchannel(2): card 1 is not open on the server'));
    await page.getByLabel('Card', { exact: true }).selectOption('0');
    await waitForState(page, 'ok');
  });

  test('answers are shown only as text', async () => {
    // Whatever a server sends stays text, also markup.
    const markup = '<img src="x" onerror="window.injected = true"><b>bold</b>';
    await page.route('**/readallinputs()', (route) => route.fulfill({
      status: 200,
      headers: { 'Access-Control-Allow-Origin': shared.web.origin, 'Content-Type': 'text/plain' },
      body: markup,
    }));
    await page.getByLabel('Command word').fill('readallinputs');
    await page.getByLabel('Arguments').fill('');
    await page.getByRole('button', { name: 'Send' }).click();
    await eventually(async () => assert.equal(await page.locator('#command-answer').textContent(), markup));
    assert.match(await page.locator('#activity li').first().textContent(), /readallinputs\(\) → <img/);
    assert.equal(await page.locator('#command-answer img, #command-answer b, #activity img, #activity b').count(), 0);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    await page.unroute('**/readallinputs()');
  });

  test('a command the server leaves unanswered ends as "no answer" at the deadline', async () => {
    // Not a number: the server drops the request and keeps the connection open.
    await page.getByLabel('Command word').fill('readanalogchannel');
    await page.getByLabel('Arguments').fill('x');
    await page.getByRole('button', { name: 'Send' }).click();
    await eventually(async () => assert.equal(await page.locator('#command-answer').textContent(), '(no answer)'),
                     { timeout: 30_000 });
    assert.match(await page.locator('#activity li').first().textContent(), /readanalogchannel\(x\) → nothing in time/);
    // The status reads go on being answered: the connection is fine.
    assert.equal((await connectionState(page)).state, 'ok');
    // The server goes on serving.
    await page.getByLabel('Arguments').fill('');
    await page.getByLabel('Command word').fill('readallinputs');
    await page.getByRole('button', { name: 'Send' }).click();
    await eventually(async () => assert.match(await page.locator('#command-answer').textContent(),
                                              /^\d+\|\d+\|\d+\|\d+\|\d+$/));
  });

  test('screenshot of the working page', async () => {
    await digitalOutput(page, 3).click();
    await analogOutput(page, 1).fill('90');
    await eventually(async () => assert.equal(await analogInput(page, 1), 90));
    await eventually(async () => assert.equal(await lampIsOn(page, 3), true));
    fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, 'lab-page.png'), fullPage: true });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, 'lab-page-narrow.png'), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 1000 });
    assert.deepEqual(problems, []);
  });
});

describe('page served from an origin the server refuses', { timeout: 60_000 }, () => {
  const otherOrigin = 'http://lab.example.org';
  let program;
  let page;

  before(async () => {
    program = await startProgram({ origin: otherOrigin });
    ({ page } = await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`));
    await connect(page, program.url);
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('shows the refused state and changes no output', async () => {
    await waitForState(page, 'no-answer');
    const shown = await connectionState(page);
    assert.equal(shown.title, 'No answer');
    assert.match(shown.detail, new RegExp(`refuses this page's origin \\(this page's origin is ${shared.web.origin}; ` +
                                          `to allow it, start the server with --origin=${shared.web.origin}\\)`));

    // Nothing fresh comes: the values are marked stale and the outputs locked.
    await eventually(async () => assert.match(await page.locator('#stale-banner').textContent(),
                                              /^No values have come from card 0 yet.*Outputs are locked/));
    for (const control of [digitalOutput(page, 1), analogOutput(page, 1), page.getByRole('button', { name: 'Set all' }),
                           page.locator('#generator-1-start'), page.getByRole('button', { name: 'Reset counter 1' })])
      assert.equal(await control.isDisabled(), true);
    assert.match(await page.locator('#generator-1-status').textContent(), /^unknown/);
    // A command from the box still goes out, and its fate is said there.
    await page.getByLabel('Command word').fill('setdigitalchannel');
    await page.getByLabel('Arguments').fill('1');
    await page.getByRole('button', { name: 'Send' }).click();
    await eventually(async () => assert.equal(await page.locator('#command-answer').textContent(), '(no answer)'));
    await eventually(async () => assert.match(await page.locator('#activity').textContent(),
                                              /setdigitalchannel\(1\) → nothing came back/));
    assert.equal((await connectionState(page)).state, 'no-answer');
    fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, 'lab-page-refused.png') });

    assert.equal(program.logLines().filter((line) => line.includes('COM:')).length, 0,
                 `a refused request reaches no command:\n${program.logLines().join('\n')}`);
    const digital = await request(program.port, '/DORIX-COMMAND/CARD0/readbackdigitalout()', otherOrigin);
    assert.equal(digital.body, '0');
    const analog = await request(program.port, '/DORIX-COMMAND/CARD0/readbackanalogout()', otherOrigin);
    assert.equal(analog.body, '0|0');
    const refused = await request(program.port, '/DORIX-COMMAND/CARD0/readbackanalogout()', shared.web.origin);
    assert.equal(refused.answered, false, 'the page\'s origin gets no answer at all');
  });

  test('a server that is not there shows the same state', async () => {
    await page.getByRole('button', { name: 'Disconnect' }).click();
    assert.equal((await connectionState(page)).state, 'idle');
    await connect(page, `http://127.0.0.1:${await freePort()}`);
    await waitForState(page, 'no-answer');
  });
});

describe('page opened from a file', { timeout: 60_000 }, () => {
  let program;
  let page;

  before(async () => {
    program = await startProgram({ origin: '*' });
    const url = pathToFileURL(path.join(WEB_DIR, 'index.html'));
    url.search = new URLSearchParams({ server: program.url, card: '0', rate: '200' }).toString();
    ({ page } = await openLabPage(shared.browser.context, url.href));
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('works against a server that allows every origin', async () => {
    assert.equal(await page.getByLabel('Server address').inputValue(), program.url, 'preset by the link');
    await page.getByRole('button', { name: 'Connect' }).click();
    await waitForState(page, 'ok');
    await digitalOutput(page, 4).click();
    await eventually(async () => assert.equal(await lampIsOn(page, 4), true));
  });
});
