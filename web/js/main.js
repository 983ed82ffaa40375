'use strict';
// Wires the parts together: the connection form starts a session (one server,
// one card), which polls the status and carries every command of the panels.
(function (lab) {
  const form = document.getElementById('connection-form');
  const address = document.getElementById('server-address');
  const cardSelect = document.getElementById('card');
  const rateSelect = document.getElementById('refresh-rate');
  const connectButton = document.getElementById('connect');
  const addressError = document.getElementById('address-error');
  const labControls = document.getElementById('lab');

  const stateView = lab.createConnectionState(document.getElementById('connection-state'));
  const activity = lab.createActivityLog(document.getElementById('activity'));
  let session = null;

  // Every command of the panels goes through here, so the badge and the list
  // of answers always show what the server said last.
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
      result = { kind: 'invalid', text: error.message, command };
      activity.add(result);
      return result;
    }
    if (current === session) {
      stateView.report(result, current);
      activity.add(result);
    }
    return result;
  }

  const inputs = lab.createInputsPanel(document.getElementById('inputs'), send);
  const outputs = lab.createOutputsPanel(document.getElementById('outputs'), send);
  lab.createGeneratorsPanel(document.getElementById('generators'), send);
  lab.createCommandPanel(document.getElementById('command-form'), send);

  // One status read; resolves to the delay before the next one. Polls are
  // not listed among the answers unless their outcome changes.
  async function poll() {
    const current = session;
    const startedAt = performance.now();
    const result = await current.client.send('jsonstatus', []);
    if (current !== session)
      return 0;
    const status = result.kind === 'answer' ? lab.parseJsonStatus(result.text) : null;
    if (status) {
      inputs.update(status);
      outputs.update(status, startedAt);
      stateView.report(result, current, true);
    } else if (result.kind === 'answer') {
      stateView.unexpected(result.text);
    } else {
      stateView.report(result, current, true);
    }
    inputs.setStale(!status);
    outputs.setStale(!status);
    const outcome = status ? 'status' : result.kind + ':' + (result.text || result.reason);
    if (!status && outcome !== current.lastOutcome)
      activity.add(result);
    current.lastOutcome = outcome;
    // A server that does not answer is asked less often.
    return result.kind === 'no-answer' ? Math.max(current.rateMs, 2000) : current.rateMs;
  }

  function disconnect() {
    if (session)
      session.poller.stop();
    session = null;
    outputs.clearPending();
    inputs.setStale(true);
    outputs.setStale(true);
    labControls.disabled = true;
    connectButton.textContent = 'Connect';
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
    if (session)
      session.poller.stop();
    const card = Number(cardSelect.value);
    session = {
      client: lab.createApiClient({ baseUrl, card }),
      baseUrl,
      card,
      rateMs: Number(rateSelect.value),
      lastOutcome: undefined,
    };
    session.poller = lab.createPoller(poll);
    outputs.clearPending();
    labControls.disabled = false;
    connectButton.textContent = 'Disconnect';
    stateView.connecting(session);
    lab.saveSettings({ server: address.value.trim(), card: cardSelect.value, rate: rateSelect.value });
    session.poller.start();
  }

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
    if (session)
      session.rateMs = Number(rateSelect.value);
    lab.saveSettings({ server: address.value.trim(), card: cardSelect.value, rate: rateSelect.value });
  });

  const saved = lab.loadSettings();
  if (saved.server)
    address.value = saved.server;
  if (saved.card && [...cardSelect.options].some((o) => o.value === saved.card))
    cardSelect.value = saved.card;
  if (saved.rate && [...rateSelect.options].some((o) => o.value === saved.rate))
    rateSelect.value = saved.rate;
  inputs.setStale(true);
  outputs.setStale(true);
})(window.DorixLab = window.DorixLab || {});
