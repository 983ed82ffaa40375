// What a user sees and does on the lab page, read through its visible
// controls and their accessible state.
import assert from 'node:assert/strict';

// reducedMotion: 'reduce' (the default) settles transitions at once, so
// what the test reads has settled; 'no-preference' shows them as a person
// without that setting sees them.
export async function openLabPage(context, url, { reducedMotion = 'reduce', beforeLoad } = {}) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    // A refused or closed request is logged by the browser as an error, and
    // so is a stream the server answers as a command ("Error" for a card
    // that is not open); that is expected here. Anything else from the
    // page's own code is not.
    const expected = /Failed to load resource|blocked by CORS policy|EventSource's response has a MIME type/;
    if (message.type() === 'error' && !expected.test(message.text()))
      problems.push(`console: ${message.text()}`);
  });
  await page.emulateMedia({ reducedMotion, colorScheme: 'light' });
  if (beforeLoad)
    await page.addInitScript(beforeLoad);
  await page.goto(url);
  return { page, problems };
}

export async function connect(page, serverUrl, { card = '0', rate = '100' } = {}) {
  await page.getByLabel('Server address').fill(serverUrl);
  await page.getByLabel('Card', { exact: true }).selectOption(card);
  await page.getByLabel('Refresh every').selectOption(rate);
  await page.getByRole('button', { name: 'Connect' }).click();
}

export async function connectionState(page) {
  return page.locator('#connection-state').evaluate((element) => ({
    state: element.dataset.state,
    title: element.querySelector('.state-title').textContent,
    detail: element.querySelector('.state-detail').textContent,
  }));
}

export async function waitForState(page, state, timeout = 20_000) {
  await page.waitForFunction((expected) => document.querySelector('#connection-state').dataset.state === expected,
                             state, { timeout });
}

// The lamp colours of the light scheme, as computed styles give them.
export const LAMP_OFF = 'rgb(201, 207, 216)';
export const LAMP_ON = 'rgb(242, 183, 5)';

// The value of an analog input as shown: its text, and the drawn length of
// its bar, which must agree with each other and with the meter's value.
export async function analogInput(page, channel) {
  const meter = page.getByRole('meter', { name: `A${channel}` });
  const drawn = await meter.evaluate((bar) => ({
    value: Number(bar.getAttribute('aria-valuenow')),
    ratio: bar.firstElementChild.getBoundingClientRect().width / bar.getBoundingClientRect().width,
    barWidth: bar.getBoundingClientRect().width,
  }));
  const shown = await page.locator(`#analog-in-${channel}-value`).textContent();
  assert.equal(shown, String(drawn.value), `analog input ${channel}: bar and value text disagree`);
  assert.ok(drawn.barWidth > 100, `analog input ${channel}: the bar is ${drawn.barWidth} px wide`);
  assert.ok(Math.abs(drawn.ratio - drawn.value / 255) < 0.01,
            `analog input ${channel}: bar filled to ${(drawn.ratio * 100).toFixed(1)} % for ${drawn.value}`);
  return drawn.value;
}

// Whether a lamp is lit, as a person sees it: its colour and its text, which
// must agree with each other.
export async function lampIsOn(page, input) {
  const lamp = page.locator(`#digital-in-${input}`);
  const seen = await lamp.evaluate((item) => {
    const light = item.querySelector('.lamp-light');
    const box = light.getBoundingClientRect();
    return {
      colour: getComputedStyle(light).backgroundColor,
      text: item.querySelector('.lamp-state').textContent,
      width: box.width,
      height: box.height,
    };
  });
  assert.ok(seen.width >= 20 && seen.height >= 20, `lamp I${input} is drawn ${seen.width}x${seen.height} px`);
  assert.ok([LAMP_ON, LAMP_OFF].includes(seen.colour), `lamp I${input} has the colour ${seen.colour}`);
  const lit = seen.colour === LAMP_ON;
  assert.equal(seen.text, lit ? 'on' : 'off', `lamp I${input}: colour and text disagree`);
  return lit;
}

export async function counterValue(page, counter) {
  return page.locator(`#counter-${counter}-value`).textContent();
}

export function digitalOutput(page, output) {
  return page.getByRole('switch', { name: `D${output}`, exact: true });
}

export function analogOutput(page, channel) {
  return page.getByRole('slider', { name: `A${channel}` });
}
