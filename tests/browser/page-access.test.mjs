// The lab page for everyone: readable colours in both schemes, controls
// that say which one they are, targets a finger can hit, and the connection
// state in view on a phone however far the page is scrolled.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { useBrowserAndWebServer } from './support/test-setup.mjs';
import { useConnectedLabPage } from './support/connected-page.mjs';
import { eventually } from './support/eventually.mjs';
import { waitForState } from './support/lab-page.mjs';
import { colourCount } from './support/pixels.mjs';
import { ambiguousControls, contrastProblems, smallTouchTargets } from './support/page-audit.mjs';

const shared = useBrowserAndWebServer();
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 1000 };

describe('the page on a working card', { timeout: 90_000 }, () => {
  const session = useConnectedLabPage(shared);
  let page;
  before(() => { page = session.page; });

  for (const colorScheme of ['light', 'dark']) {
    test(`text and controls meet WCAG AA contrast in the ${colorScheme} scheme`, async () => {
      await page.emulateMedia({ colorScheme });
      // One output on, so the lit look of a lamp is on the page too.
      await page.getByRole('switch', { name: 'D1', exact: true }).check();
      for (const viewport of [DESKTOP, PHONE]) {
        await page.setViewportSize(viewport);
        assert.deepEqual(await contrastProblems(page), [], `at ${viewport.width} px`);
      }
      await page.getByRole('switch', { name: 'D1', exact: true }).uncheck();
      await page.setViewportSize(DESKTOP);
      await page.emulateMedia({ colorScheme: 'light' });
    });
  }

  // The chart is drawn on canvases in the scheme's colours: its axis text
  // (the muted colour) must follow a switch while the page is open. Text is
  // smoothed into the background, so pixels between the two colours abound;
  // but none is darker than light-scheme text drawn on white, nor brighter
  // than dark-scheme text drawn on black: text in a scheme's own colour has
  // pixels of that colour, text of the other scheme has none.
  test('the chart takes the colours of a scheme switched while the page is open', async () => {
    const MUTED = { light: [91, 101, 117], dark: [154, 164, 178] };
    const textPixels = (scheme) => colourCount(page, page.locator('#analog-chart'), MUTED[scheme]);
    // A scheme switched back by the test before may still be redrawing.
    await eventually(async () => assert.ok((await textPixels('light')) > 50, 'light-scheme axis text'));
    await page.emulateMedia({ colorScheme: 'dark' });
    try {
      await eventually(async () => {
        const dark = await textPixels('dark');
        assert.ok(dark > 50, `${dark} pixels of dark-scheme axis text`);
      });
    } finally {
      await page.emulateMedia({ colorScheme: 'light' });
    }
    await eventually(async () => assert.ok((await textPixels('light')) > 50, 'light-scheme axis text again'));
  });

  test('every control has a name of its own', async () => {
    const { problems: ambiguous, controls } = await ambiguousControls(page);
    assert.ok(controls > 30, `the tree lists the page's controls (${controls})`);
    assert.deepEqual(ambiguous, []);
    // The names still contain the words on the screen.
    assert.equal(await page.getByRole('spinbutton', { name: 'Counter 2 debounce (ms)' }).count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Set counter 2 debounce' }).count(), 1);
    assert.equal(await page.getByLabel('Generator 2 frequency (Hz)').count(), 1);
    // An output is named apart from the input it drives, and so are the fields that show their values.
    for (const [role, name] of [['slider', 'Analog output A1'], ['meter', 'Analog input A1'],
                                ['status', 'Analog output A2 value'], ['status', 'Analog input A2 value']])
      assert.equal(await page.getByRole(role, { name, exact: true }).count(), 1, `${role} "${name}"`);
  });

  test('on a phone every control is at least 44 px each way', async () => {
    await page.setViewportSize(PHONE);
    try {
      assert.deepEqual(await smallTouchTargets(page), []);
      // A switch grows for the finger, but is drawn as before.
      const track = await page.getByRole('switch', { name: 'D1', exact: true }).evaluate((e) => {
        const style = getComputedStyle(e);
        return { width: parseFloat(style.width), height: parseFloat(style.height) };
      });
      assert.ok(track.height < 30, `the switch's track is ${track.height} px high`);
    } finally {
      await page.setViewportSize(DESKTOP);
    }
    assert.deepEqual(session.problems, []);
  });
});

describe('the connection state on a phone', { timeout: 60_000 }, () => {
  const session = useConnectedLabPage(shared, { viewport: PHONE });
  let page;
  before(() => { page = session.page; });

  // The status line as seen: where it is drawn and what it says.
  async function statusLine() {
    return page.locator('#status-line').evaluate((line) => {
      const box = line.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom, visible: line.checkVisibility(), text: line.textContent.trim() };
    });
  }

  test('stays in view while scrolled, and says when the values went stale', async () => {
    const scrollToEnd = () => page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await scrollToEnd();
    assert.ok(await page.evaluate(() => window.scrollY) > 1000, 'the page is long on a phone');
    await eventually(async () => assert.match((await statusLine()).text, /^Connected · live$/));

    await session.program.stop();
    await waitForState(page, 'no-answer');
    await scrollToEnd();
    await eventually(async () => {
      const line = await statusLine();
      assert.equal(line.visible, true);
      assert.ok(line.top >= 0 && line.bottom <= PHONE.height, `drawn from ${line.top} to ${line.bottom} px`);
      assert.match(line.text, /^No answer · no fresh values since \d/);
    });
    assert.equal(await page.locator('#connection-state').isVisible(), true);
    const header = await page.locator('#connection-state').boundingBox();
    assert.ok(header.y + header.height < 0, 'the header itself has scrolled away');

    // Not on a wide screen, where the header is in view.
    await page.setViewportSize(DESKTOP);
    assert.equal((await statusLine()).visible, false);
  });
});
