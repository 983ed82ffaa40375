'use strict';
// Live inputs: two analog bars, five digital lamps, two counters with their
// reset and debounce time.
(function (lab) {
  const DEBOUNCE_MAX_MS = 5000;

  function element(tag, props, children) {
    const node = Object.assign(document.createElement(tag), props || {});
    if (children)
      node.append(...children);
    return node;
  }

  // Writes only real changes: the status is read many times a second, and
  // each write makes the browser look at the page again.
  function setText(node, text) {
    if (node.textContent !== text)
      node.textContent = text;
  }

  function setAttribute(node, name, text) {
    if (node.getAttribute(name) !== text)
      node.setAttribute(name, text);
  }

  function setHidden(node, hidden) {
    if (node.hidden !== hidden)
      node.hidden = hidden;
  }

  // The fill is scaled, not resized: a transform needs no new layout.
  function setFill(fill, ratio) {
    const transform = 'scaleX(' + ratio.toFixed(4) + ')';
    if (fill.style.transform !== transform)
      fill.style.transform = transform;
  }

  function buildLamp(input) {
    const item = element('li', { className: 'lamp', id: 'digital-in-' + input });
    item.dataset.on = 'false';
    const light = element('span', { className: 'lamp-light' });
    light.setAttribute('aria-hidden', 'true');
    item.append(
        light,
        element('span', { className: 'lamp-name', textContent: 'I' + input }),
        element('span', { className: 'lamp-state', textContent: 'off' }));
    return item;
  }

  function buildCounter(counter, send) {
    const value = element('output', { className: 'value counter-value', id: 'counter-' + counter + '-value', textContent: '–' });
    value.setAttribute('aria-live', 'off'); // changes too often to be read out
    const reset = element('button', { type: 'button', id: 'counter-' + counter + '-reset', textContent: 'Reset' });
    const debounce = element('input', {
      type: 'number', id: 'counter-' + counter + '-debounce', min: '0', max: String(DEBOUNCE_MAX_MS),
      step: '1', value: '2', required: true, inputMode: 'numeric',
    });
    const setDebounce = element('button', { type: 'submit', textContent: 'Set' });
    const form = element('form', { className: 'debounce-form', noValidate: true }, [
      element('label', { htmlFor: debounce.id, textContent: 'Debounce (ms)' }), debounce, setDebounce,
    ]);
    const box = element('div', { className: 'counter' }, [
      element('div', { className: 'counter-head' }, [
        element('span', { className: 'counter-name', id: 'counter-' + counter + '-name', textContent: 'Counter ' + counter }),
        value, reset,
      ]),
      form,
    ]);
    value.setAttribute('aria-labelledby', 'counter-' + counter + '-name');
    reset.setAttribute('aria-label', 'Reset counter ' + counter);
    // Both counters have these: the names say which one.
    debounce.setAttribute('aria-label', 'Counter ' + counter + ' debounce (ms)');
    setDebounce.setAttribute('aria-label', 'Set counter ' + counter + ' debounce');

    reset.addEventListener('click', () => send('resetcounter', [counter]));
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const text = debounce.value.trim();
      if (!debounce.checkValidity() || !/^\d+$/.test(text)) {
        debounce.setAttribute('aria-invalid', 'true');
        debounce.reportValidity();
        return;
      }
      debounce.removeAttribute('aria-invalid');
      send('setcounterdebouncetime', [counter, String(Number(text))]);
    });
    return { box, value };
  }

  // scale: { volts(), fullScale() } from the page's volts setting.
  function createInputsPanel(root, send, scale) {
    const bars = [1, 2].map((channel) => ({
      bar: root.querySelector('#analog-in-' + channel),
      value: root.querySelector('#analog-in-' + channel + '-value'),
      volts: root.querySelector('#analog-in-' + channel + '-volts'),
      shown: null,
      voltsShown: false,
      fullScale: null,
    }));
    const lamps = [1, 2, 3, 4, 5].map(buildLamp);
    root.querySelector('#digital-inputs').append(...lamps);
    const counters = [1, 2].map((counter) => buildCounter(counter, send));
    root.querySelector('#counters').append(...counters.map((c) => c.box));

    function showAnalog(index, value) {
      const entry = bars[index];
      if (entry.shown === value && entry.voltsShown === scale.volts() && entry.fullScale === scale.fullScale())
        return;
      entry.shown = value;
      entry.voltsShown = scale.volts();
      entry.fullScale = scale.fullScale();
      setAttribute(entry.bar, 'aria-valuenow', String(value));
      entry.bar.removeAttribute('aria-valuetext');
      setFill(entry.bar.firstElementChild, value / 255);
      setText(entry.value, String(value));
      setHidden(entry.volts, !entry.voltsShown);
      setText(entry.volts, lab.voltsText(value, scale));
    }

    return {
      update(status) {
        showAnalog(0, status.in.analog.a);
        showAnalog(1, status.in.analog.b);
        lamps.forEach((lamp, bit) => {
          const on = (status.in.digital >> bit & 1) === 1;
          if (lamp.dataset.on !== String(on))
            lamp.dataset.on = String(on);
          setText(lamp.querySelector('.lamp-state'), on ? 'on' : 'off');
        });
        setText(counters[0].value, String(status.counters.a));
        setText(counters[1].value, String(status.counters.b));
      },
      // Values stay visible but greyed out while they are not fresh, and
      // the counter buttons wait for answers.
      setStale(stale) {
        root.dataset.stale = String(stale);
        root.querySelectorAll('.counter button').forEach((button) => { button.disabled = stale; });
      },
      // Shows every value as unknown, e.g. for a card that has not answered yet.
      clear() {
        bars.forEach((entry) => {
          entry.shown = null;
          entry.bar.setAttribute('aria-valuenow', '0');
          entry.bar.setAttribute('aria-valuetext', 'unknown');
          setFill(entry.bar.firstElementChild, 0);
          setText(entry.value, '–');
          entry.volts.hidden = true;
        });
        lamps.forEach((lamp) => {
          lamp.dataset.on = 'unknown';
          setText(lamp.querySelector('.lamp-state'), '–');
        });
        counters.forEach((counter) => setText(counter.value, '–'));
      },
      rescale() {
        bars.forEach((entry, index) => { if (entry.shown !== null) showAnalog(index, entry.shown); });
      },
    };
  }

  // "3.92 V" for 200 of 255 at a full scale of 5 V.
  function voltsText(value, scale) {
    return (value / 255 * scale.fullScale()).toFixed(2) + ' V';
  }

  lab.createInputsPanel = createInputsPanel;
  lab.voltsText = voltsText;
})(window.DorixLab = window.DorixLab || {});
