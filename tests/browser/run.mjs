// CTest entry: runs the browser tests with node's test runner, or skips them
// (exit code 77) when Debian's Chromium is not installed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const CHROMIUM = '/usr/bin/chromium';

if (!fs.existsSync(CHROMIUM)) {
  console.log(`SKIP: ${CHROMIUM} is not installed (apt-get install chromium, or tools/install-deps.sh test); browser tests not run.`);
  process.exit(77);
}
if (!fs.existsSync(path.join(here, 'node_modules', 'playwright-core'))) {
  console.error(`playwright-core is not installed: run "npm ci" in ${here} (tools/test.sh does).`);
  process.exit(1);
}

// The files to run may be named on the command line (each CTest entry runs its share).
const FILES = process.argv.length > 2
  ? process.argv.slice(2)
  : ['sample-record.test.mjs', 'lab-page.test.mjs', 'live-page.test.mjs', 'chart-data.test.mjs', 'proxy.test.mjs'];
// One file at a time: each drives its own Chromium and program, and the
// tests count requests, which a second browser beside them would slow.
const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', '--test-reporter=spec', ...FILES], {
  cwd: here,
  stdio: 'inherit',
  timeout: 560_000,
  killSignal: 'SIGTERM',
});
if (result.error) {
  console.error(`browser tests did not finish: ${result.error.message}`);
  process.exit(1);
}
process.exit(result.status ?? 1);
