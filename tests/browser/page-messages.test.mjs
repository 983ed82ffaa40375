// What the lab page says when something goes wrong, and when it is right
// again: each failure named for what it is, wherever the page shows it; the
// command box showing its latest command; the header saying what the page
// does during an outage; nothing claimed that the server has not said.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, request } from './support/dorix-program.mjs';
import { useBrowserAndWebServer } from './support/test-setup.mjs';
import { freePort } from './support/free-port.mjs';
import { eventually } from './support/eventually.mjs';
import { gapsBetween, recordRequests } from './support/request-times.mjs';
import { useConnectedLabPage } from './support/connected-page.mjs';
import { startScriptedServer } from './support/scripted-server.mjs';
import { analogInput, analogOutput, connect, openLabPage, waitForState } from './support/lab-page.mjs';

const shared = useBrowserAndWebServer();

function commandBox(page) {
  return {
    answer: page.locator('#command-answer'),
    problem: page.locator('#command-problem'),
    word: page.getByLabel('Command word'),
    args: page.getByLabel('Arguments'),
    async send(word, args) {
      await this.word.fill(word);
      await this.args.fill(args);
      await page.getByRole('button', { name: 'Send' }).click();
    },
    outlined: async () => ({
      word: await page.locator('#command-word').getAttribute('aria-invalid') === 'true',
      args: await page.locator('#command-args').getAttribute('aria-invalid') === 'true',
    }),
  };
}

async function logLines(page) {
  return page.locator('#activity li').allTextContents();
}

// Every state the connection badge takes from now on, in order.
async function recordBadge(page) {
  await page.evaluate(() => {
    const badge = document.querySelector('#connection-state');
    window.badgeStates = [badge.dataset.state];
    new MutationObserver(() => window.badgeStates.push(
        badge.dataset.state + ': ' + badge.querySelector('.state-title').textContent))
      .observe(badge, { attributes: true, subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => window.badgeStates);
}

describe('failures at the command box and in the answers', { timeout: 120_000 }, () => {
  const session = useConnectedLabPage(shared);
  let page;
  let box;
  before(() => {
    page = session.page;
    box = commandBox(page);
  });

  // What the server answers to each, and what the box and the list must say.
  const CASES = [
    { name: 'a reset connection is no answer, not an unknown word', word: 'readallinputs', args: '', resetOnce: true,
      answer: '(no answer)', problem: /^readallinputs\(\): nothing came back: .*the network failed.*cannot tell these apart/,
      log: /readallinputs\(\) → nothing came back/ },
    { name: 'an unknown word', word: 'ReadAllAnalog', args: '',
      answer: '403 Forbidden', problem: /does not know the command word "ReadAllAnalog"/, log: /403 Forbidden/ },
    { name: 'a value out of range', word: 'outputanalogchannel', args: '2,256',
      answer: 'Error', problem: /^outputanalogchannel\(2,256\): value out of range 0\.\.255$/, log: /→ Error \(/ },
    { name: 'a counter that does not exist', word: 'resetcounter', args: '3',
      answer: 'Counter Busy', problem: /^resetcounter\(3\): there is no counter 3/, log: /→ Counter Busy \(/ },
  ];
  for (const c of CASES) {
    test(c.name, async () => {
      let resets = 0;
      if (c.resetOnce)
        await page.route(`**/${c.word}()`, (route) => (resets++ === 0 ? route.abort('connectionreset') : route.continue()));
      try {
        await box.send(c.word, c.args);
        await eventually(async () => assert.equal(await box.answer.textContent(), c.answer));
        assert.match(await box.problem.textContent(), c.problem);
        assert.equal(await box.problem.isVisible(), true);
        const newest = (await logLines(page))[0];
        assert.match(newest, c.log);
        if (c.resetOnce) {
          assert.doesNotMatch(newest + await box.problem.textContent(), /403|does not know/);
          assert.equal(resets, 1, 'the command was sent once and not again');
        }
      } finally {
        if (c.resetOnce)
          await page.unroute(`**/${c.word}()`);
      }
    });
  }

  test('a late answer goes to the list, not over the answer of a later command', async () => {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/readallinputs()', async (route) => { await held; await route.continue(); });
    try {
      await box.send('readallinputs', '');
      await box.send('readbackanalogout', '');
      await eventually(async () => assert.match(await box.answer.textContent(), /^\d+\|\d+$/));
      release();
      await eventually(async () => assert.match((await logLines(page))[0], /readallinputs\(\) → \d+\|\d+\|\d+\|\d+\|\d+/));
      assert.match(await box.answer.textContent(), /^\d+\|\d+$/, 'the answer line still shows the latest command');
    } finally {
      release();
      await page.unroute('**/readallinputs()');
    }
  });

  test('a command the server will not answer says why at once', async () => {
    // Too few arguments: the server keeps the connection and says nothing.
    await box.send('outputanalogchannel', '1');
    assert.equal(await box.answer.textContent(), '…', 'still waiting');
    assert.match(await box.problem.textContent(), /^outputanalogchannel\(1\): value missing/);
    assert.deepEqual(await box.outlined(), { word: false, args: true });
    await eventually(async () => assert.equal(await box.answer.textContent(), '(no answer)'), { timeout: 30_000 });
    assert.match(await box.problem.textContent(), /value missing/);
    assert.match((await logLines(page))[0], /outputanalogchannel\(1\) → nothing in time \(.*value missing/);
  });

  test('the red outline follows what is wrong now', async () => {
    await box.send('readcounter', '1;2');
    assert.deepEqual(await box.outlined(), { word: false, args: true }, 'arguments that cannot be sent');
    await box.send('read counter', '1');
    assert.deepEqual(await box.outlined(), { word: true, args: false }, 'a word that cannot be sent');
    await box.send('outputanalogchannel', '1,300');
    await eventually(async () => assert.equal(await box.answer.textContent(), 'Error'));
    assert.deepEqual(await box.outlined(), { word: false, args: true }, 'a value out of range');
    await box.send('ReadCounter', '1');
    await eventually(async () => assert.equal(await box.answer.textContent(), '403 Forbidden'));
    assert.deepEqual(await box.outlined(), { word: true, args: false }, 'an unknown word');
    await box.send('readcounter', '1');
    await eventually(async () => assert.match(await box.answer.textContent(), /^\d+$/));
    assert.deepEqual(await box.outlined(), { word: false, args: false }, 'an answered command');
    assert.equal(await box.problem.isVisible(), false);
  });

  test('one slider drag is one line in the answers', async () => {
    const before = (await logLines(page)).length;
    const slider = analogOutput(page, 2);
    await slider.scrollIntoViewIfNeeded();
    const area = await slider.boundingBox();
    const y = area.y + area.height / 2;
    await page.mouse.move(area.x + 2, y);
    await page.mouse.down();
    await page.mouse.move(area.x + area.width * 0.8, y, { steps: 25 });
    await page.mouse.up();
    const last = Number(await slider.inputValue());
    assert.ok(last > 100, `the slider was dragged (to ${last})`);
    await eventually(async () => assert.equal(await analogInput(page, 2), last));
    await eventually(async () => assert.match((await logLines(page))[0], new RegExp(`outputanalogchannel\\(2,${last}\\) → OK`)));
    const lines = await logLines(page);
    const writes = lines.filter((line) => /outputanalogchannel\(2,\d+\) → OK/.test(line));
    assert.equal(writes.length, 1, `one line for the drag:\n${writes.join('\n')}`);
    assert.equal(lines.length, before + 1);
    const sent = Number(writes[0].match(/×(\d+)/)?.[1]);
    assert.ok(sent >= 2, `the line counts the writes of the drag (${writes[0]})`);
  });

  test('a read failure of the status feed is no unknown word either', async () => {
    // The page polls when the server has no stream; one poll's connection is reset.
    await page.route('**/DORIX-EVENTS/**', (route) => route.abort('connectionclosed'));
    await page.getByLabel('Card', { exact: true }).selectOption('1');
    await page.getByLabel('Card', { exact: true }).selectOption('0');
    await waitForState(page, 'ok');
    await page.waitForFunction(() => document.querySelector('#feed-mode').dataset.mode === 'polling');
    const badge = await recordBadge(page);
    let resets = 0;
    await page.route('**/jsonstatus()', (route) => (resets++ === 0 ? route.abort('connectionreset') : route.continue()));
    try {
      await eventually(async () => assert.match((await logLines(page))[0], /fresh values again/));
      const lines = await logLines(page);
      assert.match(lines[1], /jsonstatus\(\) → nothing came back: .*cannot tell these apart/);
      const states = await badge();
      assert.ok(states.some((s) => s.startsWith('no-answer: No answer')), states.join(', '));
      assert.equal(states.filter((s) => s.startsWith('forbidden')).length, 0, states.join(', '));
    } finally {
      await page.unroute('**/jsonstatus()');
      await page.unroute('**/DORIX-EVENTS/**');
    }
  });
});

describe('outages and cards that are not open', { timeout: 120_000 }, () => {
  let program;
  let page;

  // A new session on the page, whatever the test before left.
  async function connectAfresh(serverUrl) {
    if (await page.locator('#connect').textContent() === 'Disconnect')
      await page.locator('#connect').click();
    await connect(page, serverUrl, { card: '0', rate: '100' });
  }

  before(async () => {
    program = await startProgram({ origin: shared.web.origin });
    ({ page } = await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`));
  });

  after(async () => {
    await page?.close();
    await program?.stop();
  });

  test('a server that never answers: the header says what the page does, and that nothing came yet', async () => {
    const recorder = await recordRequests(page);
    const ofPage = () => recorder.requests.filter((r) => r.url.includes('/DORIX-'));
    const statusReads = () => ofPage().filter((r) => r.url.includes('/jsonstatus()'));
    await connectAfresh(`http://127.0.0.1:${await freePort()}`);
    await waitForState(page, 'no-answer');
    await page.waitForFunction(() => document.querySelector('#feed-mode').dataset.mode === 'retrying');
    const said = await page.locator('#feed-mode').textContent();
    const period = said.match(/every (\d+(?:\.\d+)?) s/);
    assert.ok(period, `the header gives the period: "${said}"`);
    const claimedMs = Number(period[1]) * 1000;
    const from = statusReads().length;
    await eventually(() => assert.ok(statusReads().length - from >= 3), { timeout: 30_000 });
    await recorder.stop();
    const reads = statusReads().slice(from);
    const gaps = gapsBetween(reads).map(Math.round);
    // Never faster than said; slower only by what a busy machine adds.
    assert.ok(Math.min(...gaps) >= claimedMs * 0.9, `gaps ${gaps} ms for "${said}"`);
    assert.ok(Math.max(...gaps) <= claimedMs * 3 + 500, `gaps ${gaps} ms for "${said}"`);
    assert.deepEqual(ofPage().filter((r) => r.at >= reads[0].at && !r.url.includes('/jsonstatus()')).map((r) => r.url), [],
                     'one request per attempt, nothing besides the status read');

    const banner = await page.locator('#stale-banner').textContent();
    assert.match(banner, /^No values have come from card 0 yet/);
    assert.doesNotMatch(banner, /from then/);
  });

  test('another card that is not open shows no values of the card before', async () => {
    await connectAfresh(program.url);
    await waitForState(page, 'ok');
    await request(program.port, '/DORIX-COMMAND/CARD0/outputanalogchannel(1,200)', shared.web.origin);
    await request(program.port, '/DORIX-COMMAND/CARD0/setdigitalchannel(2)', shared.web.origin);
    await eventually(async () => assert.equal(await analogInput(page, 1), 200));
    await eventually(async () => assert.equal(await page.locator('#counter-2-value').textContent(), '1'));

    await page.getByLabel('Card', { exact: true }).selectOption('1');
    await waitForState(page, 'refused');
    const shown = await page.evaluate(() => ({
      analogIn: document.querySelector('#analog-in-1-value').textContent,
      bar: document.querySelector('#analog-in-1 .bar-fill').getBoundingClientRect().width,
      lamp: document.querySelector('#digital-in-2 .lamp-state').textContent,
      counter: document.querySelector('#counter-2-value').textContent,
      analogOut: document.querySelector('#analog-out-1-value').textContent,
      digitalOut: document.querySelector('#digital-out-2').checked,
      known: document.querySelector('#outputs').dataset.known,
    }));
    assert.deepEqual(shown, { analogIn: '–', bar: 0, lamp: '–', counter: '–', analogOut: '–', digitalOut: false, known: 'false' });
    assert.match(await page.locator('#stale-banner').textContent(), /^No values have come from card 1 yet/);

    await page.getByLabel('Card', { exact: true }).selectOption('0');
    await eventually(async () => assert.equal(await analogInput(page, 1), 200));
    await request(program.port, '/DORIX-COMMAND/CARD0/clearalldigital()', shared.web.origin);
  });

  test('after a server restart: no generator claimed running, and one line says the answers are back', async () => {
    await connectAfresh(program.url);
    await waitForState(page, 'ok');
    await page.locator('#generator-1-type').selectOption({ label: 'Sine' });
    await page.locator('#generator-1-frequency').fill('1');
    await page.locator('#generator-1-time').fill('120');
    await page.locator('#generator-1-start').click();
    const status = page.locator('#generator-1-status');
    await eventually(async () => assert.match(await status.textContent(), /^running \(started here/));

    // Every text the status shows from here on, with the badge's state then.
    await page.evaluate(() => {
      const output = document.querySelector('#generator-1-status');
      const badge = document.querySelector('#connection-state');
      window.generatorTexts = [];
      new MutationObserver(() => window.generatorTexts.push({ state: badge.dataset.state, text: output.textContent }))
        .observe(output, { childList: true, characterData: true, subtree: true });
    });
    let failedReads = 0;
    page.on('requestfailed', (req) => { if (req.url().includes('/jsonstatus()')) failedReads += 1; });
    const port = program.port;
    await program.stop();
    await waitForState(page, 'no-answer');
    // Two more reads fail: a state the page got before the outage has had
    // its frame long before, and whatever it did shows in the texts.
    const failedBefore = failedReads;
    await eventually(() => assert.ok(failedReads >= failedBefore + 2), { timeout: 30_000 });
    program = await startProgram({ origin: shared.web.origin, port });
    await waitForState(page, 'ok', 30_000);
    await eventually(async () => assert.match(await status.textContent(), /^stopped/), { timeout: 30_000 });
    const recorded = await page.evaluate(() => window.generatorTexts);
    const outageFrom = recorded.findIndex((entry) => entry.state === 'no-answer');
    assert.ok(outageFrom >= 0, `the outage shows in the status: ${JSON.stringify(recorded)}`);
    const texts = recorded.slice(outageFrom).map((entry) => entry.text);
    const duringOutage = recorded.slice(outageFrom).filter((entry) => entry.state === 'no-answer').map((entry) => entry.text);
    assert.deepEqual([...new Set(duringOutage)], ['unknown: no fresh values'], `during the outage: ${texts.join(' / ')}`);
    assert.deepEqual(texts.filter((text) => text.startsWith('running')), [],
                     `the restarted server runs no generator: ${texts.join(' / ')}`);

    const lines = await logLines(page);
    const back = lines.filter((line) => /fresh values again, after \d+ s without/.test(line));
    assert.equal(back.length, 1, lines.slice(0, 5).join('\n'));
  });
});

// A board that stays plugged in but whose inputs stop coming: its reads
// answer 0, so the server's stream says "outage" instead of sending them.
describe('a card whose inputs stop coming', { timeout: 120_000 }, () => {
  const state = (a1, timeMs) =>
    `{"OUT":{"ANALOG":{"A":${a1},"B":0},"DIGITAL":0},"IN":{"ANALOG":{"A":${a1},"B":0},"DIGITAL":0},` +
    `"COUNTER":{"A":0,"B":0},"TIME":${timeMs}}`;
  let server;
  let page;

  before(async () => {
    server = await startScriptedServer(state(140, Date.now()));
    ({ page } = await openLabPage(shared.browser.context, `${shared.web.origin}/index.html`));
  });

  after(async () => {
    await page?.close();
    await server?.close();
  });

  test('the page says since when, keeps the last values greyed and locks the outputs until a state comes', async () => {
    await connect(page, server.url, { card: '0', rate: '100' });
    await waitForState(page, 'ok');
    await eventually(() => assert.equal(server.streamCount(), 1));
    await eventually(async () => assert.equal(await analogInput(page, 1), 140));

    const since = new Date(Date.now() - 2000);
    server.send('outage', `{"SINCE":${since.getTime()}}`);
    const banner = page.locator('#stale-banner');
    await eventually(async () => assert.equal(await banner.isVisible(), true));
    const text = await banner.textContent();
    assert.match(text, /^The server answers, but the inputs of card 0 have not come since /);
    const sinceShown = await page.evaluate((ms) => new Date(ms).toLocaleTimeString(), since.getTime());
    assert.ok(text.includes(sinceShown), `"${sinceShown}" in: ${text}`);
    assert.match(text, /what is shown is from before then/);
    assert.equal(await analogInput(page, 1), 140, 'the last measured value stays, not a zero');
    assert.equal(await analogOutput(page, 1).isDisabled(), true);
    // The stream works: the page does not fall back to reading the zeros.
    assert.equal(await page.locator('#feed-mode').getAttribute('data-mode'), 'stream');

    server.send('state', state(150, Date.now()));
    await eventually(async () => assert.equal(await analogInput(page, 1), 150));
    await eventually(async () => assert.equal(await banner.isVisible(), false));
    assert.equal(await analogOutput(page, 1).isDisabled(), false);
    const lines = await logLines(page);
    assert.equal(lines.filter((line) => /fresh values again, after \d+ s without/.test(line)).length, 1,
                 lines.slice(0, 5).join('\n'));
  });
});
