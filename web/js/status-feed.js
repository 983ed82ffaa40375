'use strict';
// Keeps the card's state coming: from the server's event stream when it has
// one (a new state only when something changed), otherwise by reading
// jsonstatus at the chosen rate. A stream that fails to open is retried now
// and then while polling; a stream that ends (server stopped, card closed)
// hands over to polling at once, which says what is wrong, and comes back as
// soon as the server answers again. Nothing is read while the page is hidden.
(function (lab) {
  const STREAM_OPEN_TIMEOUT_MS = 5000;
  const STREAM_RETRY_MS = 30000; // a server without the stream is asked again this late
  const STREAM_AGAIN_MS = 1000;  // first retry of a stream that worked before; doubles up to the above
  const DOWN_POLL_MS = 1000;     // a server that does not answer is asked once a second

  // options: baseUrl, card, client (api client), rateMs() (poll period),
  // onState(text, via), onOutage(text), onSampling(text),
  // onPollResult(result, startedAt),
  // onStreamEnded(reason) (the server's own), onStreamLost(), onMode(mode)
  // where via is 'stream' or 'poll' and mode one of 'connecting', 'stream',
  // 'polling', 'retrying' (polls get no answer), 'paused', 'stopped'.
  function createStatusFeed(options) {
    const streamUrl = options.baseUrl + '/DORIX-EVENTS/CARD' + options.card;
    let source = null;
    let sourceLive = false;
    let openTimer = null;
    let streamSeen = false;  // this server has streamed to us before
    let nextStreamAt = 0;    // performance.now() after which a stream may be tried
    let retryMs = STREAM_AGAIN_MS;
    let running = false;
    let mode = 'stopped';
    const poller = lab.createPoller(poll);

    function setMode(next) {
      if (mode === next)
        return;
      mode = next;
      options.onMode(next);
    }

    function closeStream() {
      clearTimeout(openTimer);
      openTimer = null;
      if (source) {
        source.close();
        source = null;
      }
      sourceLive = false;
    }

    // wasLive: the stream delivered states before it failed.
    function streamFailed(wasLive) {
      closeStream();
      if (!running)
        return;
      if (wasLive) {
        options.onStreamLost();
        nextStreamAt = 0;
      } else {
        const delay = streamSeen ? retryMs : STREAM_RETRY_MS;
        retryMs = Math.min(retryMs * 2, STREAM_RETRY_MS);
        nextStreamAt = performance.now() + delay;
      }
      // While nothing answers the polls, that is what the page is doing.
      if (mode !== 'retrying')
        setMode('polling');
      if (!poller.running())
        poller.start();
    }

    function openStream() {
      closeStream();
      if (typeof EventSource === 'undefined') {
        nextStreamAt = Infinity; // a browser without it polls
        return;
      }
      const stream = new EventSource(streamUrl);
      source = stream;
      openTimer = setTimeout(() => { if (source === stream && !sourceLive) streamFailed(false); },
                             STREAM_OPEN_TIMEOUT_MS);
      // Each of these shows the stream works: from the first one on, it
      // takes over from polling.
      function delivered(name, handle) {
        stream.addEventListener(name, (event) => {
          if (source !== stream)
            return;
          if (!sourceLive) {
            sourceLive = true;
            streamSeen = true;
            retryMs = STREAM_AGAIN_MS;
            clearTimeout(openTimer);
            poller.stop();
            setMode('stream');
          }
          handle(event.data);
        });
      }
      delivered('state', (data) => options.onState(data, 'stream'));
      // The server's word that it still reads the card, once a second.
      delivered('sampling', options.onSampling);
      // The card's inputs stopped coming: the stream says so instead of
      // sending what the card reads meanwhile (zeros).
      delivered('outage', options.onOutage);
      // The server ends the stream: the card was closed or it is stopping.
      stream.addEventListener('closed', (event) => {
        if (source !== stream)
          return;
        options.onStreamEnded(event.data);
        streamFailed(true);
      });
      stream.addEventListener('error', () => { if (source === stream) streamFailed(sourceLive); });
    }

    async function poll() {
      const startedAt = performance.now();
      const result = await options.client.send('jsonstatus', []);
      if (!running || sourceLive)
        return 0;
      const answered = result.kind !== 'no-answer';
      if (!answered)
        setMode('retrying');
      else if (mode === 'retrying')
        setMode(source ? 'connecting' : 'polling');
      options.onPollResult(result, startedAt);
      if (answered && !source && performance.now() >= nextStreamAt)
        openStream();
      return pollPeriodMs();
    }

    // The time between status reads: the chosen rate, but no faster than once
    // a second while nothing answers.
    function pollPeriodMs() {
      return mode === 'retrying' ? Math.max(options.rateMs(), DOWN_POLL_MS) : options.rateMs();
    }

    function resume() {
      if (!running || document.hidden)
        return;
      setMode('connecting');
      nextStreamAt = 0;
      openStream();
      // Until the stream delivers, the state comes by polling as before.
      poller.start();
    }

    function pause() {
      closeStream();
      poller.stop();
      setMode('paused');
    }

    function onVisibility() {
      if (!running)
        return;
      if (document.hidden)
        pause();
      else
        resume();
    }

    return {
      start() {
        running = true;
        document.addEventListener('visibilitychange', onVisibility);
        if (document.hidden)
          pause();
        else
          resume();
      },
      stop() {
        running = false;
        document.removeEventListener('visibilitychange', onVisibility);
        closeStream();
        poller.stop();
        setMode('stopped');
      },
      mode: () => mode,
      pollPeriodMs,
    };
  }

  lab.createStatusFeed = createStatusFeed;
})(window.DorixLab = window.DorixLab || {});
