'use strict';
// Reads the answer of `jsonstatus`: outputs as last written, inputs and counters.
(function (lab) {
  function isCount(value) {
    return Number.isInteger(value);
  }

  function pair(object) {
    return object && isCount(object.A) && isCount(object.B) ? { a: object.A, b: object.B } : null;
  }

  // A time in ms since 1970, or null when there is none.
  function time(value) {
    return Number.isSafeInteger(value) && value > 0 ? value : null;
  }

  // Returns { out: {analog: {a, b}, digital}, in: {analog: {a, b}, digital},
  // counters: {a, b}, readAt, previousReadAt, droppedAfter }, or null when
  // the text is not such an object. readAt, previousReadAt: when the server
  // read this state and the card the time before (ms since 1970), null when
  // it did not say: the event stream says, jsonstatus does not. droppedAfter:
  // states before this one were dropped for a slow page; the one it had held
  // until then (null: none were dropped).
  function parseJsonStatus(text) {
    let data;
    try {
      data = JSON.parse(text);
    } catch (_) {
      return null;
    }
    if (!data || typeof data !== 'object')
      return null;
    const out = data.OUT, inputs = data.IN;
    const outAnalog = out && pair(out.ANALOG);
    const inAnalog = inputs && pair(inputs.ANALOG);
    const counters = pair(data.COUNTER);
    if (!outAnalog || !inAnalog || !counters || !isCount(out.DIGITAL) || !isCount(inputs.DIGITAL))
      return null;
    return {
      out: { analog: outAnalog, digital: out.DIGITAL },
      in: { analog: inAnalog, digital: inputs.DIGITAL },
      counters,
      readAt: time(data.TIME),
      previousReadAt: time(data.PREVIOUS_TIME),
      droppedAfter: time(data.DROPPED_AFTER),
    };
  }

  lab.parseJsonStatus = parseJsonStatus;
})(window.DorixLab = window.DorixLab || {});
