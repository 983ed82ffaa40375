// A stand-in for the program on a loopback port, for what a simulated board
// cannot be made to do: the test says what the card's event stream sends,
// besides the sampling note that comes once a second as from the program.
// Status reads answer the newest state given; other commands answer "OK".
import http from 'node:http';

const HEAD = {
  'Access-Control-Allow-Origin': '*',
  'Cache-Control': 'no-cache',
};

export async function startScriptedServer(firstState) {
  let state = firstState;
  const streams = new Set();
  const server = http.createServer((request, response) => {
    if (request.url.startsWith('/DORIX-EVENTS/')) {
      response.writeHead(200, { ...HEAD, 'Content-Type': 'text/event-stream' });
      response.write(`event: state\ndata: ${state}\n\n`);
      streams.add(response);
      request.on('close', () => streams.delete(response));
      return;
    }
    const body = request.url.includes('/jsonstatus(') ? state : 'OK';
    response.writeHead(200, { ...HEAD, 'Content-Type': 'text/plain' });
    response.end(body);
  });
  const note = setInterval(() => {
    for (const stream of streams)
      stream.write(`event: sampling\ndata: {"TIME":${Date.now()},"PERIOD":50}\n\n`);
  }, 1000);
  await new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    streamCount: () => streams.size,
    // Sends an event to every open stream; a state also becomes what
    // status reads answer.
    send(event, data) {
      if (event === 'state')
        state = data;
      for (const stream of streams)
        stream.write(`event: ${event}\ndata: ${data}\n\n`);
    },
    close() {
      clearInterval(note);
      for (const stream of streams)
        stream.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
