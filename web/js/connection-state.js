'use strict';
// The connection badge: shows how the latest status read came back, so the
// user can tell a server that is away from one that refuses.
(function (lab) {
  function pageOriginText() {
    const origin = window.location.origin;
    if (!origin || origin === 'null')
      return 'this page was opened from a file, so it sends the origin "null", which only a server started with --origin=* accepts';
    return 'this page\'s origin is ' + origin + '; to allow it, start the server with --origin=' + origin;
  }

  // The cards found open on the server (session.openCards, once asked).
  function openCardsText(session) {
    const open = session.openCards;
    if (!open)
      return '';
    if (open.length === 0)
      return ' No card is open there.';
    if (open.length === 1)
      return ' Card ' + open[0] + ' is open there.';
    return ' Cards ' + open.slice(0, -1).join(', ') + ' and ' + open[open.length - 1] + ' are open there.';
  }

  // Status reads only: the header speaks of reading the card, not of commands.
  function describe(result, session) {
    const where = session.baseUrl + ', card ' + session.card;
    switch (result.kind) {
    case 'answer':
      return { state: 'ok', title: 'Connected', detail: where + ' answers.' };
    case 'refused':
      return {
        state: 'refused',
        title: 'Server answered "' + result.text + '"',
        detail: result.text === 'Error'
          ? 'Card ' + session.card + ' is not open on ' + session.baseUrl + '.' + openCardsText(session)
          : session.baseUrl + ' refused to read card ' + session.card + '.',
      };
    case 'forbidden':
      return {
        state: 'forbidden',
        title: '403 Forbidden',
        detail: session.baseUrl + ' does not know how to read a card\'s state: it may be an older ' +
            'version of the server, or another program.',
      };
    case 'silent':
      return {
        state: 'no-answer',
        title: 'Nothing new',
        detail: session.baseUrl + ' has sent nothing since ' + result.since.toLocaleTimeString() +
            ': it may be frozen, or the network holds its messages.',
      };
    case 'no-answer':
      if (result.reason === 'timeout')
        return {
          state: 'no-answer',
          title: 'No answer',
          detail: session.baseUrl + ' did not answer within ' + session.client.timeoutMs / 1000 + ' s.',
        };
      return {
        state: 'no-answer',
        title: 'No answer',
        detail: 'Nothing came back from ' + session.baseUrl +
            ': the server is down or not listening there, the network failed, or it refuses this page\'s origin (' +
            pageOriginText() + '); the browser cannot tell these apart.',
      };
    default:
      return { state: 'refused', title: 'Unexpected answer', detail: String(result.text) };
    }
  }

  function createConnectionState(element) {
    const title = element.querySelector('.state-title');
    const detail = element.querySelector('.state-detail');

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
        show('idle', 'Not connected', 'Enter the server address and press Connect.');
      },
      connecting(session) {
        show('connecting', 'Connecting…', 'Waiting for ' + session.baseUrl + ', card ' + session.card + '.');
      },
      // result: how the latest status read came back (a streamed state counts
      // as an answer); commands are reported where they were given.
      report(result, session) {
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
