// The lab page behind the shipped nginx recipe: page, commands and event
// stream under one HTTPS origin with a password, the program on 127.0.0.1
// only, allowing that origin alone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import https from 'node:https';

import { launchBrowser } from './support/browser.mjs';
import { request, startProgram } from './support/dorix-program.mjs';
import { eventually } from './support/eventually.mjs';
import { freePort } from './support/free-port.mjs';
import { connectionState, digitalOutput, lampIsOn, openLabPage, waitForState } from './support/lab-page.mjs';
import { NGINX, startProxy } from './support/nginx-proxy.mjs';
import { WEB_DIR } from './support/test-setup.mjs';

const missing = fs.existsSync(NGINX)
  ? false
  : `${NGINX} is not installed (apt-get install nginx, or tools/install-deps.sh test); proxy test not run`;

// One GET through the proxy, as a client without a browser sends it.
function proxyGet(proxy, pathText, { user, password } = {}) {
  return new Promise((resolve, reject) => {
    const headers = user ? { Authorization: `Basic ${Buffer.from(`${user}:${password}`).toString('base64')}` } : {};
    const req = https.get({ host: '127.0.0.1', port: proxy.port, path: pathText, headers, rejectUnauthorized: false },
                          (res) => {
                            let body = '';
                            res.setEncoding('utf8');
                            res.on('data', (chunk) => { body += chunk; });
                            res.on('end', () => resolve({ status: res.statusCode, body }));
                          });
    req.setTimeout(5000, () => req.destroy(new Error(`no answer to ${pathText}`)));
    req.once('error', reject);
  });
}

// Straight to the program, past the proxy, as from a page of the allowed origin.
function direct(program, proxy, command) {
  return request(program.port, `/DORIX-COMMAND/CARD0/${command}`, proxy.origin);
}

async function digitalOutputs(program, proxy) {
  const answer = await direct(program, proxy, 'readbackdigitalout()');
  return Number(answer.body);
}

describe('lab page behind the HTTPS reverse proxy', { skip: missing, timeout: 120_000 }, () => {
  let program;
  let proxy;
  let browser;

  before(async () => {
    const programPort = await freePort();
    proxy = await startProxy({ upstreamPort: programPort, webDir: WEB_DIR });
    program = await startProgram({ origin: proxy.origin, port: programPort, args: ['--listen=127.0.0.1'] });
    browser = await launchBrowser({
      ignoreHTTPSErrors: true,
      httpCredentials: { username: proxy.user, password: proxy.password },
    });
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
    await proxy?.stop();
  });

  test('without the password nginx refuses, and the program never sees the request', async () => {
    for (const pathText of ['/index.html', '/DORIX-COMMAND/CARD0/setdigitalchannel(5)', '/DORIX-EVENTS/CARD0']) {
      const answer = await proxyGet(proxy, pathText);
      assert.equal(answer.status, 401, pathText);
    }
    const wrong = await proxyGet(proxy, '/DORIX-COMMAND/CARD0/setdigitalchannel(5)', { user: proxy.user, password: 'guess' });
    assert.equal(wrong.status, 401);
    assert.deepEqual(program.logLines().filter((line) => /setdigitalchannel|EVENTS/.test(line)), []);
    assert.equal((await digitalOutputs(program, proxy)) & 16, 0, 'output 5 stays off');
  });

  test('with the password a command passes, as the allowed origin', async () => {
    const answer = await proxyGet(proxy, '/DORIX-COMMAND/CARD0/setdigitalchannel(6)', proxy);
    assert.deepEqual(answer, { status: 200, body: 'OK' });
    assert.equal((await digitalOutputs(program, proxy)) & 32, 32);
    await direct(program, proxy, 'cleardigitalchannel(6)');
  });

  test('the page served by the proxy drives the board and follows its stream', async () => {
    const { page, problems } = await openLabPage(browser.context, `${proxy.origin}/index.html`);
    // The address left empty: the page talks to the site it came from.
    await page.getByLabel('Server address').fill('');
    await page.getByLabel('Refresh every').selectOption('200');
    await page.getByRole('button', { name: 'Connect' }).click();
    await waitForState(page, 'ok');
    assert.equal((await connectionState(page)).state, 'ok');
    await page.waitForFunction(() => document.querySelector('#feed-mode').dataset.mode === 'stream', null,
                               { timeout: 30_000 });
    assert.match(await page.locator('#feed-mode').textContent(), /^Live/);

    // A command from the page, read back from the program itself.
    await digitalOutput(page, 2).click();
    await eventually(async () => assert.equal((await digitalOutputs(program, proxy)) & 2, 2));
    assert.ok(program.logLines().some((line) => line.includes('IP: 127.0.0.1') && line.includes('CARD: 0')),
              'the program logs the proxy as the peer');

    // Another user switches output 3 on: the stream through the proxy shows it.
    await direct(program, proxy, 'setdigitalchannel(3)');
    await eventually(async () => assert.equal(await lampIsOn(page, 3), true));
    await eventually(async () => assert.equal(await digitalOutput(page, 3).isChecked(), true));
    assert.equal(program.logLines().filter((line) => line.includes('EVENTS: stream opened')).length, 1);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
