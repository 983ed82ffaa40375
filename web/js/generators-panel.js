'use strict';
// The card's two waveform generators, one per analog output: waveform,
// frequency and running time are sent before each start.
(function (lab) {
  const WAVEFORMS = [
    ['1', 'Sine'],
    ['2', 'Square'],
    ['3', 'Rising ramp'],
    ['4', 'Falling ramp'],
    ['5', 'Triangle'],
  ];

  function field(labelText, control) {
    const box = document.createElement('div');
    box.className = 'field';
    const label = document.createElement('label');
    label.htmlFor = control.id;
    label.textContent = labelText;
    box.append(label, control);
    return box;
  }

  function numberInput(id, min, max, step, value) {
    const input = document.createElement('input');
    Object.assign(input, { type: 'number', id, min, max, step, value, required: true, inputMode: 'decimal' });
    return input;
  }

  function buildGenerator(channel, send) {
    const box = document.createElement('fieldset');
    box.className = 'generator';
    box.id = 'generator-' + channel;
    const legend = document.createElement('legend');
    legend.textContent = 'Generator ' + channel + ' → analog output A' + channel;

    const type = document.createElement('select');
    type.id = 'generator-' + channel + '-type';
    for (const [value, text] of WAVEFORMS)
      type.append(new Option(text, value));
    const frequency = numberInput('generator-' + channel + '-frequency', '0.01', '10', '0.01', '1');
    const seconds = numberInput('generator-' + channel + '-time', '1', '300', '1', '10');

    const start = document.createElement('button');
    start.type = 'button';
    start.id = 'generator-' + channel + '-start';
    start.className = 'primary';
    start.textContent = 'Start';
    const stop = document.createElement('button');
    stop.type = 'button';
    stop.id = 'generator-' + channel + '-stop';
    stop.textContent = 'Stop';
    const buttons = document.createElement('div');
    buttons.className = 'button-row';
    buttons.append(start, stop);

    const status = document.createElement('output');
    status.className = 'generator-status';
    status.id = 'generator-' + channel + '-status';
    status.setAttribute('aria-live', 'polite');
    status.textContent = 'Not started from this page.';

    box.append(legend, field('Waveform', type), field('Frequency (Hz)', frequency),
               field('Running time (s)', seconds), buttons, status);

    function invalid(input) {
      if (input.checkValidity() && input.value.trim() !== '') {
        input.removeAttribute('aria-invalid');
        return false;
      }
      input.setAttribute('aria-invalid', 'true');
      input.reportValidity();
      return true;
    }

    // Runs the commands in order and stops at the first that is not "OK".
    async function sendAll(commands) {
      for (const [word, args] of commands) {
        const result = await send(word, args);
        if (result.kind !== 'answer' || result.text !== 'OK')
          return { result, failed: word + '(' + args.join(',') + ')' };
      }
      return null;
    }

    function failureText(failure) {
      if (failure.result.kind === 'no-answer')
        return 'no answer to ' + failure.failed + '.';
      return 'the server answered "' + failure.result.text + '" to ' + failure.failed + '.';
    }

    start.addEventListener('click', async () => {
      if (invalid(frequency) || invalid(seconds))
        return;
      // Normalised so the server gets "0.5", never "5e-1" or ",".
      const hertz = String(Number(frequency.value));
      const running = String(Number(seconds.value));
      const waveform = type.options[type.selectedIndex].text.toLowerCase();
      status.textContent = 'Starting…';
      const failure = await sendAll([
        ['generatortype', [channel, type.value]],
        ['generatorfrequency', [channel, hertz]],
        ['generatortimeinterval', [channel, running]],
        ['generatorstart', [channel]],
      ]);
      if (failure)
        status.textContent = 'Not started: ' + failureText(failure);
      else
        status.textContent = 'Started ' + new Date().toLocaleTimeString() + ': ' + waveform + ' at ' +
            hertz + ' Hz for ' + running + ' s.';
    });

    stop.addEventListener('click', async () => {
      status.textContent = 'Stopping…';
      const failure = await sendAll([['generatorstop', [channel]]]);
      status.textContent = failure ? 'Not stopped: ' + failureText(failure)
                                   : 'Stopped ' + new Date().toLocaleTimeString() + '; output set to 0.';
    });

    return box;
  }

  function createGeneratorsPanel(root, send) {
    root.querySelector('#generator-list').append(buildGenerator(1, send), buildGenerator(2, send));
  }

  lab.createGeneratorsPanel = createGeneratorsPanel;
})(window.DorixLab = window.DorixLab || {});
