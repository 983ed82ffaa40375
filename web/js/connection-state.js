'use strict';
// The connection badge: shows what the latest request came back with, so the
// user can tell a server that is away from one that refuses.
(function (lab) {
  function pageOriginText() {
    const origin = window.location.origin;
    if (!origin || origin === 'null')
      return 'this page was opened from a file, so it sends the origin "null", which only a server started with --origin=* accepts';
    return 'this page\'s origin is ' + origin;
  }

  function describe(result, session) {
    const where = session.baseUrl + ', card ' + session.card;
    switch (result.kind) {
    case 'answer':
      return { state: 'ok', title: 'Connected', detail: where + ' answers.' };
    case 'refused':
      return {
        state: 'refused',
        title: 'Server answered "' + result.text + '"',
        detail: 'Card ' + session.card + ' is not open on ' + session.baseUrl +
            ', or the server refused ' + result.command + '.',
      };
    case 'forbidden':
      return {
        state: 'forbidden',
        title: '403 Forbidden',
        detail: session.baseUrl + ' does not know the command ' + result.command + '.',
      };
    case 'no-answer':
      if (result.reason === 'timeout')
        return {
          state: 'no-answer',
          title: 'No answer',
          detail: session.baseUrl + ' did not answer ' + result.command + ' in time.',
        };
      return {
        state: 'no-answer',
        title: 'No answer',
        detail: 'Nothing came back from ' + session.baseUrl +
            ': the server is down or not listening there, or it refuses this page\'s origin (' +
            pageOriginText() + ').',
      };
    default:
      return { state: 'refused', title: 'Unexpected answer', detail: String(result.text) };
    }
  }

  // A command that failed stays on the badge this long even while the status
  // reads around it succeed, so that the user gets to see it.
  const COMMAND_FAILURE_SHOWN_MS = 5000;

  function createConnectionState(element) {
    const title = element.querySelector('.state-title');
    const detail = element.querySelector('.state-detail');
    let commandFailureUntil = 0;

    // Unchanged texts are left alone: the badge is a live region, and a
    // screen reader would repeat it after every status read.
    function show(state, titleText, detailText) {
      if (element.dataset.state !== state)
        element.dataset.state = state;
      if (title.textContent !== titleText)
        title.textContent = titleText;
      if (detail.textContent !== detailText)
        detail.textContent = detailText;
    }

    return {
      idle() {
        commandFailureUntil = 0;
        show('idle', 'Not connected', 'Enter the server address and press Connect.');
      },
      connecting(session) {
        commandFailureUntil = 0;
        show('connecting', 'Connecting…', 'Waiting for ' + session.baseUrl + ', card ' + session.card + '.');
      },
      // result: what the api client returned for the latest request;
      // fromPoll: it was a status read, not a command of the user.
      report(result, session, fromPoll) {
        const now = performance.now();
        if (fromPoll && result.kind === 'answer' && now < commandFailureUntil)
          return;
        commandFailureUntil = !fromPoll && result.kind !== 'answer' ? now + COMMAND_FAILURE_SHOWN_MS : 0;
        const text = describe(result, session);
        show(text.state, text.title, text.detail);
      },
      unexpected(text) {
        show('refused', 'Unexpected answer', 'The status answer was not understood: ' + text);
      },
      state: () => element.dataset.state,
    };
  }

  lab.createConnectionState = createConnectionState;
})(window.DorixLab = window.DorixLab || {});
