// What a user sees and does on the lab page, read through its visible
// controls and their accessible state.
import assert from 'node:assert/strict';

export async function openLabPage(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    // A refused or closed request is logged by the browser as an error; that
    // is expected here. Anything else from the page's own code is not.
    if (message.type() === 'error' && !/Failed to load resource|blocked by CORS policy/.test(message.text()))
      problems.push(`console: ${message.text()}`);
  });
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

export async function waitForState(page, state, timeout = 10_000) {
  await page.waitForFunction((expected) => document.querySelector('#connection-state').dataset.state === expected,
                             state, { timeout });
}

export async function analogInput(page, channel) {
  const meter = page.getByRole('meter', { name: `A${channel}` });
  const now = Number(await meter.getAttribute('aria-valuenow'));
  const shown = await page.locator(`#analog-in-${channel}-value`).textContent();
  assert.equal(shown, String(now), `analog input ${channel}: bar and value text disagree`);
  return now;
}

export async function lampIsOn(page, input) {
  const lamp = page.locator(`#digital-in-${input}`);
  const on = await lamp.getAttribute('data-on');
  const text = await lamp.locator('.lamp-state').textContent();
  assert.equal(text, on === 'true' ? 'on' : 'off', `lamp I${input}: colour and text disagree`);
  return on === 'true';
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
