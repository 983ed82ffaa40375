// Debian's nginx, unprivileged, in front of the program: the shipped recipe
// (packaging/examples/nginx-k8055-dorix.conf) with its site name, ports and
// paths replaced by a loopback port and files in a temporary folder, a
// certificate made for 127.0.0.1 and one user with a password.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from './free-port.mjs';
import { watchExit } from './child-exit.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const NGINX = '/usr/sbin/nginx';
export const RECIPE = path.resolve(here, '../../../packaging/examples/nginx-k8055-dorix.conf');

// Each replacement must find its text, so a changed recipe fails here
// instead of being tested half-replaced.
function replaceOnce(text, pattern, replacement) {
  const changed = text.replace(pattern, replacement);
  if (changed === text)
    throw new Error(`the recipe ${RECIPE} no longer has ${pattern}`);
  return changed;
}

export function siteFromRecipe(recipe, { port, upstreamPort, certificate, key, passwords, webDir }) {
  let site = recipe;
  site = replaceOnce(site, /https:\/\/lab\.example\.org/g, `https://127.0.0.1:${port}`);
  site = replaceOnce(site, /^(\s*)listen 443 ssl http2;$/m, `$1listen 127.0.0.1:${port} ssl http2;`);
  site = replaceOnce(site, /^\s*listen \[::\]:443 ssl http2;\n/m, '');
  // The directives' lines only: the comments name the same paths.
  site = replaceOnce(site, /^(\s*ssl_certificate\s+)\S+;$/m, `$1${certificate};`);
  site = replaceOnce(site, /^(\s*ssl_certificate_key\s+)\S+;$/m, `$1${key};`);
  site = replaceOnce(site, /^(\s*auth_basic_user_file\s+)\S+;$/m, `$1${passwords};`);
  site = replaceOnce(site, /^(\s*root\s+)\S+;$/m, `$1${webDir};`);
  site = replaceOnce(site, /http:\/\/127\.0\.0\.1:8080/g, `http://127.0.0.1:${upstreamPort}`);
  return site;
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

export async function startProxy({ upstreamPort, webDir }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'k8055-proxy-'));
  const port = await freePort();
  const file = (name) => path.join(dir, name);
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
                           '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                           '-keyout', file('key.pem'), '-out', file('cert.pem')], { stdio: 'ignore' });
  const user = 'lab';
  const password = 'k8055-proxy-test';
  const hash = execFileSync('openssl', ['passwd', '-apr1', password], { encoding: 'utf8' }).trim();
  fs.writeFileSync(file('htpasswd'), `${user}:${hash}\n`, { mode: 0o644 });
  fs.writeFileSync(file('site.conf'), siteFromRecipe(fs.readFileSync(RECIPE, 'utf8'), {
    port, upstreamPort, certificate: file('cert.pem'), key: file('key.pem'), passwords: file('htpasswd'), webDir,
  }));
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
    .map((kind) => `  ${kind}_temp_path ${file(kind)};`).join('\n');
  // Started by root, nginx would run its workers as nobody, who may not read
  // the checkout (a clone in a folder only its owner enters); they run as the
  // test's own user instead.
  const workers = process.getuid() === 0 ? 'user root root;\n' : '';
  fs.writeFileSync(file('nginx.conf'), `${workers}worker_processes 1;
pid ${file('nginx.pid')};
error_log ${file('error.log')};
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  access_log ${file('access.log')};
${temp}
  include ${file('site.conf')};
}
`);
  const child = spawn(NGINX, ['-p', dir, '-c', file('nginx.conf'), '-e', file('error.log'), '-g', 'daemon off;'],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const life = watchExit(child);
  const errorLog = () => (fs.existsSync(file('error.log')) ? fs.readFileSync(file('error.log'), 'utf8') : '');
  const deadline = Date.now() + 10_000;
  while (!(await accepts(port))) {
    if (life.exited() || Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`nginx did not start (${JSON.stringify(life.exited())}): ${errors}\n${errorLog()}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return {
    port,
    origin: `https://127.0.0.1:${port}`,
    user,
    password,
    errorLog,
    async stop() {
      await life.end();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
