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
    // Said when the card is read too seldom to show this frequency's shape.
    const readingsHint = document.createElement('p');
    readingsHint.className = 'field-hint';
    readingsHint.id = 'generator-' + channel + '-readings';
    readingsHint.hidden = true;
    frequency.setAttribute('aria-describedby', readingsHint.id);
    status.setAttribute('aria-live', 'polite');
    status.textContent = 'unknown: no state from the card yet';

    box.append(legend, field('Waveform', type), field('Frequency (Hz)', frequency),
               field('Running time (s)', seconds), readingsHint, buttons, status);

    // A waveform needs a few readings a period to show its shape in the
    // values and the chart; the page reads what the card is read at.
    const LEAST_READINGS = 5;
    let readPeriodMs = null;
    function showReadingsHint() {
      const hertz = Number(frequency.value);
      const readings = readPeriodMs ? 1000 / (hertz * readPeriodMs) : Infinity;
      const shown = hertz > 0 && readings < LEAST_READINGS;
      const most = Math.floor((1000 / (readPeriodMs * LEAST_READINGS)) * 100) / 100;
      const text = shown
        ? 'The card is read every ' + readPeriodMs + ' ms, so a ' + hertz + ' Hz waveform gets ' +
          (readings < 1 ? 'less than one reading' : 'about ' + Math.round(readings) + ' readings') +
          ' a period: too few to show its shape here (up to ' + most + ' Hz gets ' + LEAST_READINGS + ').'
        : '';
      if (readingsHint.textContent !== text)
        readingsHint.textContent = text;
      readingsHint.hidden = !shown;
    }
    frequency.addEventListener('input', showReadingsHint);
    // Both generators have these: the names say which one.
    type.setAttribute('aria-label', 'Generator ' + channel + ' waveform');
    frequency.setAttribute('aria-label', 'Generator ' + channel + ' frequency (Hz)');
    seconds.setAttribute('aria-label', 'Generator ' + channel + ' running time (s)');
    start.setAttribute('aria-label', 'Start generator ' + channel);
    stop.setAttribute('aria-label', 'Stop generator ' + channel);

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
      const said = failure.result.explanation || '';
      const why = said ? ' (' + (said.startsWith(failure.failed + ': ') ? said.slice(failure.failed.length + 2) : said) + ')'
                       : '';
      if (failure.result.kind === 'no-answer')
        return 'no answer to ' + failure.failed + why + '.';
      return 'the server answered "' + failure.result.text + '" to ' + failure.failed + why + '.';
    }

    // What the card shows of this generator. The card does not report its
    // generators, so this follows the analog output: a generator started
    // here runs until its time is up or its output stops changing for
    // longer than its waveform ever holds a value; an output that keeps
    // changing without this page moving it runs a generator started
    // elsewhere. After an outage (the server may have restarted) a run started
    // here counts again only once its output moves. A failed command stays
    // shown for a while.
    const PROBLEM_SHOWN_MS = 10000;
    let own = null;      // { at, seconds, hertz, waveform, unconfirmed } of a start from here
    let problem = null;  // { text, at }
    let lastOut = null;
    let lastChangeAt = 0;
    let foreignChanges = [];
    let fresh = false;
    let seen = false;    // a state of the card came since the reset
    let freshSince = 0;  // performance.now() of the first state after an outage
    let endText = 'stopped'; // how the last run ended, shown until the next

    function showState(text) {
      if (problem && performance.now() - problem.at < PROBLEM_SHOWN_MS)
        text = problem.text;
      if (status.textContent !== text)
        status.textContent = text;
      const running = String(text.startsWith('running'));
      if (box.dataset.running !== running)
        box.dataset.running = running;
    }

    function stateText(now) {
      if (!fresh)
        return seen ? 'unknown: no fresh values' : 'unknown: no state from the card yet';
      if (own) {
        const left = own.seconds - (now - own.at) / 1000;
        const holdLimit = 0.5 / own.hertz + 2.5;
        if (own.unconfirmed) {
          if ((now - freshSince) / 1000 <= holdLimit && left > 0)
            return 'unknown: not yet seen running since the server answered again';
          own = null;
          endText = 'stopped (not running since the server answered again)';
          return endText;
        }
        const still = (now - Math.max(lastChangeAt, own.at)) / 1000;
        if (still > holdLimit || left < -5) {
          own = null;
          endText = left <= 1 ? 'stopped (its running time is over)' : 'stopped (stopped elsewhere)';
          return endText;
        }
        const where = 'running (started here: ' + own.waveform + ' at ' + own.hertz + ' Hz), ';
        return where + (left > 0 ? Math.ceil(left) + ' s left' : 'ending');
      }
      foreignChanges = foreignChanges.filter((at) => now - at < 3000);
      if (foreignChanges.length >= 4) {
        endText = 'stopped';
        return 'running (started elsewhere)';
      }
      return endText;
    }

    start.addEventListener('click', async () => {
      if (invalid(frequency) || invalid(seconds))
        return;
      // Normalised so the server gets "0.5", never "5e-1" or ",".
      const hertz = String(Number(frequency.value));
      const running = String(Number(seconds.value));
      const waveform = type.options[type.selectedIndex].text.toLowerCase();
      problem = { text: 'starting…', at: performance.now() };
      showState('');
      const failure = await sendAll([
        ['generatortype', [channel, type.value]],
        ['generatorfrequency', [channel, hertz]],
        ['generatortimeinterval', [channel, running]],
        ['generatorstart', [channel]],
      ]);
      if (failure) {
        problem = { text: 'Not started: ' + failureText(failure), at: performance.now() };
      } else {
        problem = null;
        own = { at: performance.now(), seconds: Number(running), hertz: Number(hertz), waveform };
        foreignChanges = [];
        endText = 'stopped';
      }
      showState(stateText(performance.now()));
    });

    stop.addEventListener('click', async () => {
      problem = { text: 'stopping…', at: performance.now() };
      showState('');
      const failure = await sendAll([['generatorstop', [channel]]]);
      if (failure) {
        problem = { text: 'Not stopped: ' + failureText(failure), at: performance.now() };
      } else {
        problem = null;
        own = null;
        foreignChanges = [];
        endText = 'stopped';
      }
      showState(stateText(performance.now()));
    });

    return {
      box,
      update(output, ownWrite) {
        const now = performance.now();
        if (!fresh)
          freshSince = now;
        fresh = true;
        seen = true;
        if (lastOut !== null && output !== lastOut) {
          lastChangeAt = now;
          if (own)
            own.unconfirmed = false;
          if (!own && !ownWrite)
            foreignChanges.push(now);
        }
        lastOut = output;
        showState(stateText(now));
      },
      setStale(stale) {
        // What the output did meanwhile is unknown: the next state starts afresh.
        if (stale && fresh) {
          lastOut = null;
          foreignChanges = [];
          if (own)
            own.unconfirmed = true;
        }
        fresh = !stale;
        start.disabled = stale;
        stop.disabled = stale;
        showState(stateText(performance.now()));
      },
      setReadPeriod(ms) {
        readPeriodMs = ms > 0 ? ms : null;
        showReadingsHint();
      },
      // A stream sends nothing while the output holds: the countdown and the
      // end of a run are worked out on a clock too.
      refresh() {
        showState(stateText(performance.now()));
      },
      reset() {
        own = null;
        endText = 'stopped';
        problem = null;
        lastOut = null;
        foreignChanges = [];
        fresh = false;
        seen = false;
        showState(stateText(performance.now()));
      },
    };
  }

  // ownWriteRecent(channel): this page itself moves that analog output.
  function createGeneratorsPanel(root, send, ownWriteRecent) {
    const generators = [1, 2].map((channel) => buildGenerator(channel, send));
    root.querySelector('#generator-list').append(...generators.map((generator) => generator.box));
    setInterval(() => generators.forEach((generator) => generator.refresh()), 500);
    return {
      update(state) {
        generators[0].update(state.out.analog.a, ownWriteRecent(1));
        generators[1].update(state.out.analog.b, ownWriteRecent(2));
      },
      setStale: (stale) => generators.forEach((generator) => generator.setStale(stale)),
      // How often the card's state is read (ms), for the frequencies it can show.
      setReadPeriod: (ms) => generators.forEach((generator) => generator.setReadPeriod(ms)),
      reset: () => generators.forEach((generator) => generator.reset()),
    };
  }

  lab.createGeneratorsPanel = createGeneratorsPanel;
})(window.DorixLab = window.DorixLab || {});
