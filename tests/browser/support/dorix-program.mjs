// Starts the real program headless on a simulated board (the loopback rig)
// and talks to it the way a browser does, over raw loopback TCP.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from './free-port.mjs';
import { watchExit } from './child-exit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const PROGRAM = process.env.DORIX_BINARY ||
    path.resolve(here, '../../../build/src/app/k8055-dorix');

// The program is wrapped in timeout(1): it ends by itself even when this
// test process is killed before it could stop it.
const LIFETIME_SECONDS = 240;

function tryConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// port: a port to use again (a restart), else a free one; args: more options.
export async function startProgram({ origin, port: wantedPort, args: more = [] }) {
  const port = wantedPort ?? await freePort();
  // Its settings go to a folder of its own, not beside the program.
  const settingsDir = fs.mkdtempSync(path.join(os.tmpdir(), 'dorix-browser-test-'));
  const args = ['--headless', '--simulate=0', '--open=0', '--start', `--port=${port}`, `--origin=${origin}`,
                `--settings=${path.join(settingsDir, 'settings.ini')}`, ...more];
  const child = spawn('timeout', ['--kill-after=5', String(LIFETIME_SECONDS), PROGRAM, ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let errors = '';
  let partial = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    partial += chunk;
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
  });
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const life = watchExit(child);

  const deadline = Date.now() + 20_000;
  while (!(await tryConnect(port))) {
    if (life.exited())
      throw new Error(`k8055-dorix ended at start (${JSON.stringify(life.exited())}): ${errors}`);
    if (Date.now() > deadline) {
      child.kill('SIGTERM');
      throw new Error(`k8055-dorix is not listening on ${port} after 20 s: ${errors}\n${lines.join('\n')}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }

  return {
    port,
    url: `http://127.0.0.1:${port}`,
    // Sends a signal to the program itself (not to timeout(1) around it).
    signal(name) {
      const children = fs.readFileSync(`/proc/${child.pid}/task/${child.pid}/children`, 'utf8').trim().split(/\s+/);
      process.kill(Number(children[0]), name);
    },
    // Protocol log lines the program printed so far.
    logLines: () => lines.slice(),
    stderr: () => errors,
    async stop() {
      const exited = await life.end();
      fs.rmSync(settingsDir, { recursive: true, force: true });
      return exited;
    },
  };
}

// One request as a browser would send it. Resolves to { answered: false } when
// the connection closes without a byte, else to the status line and body.
export function request(port, pathText, origin, timeoutMs = 15_000) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    const chunks = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no end of answer to ${pathText} within ${timeoutMs} ms`));
    }, timeoutMs);
    socket.once('connect', () => {
      const originLine = origin === undefined ? '' : `Origin: ${origin}\r\n`;
      socket.write(`GET ${pathText} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${originLine}\r\n`);
    });
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.once('error', (error) => { clearTimeout(timer); reject(error); });
    socket.once('close', () => {
      clearTimeout(timer);
      const text = Buffer.concat(chunks).toString('latin1');
      if (!text) {
        resolve({ answered: false });
        return;
      }
      const split = text.indexOf('\r\n\r\n');
      resolve({
        answered: true,
        status: text.slice(0, text.indexOf('\r\n')),
        head: split < 0 ? text : text.slice(0, split),
        body: split < 0 ? '' : text.slice(split + 4),
      });
    });
  });
}
