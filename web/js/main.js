'use strict';
// Wires the parts together: the connection form starts a session (one server,
// one card) whose status feed keeps the inputs, outputs, generators and chart
// up to date, and which carries every command of the panels.
(function (lab) {
  const form = document.getElementById('connection-form');
  const address = document.getElementById('server-address');
  const cardSelect = document.getElementById('card');
  const rateSelect = document.getElementById('refresh-rate');
  const connectButton = document.getElementById('connect');
  const addressError = document.getElementById('address-error');
  const addressHint = document.getElementById('address-hint');
  const labControls = document.getElementById('lab');
  const staleBanner = document.getElementById('stale-banner');
  const feedMode = document.getElementById('feed-mode');
  const voltsBox = document.getElementById('show-volts');
  const fullScaleInput = document.getElementById('full-scale');

  const stateView = lab.createConnectionState(document.getElementById('connection-state'));
  const activity = lab.createActivityLog(document.getElementById('activity'));
  lab.createStatusLine(document.getElementById('status-line'),
                       { badge: document.getElementById('connection-state'), feedMode, staleBanner });
  let session = null;

  // Every command of the panels goes through here, so the list of answers
  // shows what the server said to each. The badge shows the status feed only:
  // a command that failed is reported where it was given.
  async function send(word, args) {
    const current = session;
    const command = word + '(' + args.join(',') + ')';
    if (!current)
      return { kind: 'no-answer', reason: 'unreachable', command };
    let result;
    try {
      result = await current.client.send(word, args);
    } catch (error) {
      // Rejected before sending (not a number, say): nothing reached the server.
      result = { kind: 'invalid', text: error.message, command, word, args };
    }
    result.explanation = lab.explainOutcome(result, current.card, current.client.timeoutMs);
    if (current === session)
      activity.add(result);
    return result;
  }

  const scale = {
    volts: () => voltsBox.checked,
    fullScale: () => {
      const value = Number(fullScaleInput.value);
      return Number.isFinite(value) && value > 0 ? value : 5;
    },
  };
  const inputs = lab.createInputsPanel(document.getElementById('inputs'), send, scale);
  const outputs = lab.createOutputsPanel(document.getElementById('outputs'), send, scale);
  const generators = lab.createGeneratorsPanel(document.getElementById('generators'), send, outputs.ownWriteRecent);
  lab.createCommandPanel(document.getElementById('command-form'), send);
  const chart = lab.createLiveChart(document.getElementById('chart-panel'), scale,
                                    () => (session ? session.card : Number(cardSelect.value)));

  function rateText(ms) {
    return ms < 1000 ? (ms / 1000).toFixed(1) + ' s' : ms / 1000 + ' s';
  }

  const MODE_TEXT = {
    connecting: () => 'Connecting…',
    stream: (current) => (current.silentSince
      ? 'Live stream silent since ' + current.silentSince.toLocaleTimeString() + ': nothing new is shown'
      : 'Live: changes arrive as they happen'),
    polling: (current) => 'Polling every ' + rateText(current.rateMs) +
        (current.streamEnd ? ' (no live stream: ' + current.streamEnd + ')' : ' (no live stream at the moment)'),
    retrying: (current) => 'No answer: asking again every ' + rateText(current.feed.pollPeriodMs()) +
        ', one request at a time',
    paused: () => 'Paused while the page is hidden',
    stopped: () => '',
  };

  // Why the server ended the live stream, in its own words where they are plain.
  function streamEndText(reason, card) {
    switch (reason) {
    case 'server stopped': return 'the server was stopped';
    case 'card closed': return 'card ' + card + ' was closed on the server';
    case 'not read': return 'the server ended it: this page took nothing from it for a minute';
    default: return 'the server ended it (' + reason + ')';
    }
  }

  // The server's sampling period while streaming, else the poll rate.
  function showReadPeriod(current) {
    generators.setReadPeriod(current.feed?.mode() === 'stream' ? current.periodMs || null : current.rateMs);
  }

  function showMode(current, mode) {
    if (mode === 'stream')
      current.streamEnd = null;
    feedMode.dataset.mode = mode;
    feedMode.textContent = MODE_TEXT[mode](current);
    chart.setSource(mode, mode === 'stream' ? 'streamed states' : mode === 'polling' ? 'polled states' : '');
    showReadPeriod(current);
  }

  function secondsSince(date) {
    return Math.max(0, Math.round((Date.now() - date.getTime()) / 1000));
  }

  // Fresh values: the controls work. Stale: greyed, labelled since when, and
  // outputs locked, so clicks are not sent into a server that does not answer.
  // why: { inputsOutSince } stale because the card's inputs have not come
  // since then (a Date), though the server answers; { silentSince }: the
  // live stream has brought nothing since then.
  function setFresh(current, fresh, why = {}) {
    const inputsOutSince = why.inputsOutSince || null;
    if (fresh) {
      if (current.staleSince !== null)
        activity.add({ kind: 'recovered', command: 'jsonstatus()',
                       text: 'fresh values again, after ' + secondsSince(current.staleSince) + ' s without' });
      if (current.shownSince === null)
        current.shownSince = new Date();
      current.staleSince = null;
      if (!staleBanner.hidden)
        staleBanner.hidden = true;
    } else {
      // A reason given (an outage, a silent stream) is told even when the
      // values were stale already; otherwise the first staleness is kept.
      const reasonSince = inputsOutSince || why.silentSince || null;
      if (current.staleSince === null) {
        chart.gap();
        current.staleSince = reasonSince || new Date();
      } else if (!reasonSince) {
        return markPanelsFresh(current, fresh);
      } else {
        current.staleSince = reasonSince;
      }
      staleBanner.dataset.short = inputsOutSince ? 'inputs not coming since ' + inputsOutSince.toLocaleTimeString()
        : why.silentSince ? 'nothing new since ' + why.silentSince.toLocaleTimeString()
        : current.shownSince === null ? 'no values yet'
        : 'no fresh values since ' + current.staleSince.toLocaleTimeString();
      staleBanner.textContent = inputsOutSince
        ? 'The server answers, but the inputs of card ' + current.card + ' have not come since ' +
          inputsOutSince.toLocaleTimeString() + ' (the board is plugged in and does not report), ' +
          'so there are no values to show' +
          (current.shownSince === null ? '. ' : ': what is shown is from before then. ') +
          'Outputs are locked until the inputs come again.'
        : why.silentSince
        ? 'Nothing has come from the server since ' + why.silentSince.toLocaleTimeString() +
          ': the server may be frozen, or the network holds its messages, so what is shown may be old. ' +
          'Outputs are locked until it sends again.'
        : current.shownSince === null
        ? 'No values have come from card ' + current.card + ' yet, so none are shown. ' +
          'Outputs are locked until they come.'
        : 'No fresh values since ' + current.staleSince.toLocaleTimeString() +
          ': what is shown is from then. Outputs are locked until the server answers again.';
      staleBanner.hidden = false;
    }
    markPanelsFresh(current, fresh);
  }

  function markPanelsFresh(current, fresh) {
    // Every state says "fresh" again: the panels change only when that does.
    if (current.shownFresh === fresh)
      return;
    current.shownFresh = fresh;
    // A state still waiting for its frame came before the outage: shown
    // after this, it would count as an answer again, and the generators
    // would say the server answered while it does not.
    if (!fresh)
      showPaced.flush();
    inputs.setStale(!fresh);
    outputs.setStale(!fresh);
    generators.setStale(!fresh);
  }

  // The panels show the newest state at most ten times a second, in the
  // chart's frame: repainting the page for each of 20 states a second costs
  // the browser twice as much and shows nothing more.
  function showNow(current, status, startedAt) {
    if (current !== session)
      return;
    inputs.update(status);
    outputs.update(status, startedAt);
    generators.update(status);
  }
  const showPaced = lab.paced(showNow);

  // A state from the stream or a poll. receivedAt: performance.now() before
  // it could have been read (the poll's start), to tell it from writes.
  function applyState(current, text, via, startedAt) {
    const status = lab.parseJsonStatus(text);
    if (!status) {
      stateView.unexpected(text);
      setFresh(current, false);
      return;
    }
    chart.add(status, via);
    // The first values come with "Connected", never a frame after it: the
    // badge must not say connected over a page of dashes.
    if (current.shownSince === null)
      showNow(current, status, startedAt);
    else
      showPaced(current, status, startedAt);
    stateView.report({ kind: 'answer' }, current);
    setFresh(current, true);
  }

  // A stream brings something at least once a second (a state, an outage,
  // or the server's note that it still reads the card). Nothing for three
  // seconds, or three sampling periods if longer: the server is frozen or the
  // network holds its messages, and what is shown is old.
  const SILENT_MS = 3000;
  function heardFromStream(current) {
    current.heardAt = performance.now();
    if (current.silentSince) {
      current.silentSince = null;
      showMode(current, 'stream');
    }
  }
  const SILENCE_CHECK_MS = 500;
  let checkedAt = performance.now();
  setInterval(() => {
    // A check that comes late means this page was busy: what the stream sent
    // meanwhile may still wait to be handled, so it is not judged now.
    const late = performance.now() - checkedAt > 2 * SILENCE_CHECK_MS;
    checkedAt = performance.now();
    const current = session;
    if (late || !current || !current.heardAt || current.silentSince || current.feed.mode() !== 'stream')
      return;
    if (performance.now() - current.heardAt <= Math.max(SILENT_MS, 3 * (current.periodMs || 0)))
      return;
    current.silentSince = new Date(Date.now() - (performance.now() - current.heardAt));
    showMode(current, 'stream');
    stateView.report({ kind: 'silent', since: current.silentSince }, current);
    setFresh(current, false, { silentSince: current.silentSince });
  }, SILENCE_CHECK_MS);

  // A number of an event's JSON data; 0 when it has none.
  function numberField(text, name) {
    try {
      const value = JSON.parse(text)[name];
      return Number.isFinite(value) ? value : 0;
    } catch (_) {
      return 0;
    }
  }

  // The card is not open on the server: which cards are, asked once per
  // session, so the header can name them.
  async function findOpenCards(current) {
    if (current.openCardsAsked)
      return;
    current.openCardsAsked = true;
    const others = [0, 1, 2, 3].filter((card) => card !== current.card);
    const results = await Promise.all(others.map((card) =>
      lab.createApiClient({ baseUrl: current.baseUrl, card }).send('jsonstatus', [])));
    if (current !== session)
      return;
    current.openCards = others.filter((card, index) => results[index].kind === 'answer');
    if (stateView.state() === 'refused')
      stateView.report({ kind: 'refused', text: 'Error' }, current);
  }

  function startFeed(current) {
    current.feed = lab.createStatusFeed({
      baseUrl: current.baseUrl,
      card: current.card,
      client: current.client,
      rateMs: () => current.rateMs,
      onState(text, via) {
        if (current !== session)
          return;
        if (via === 'stream') {
          heardFromStream(current);
          current.inputsOut = false;
        }
        applyState(current, text, via, performance.now() - 100);
      },
      onSampling(text) {
        if (current !== session)
          return;
        const period = numberField(text, 'PERIOD');
        if (period > 0 && period !== current.periodMs) {
          current.periodMs = period;
          chart.setPeriod(period);
          showReadPeriod(current);
        }
        const wasSilent = Boolean(current.silentSince);
        heardFromStream(current);
        // What is shown is current again: the stream sends changes only. Not
        // during an outage, whose zeros the server does not send.
        if (wasSilent && !current.inputsOut && current.shownSince !== null) {
          stateView.report({ kind: 'answer' }, current);
          setFresh(current, true);
        }
      },
      onOutage(text) {
        if (current !== session)
          return;
        const since = numberField(text, 'SINCE');
        heardFromStream(current);
        current.inputsOut = true;
        setFresh(current, false, { inputsOutSince: new Date(since > 0 ? since : Date.now()) });
      },
      onPollResult(result, startedAt) {
        if (current !== session)
          return;
        if (result.kind === 'answer') {
          applyState(current, result.text, 'poll', startedAt);
        } else {
          if (result.kind === 'refused' && result.text === 'Error')
            findOpenCards(current);
          stateView.report(result, current);
          setFresh(current, false);
        }
        // Polls are not listed among the answers unless their outcome changes.
        const outcome = result.kind === 'answer' ? 'status' : result.kind + ':' + (result.text || result.reason);
        if (outcome !== 'status' && outcome !== current.lastOutcome) {
          result.explanation = lab.explainOutcome(result, current.card, current.client.timeoutMs);
          activity.add(result);
        }
        current.lastOutcome = outcome;
      },
      onStreamEnded(reason) {
        if (current !== session)
          return;
        current.streamEnd = streamEndText(reason, current.card);
        activity.add({ kind: 'ended', command: 'live stream', text: current.streamEnd });
      },
      onStreamLost() {
        if (current === session)
          chart.gap();
      },
      onMode(mode) {
        if (current !== session)
          return;
        showMode(current, mode);
        if (mode === 'paused')
          chart.gap();
      },
    });
    current.feed.start();
  }

  function stopSession() {
    if (session)
      session.feed.stop();
    session = null;
  }

  function disconnect() {
    stopSession();
    outputs.clearPending();
    inputs.setStale(true);
    outputs.setStale(true);
    generators.setStale(true);
    staleBanner.hidden = true;
    chart.gap();
    labControls.disabled = true;
    connectButton.textContent = 'Connect';
    feedMode.dataset.mode = 'stopped';
    feedMode.textContent = '';
    stateView.idle();
  }

  function connect() {
    let baseUrl;
    try {
      baseUrl = lab.parseServerAddress(address.value);
    } catch (error) {
      addressError.textContent = error.message;
      addressError.hidden = false;
      address.setAttribute('aria-invalid', 'true');
      address.focus();
      return;
    }
    addressError.hidden = true;
    address.removeAttribute('aria-invalid');
    stopSession();
    const card = Number(cardSelect.value);
    session = {
      baseUrl,
      card,
      rateMs: Number(rateSelect.value),
      lastOutcome: undefined,
      staleSince: null,
      shownSince: null,
      shownFresh: null,
    };
    session.client = lab.createApiClient({ baseUrl, card, isKnownWord: (word) => lab.findCommandWord(word) !== null });
    outputs.clearPending();
    // Nothing of the card shown before may stay: this card has not said anything yet.
    inputs.clear();
    outputs.clear();
    generators.reset();
    chart.clear();
    labControls.disabled = false;
    connectButton.textContent = 'Disconnect';
    stateView.connecting(session);
    lab.saveSettings({ server: address.value.trim(), card: cardSelect.value, rate: rateSelect.value });
    startFeed(session);
  }

  // Which server the page will use, said before Connect: an empty field is
  // this page's own server, which is easy to miss.
  function showAddressHint() {
    let text = '';
    if (!address.value.trim()) {
      try {
        text = 'Left empty, the page uses the server it came from: ' + lab.parseServerAddress('') + '.';
      } catch (_) {
        text = 'Enter the address of the computer that runs the server, and its port.';
      }
    }
    if (addressHint.textContent !== text)
      addressHint.textContent = text;
    addressHint.hidden = !text;
  }
  address.addEventListener('input', showAddressHint);

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (session)
      disconnect();
    else
      connect();
  });
  // Another card or rate applies at once while connected.
  cardSelect.addEventListener('change', () => { if (session) connect(); });
  rateSelect.addEventListener('change', () => {
    if (session) {
      session.rateMs = Number(rateSelect.value);
      showMode(session, session.feed.mode());
    }
    lab.saveSettings({ server: address.value.trim(), card: cardSelect.value, rate: rateSelect.value });
  });
  function scaleChanged() {
    fullScaleInput.disabled = !voltsBox.checked;
    inputs.rescale();
    outputs.rescale();
    chart.rebuild();
  }
  voltsBox.addEventListener('change', scaleChanged);
  fullScaleInput.addEventListener('change', scaleChanged);

  const saved = lab.loadSettings();
  if (saved.server)
    address.value = saved.server;
  if (saved.card && [...cardSelect.options].some((o) => o.value === saved.card))
    cardSelect.value = saved.card;
  if (saved.rate && [...rateSelect.options].some((o) => o.value === saved.rate))
    rateSelect.value = saved.rate;
  showAddressHint();
  fullScaleInput.disabled = !voltsBox.checked;
  inputs.clear();
  outputs.clear();
  inputs.setStale(true);
  outputs.setStale(true);
  generators.setStale(true);
})(window.DorixLab = window.DorixLab || {});
