'use strict';
// Keeps at most one request in flight for one output. Values pushed while a
// request runs replace each other; only the latest goes out when it returns,
// so a dragged slider never queues up requests on the server.
(function (lab) {
  function createLatestValueSender(sendValue) {
    let inFlight = false;
    let pending = null; // { value } or null
    let settledAt = 0;

    async function run(value) {
      inFlight = true;
      try {
        await sendValue(value);
      } catch (_) {
        // sendValue reports its own failures; the queue must go on.
      }
      settledAt = performance.now();
      if (pending) {
        const next = pending.value;
        pending = null;
        run(next);
      } else {
        inFlight = false;
      }
    }

    return {
      push(value) {
        if (inFlight)
          pending = { value };
        else
          run(value);
      },
      // True while a value is being sent or waits to be sent.
      busy: () => inFlight,
      // True while a newer value waits for the running request.
      hasPending: () => pending !== null,
      // performance.now() when the last request came back (0 before any).
      settledAt: () => settledAt,
      // Drops a waiting value, e.g. when the page disconnects.
      clear() {
        pending = null;
      },
    };
  }

  lab.createLatestValueSender = createLatestValueSender;
})(window.DorixLab = window.DorixLab || {});
