'use strict';
// Reads the answer of `jsonstatus`: outputs as last written, inputs and counters.
(function (lab) {
  function isCount(value) {
    return Number.isInteger(value);
  }

  function pair(object) {
    return object && isCount(object.A) && isCount(object.B) ? { a: object.A, b: object.B } : null;
  }

  // Returns { out: {analog: {a, b}, digital}, in: {analog: {a, b}, digital},
  // counters: {a, b} }, or null when the text is not such an object.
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
    };
  }

  lab.parseJsonStatus = parseJsonStatus;
})(window.DorixLab = window.DorixLab || {});
