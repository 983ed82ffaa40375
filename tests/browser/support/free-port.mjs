// A port that was free a moment ago, from below the range the system takes
// ports for outgoing connections from: a port from that range could be taken
// by another test's client before the program listens on it.
import fs from 'node:fs';
import net from 'node:net';

function ephemeralPortsStart() {
  try {
    const start = Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
    return start > 0 ? start : 32768;
  } catch {
    return 32768;
  }
}

function bindsOnAnyAddress(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.unref();
    server.once('error', () => resolve(false));
    server.listen(port, '0.0.0.0', () => server.close(() => resolve(true)));
  });
}

function systemPort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function freePort() {
  const start = 15000;
  const end = Math.min(ephemeralPortsStart(), 32768);
  if (end - start > 1000) {
    for (let attempt = 0; attempt < 200; ++attempt) {
      const port = start + Math.floor(Math.random() * (end - start));
      if (await bindsOnAnyAddress(port)) return port;
    }
  }
  return systemPort();
}
