// The page's requests with the times the browser gave them: times taken
// here would add however late a busy machine hands the events to this
// process, and two requests a second apart could arrive together.
export async function recordRequests(page) {
  const cdp = await page.context().newCDPSession(page);
  const requests = [];
  cdp.on('Network.requestWillBeSent', ({ request, timestamp }) => {
    requests.push({ url: request.url, at: timestamp * 1000 });
  });
  await cdp.send('Network.enable');
  return {
    // [{ url, at }] in the order sent; at: ms on the browser's own clock.
    requests,
    stop: () => cdp.detach().catch(() => {}),
  };
}

// Milliseconds between each request and the one before.
export function gapsBetween(requests) {
  return requests.slice(1).map((request, i) => request.at - requests[i].at);
}
