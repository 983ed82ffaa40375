'use strict';
// The live chart: both analog inputs over the last seconds, the digital
// inputs as a strip below, drawn with uPlot from every state that arrives.
// Streamed states come once per sampling period at most and are drawn as the
// band-limited curve through them; polled states are too sparse for that and
// are joined by straight lines.
(function (lab) {
  const FALLBACK_PERIOD_S = 0.05;
  const KEEP_S = 65;
  const FRAME_MS = 50;

  function cssColour(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || '#888';
  }

  // root: the chart panel; scale: { volts(), fullScale() }.
  function createLiveChart(root, scale) {
    const analogBox = root.querySelector('#analog-chart');
    const digitalBox = root.querySelector('#digital-chart');
    const spanSelect = root.querySelector('#chart-span');
    const smoothBox = root.querySelector('#chart-smooth');
    const sourceText = root.querySelector('#chart-source');
    // { t (s), values: [a1, a2, digital], via } or { t, gap: true }
    let samples = [];
    let live = false;
    let analogPlot = null;
    let digitalPlot = null;
    let lastDraw = 0;
    let frame = 0;

    function spanSeconds() {
      return Number(spanSelect.value);
    }

    function width() {
      return Math.max(200, Math.floor(analogBox.clientWidth));
    }

    function build() {
      analogPlot?.destroy();
      digitalPlot?.destroy();
      const grid = { stroke: cssColour('--line'), width: 1 };
      const axis = { stroke: cssColour('--muted'), grid, ticks: grid };
      const volts = scale.volts();
      const fullScale = scale.fullScale();
      // Time as seconds before now: the grid stays, the curves move through it.
      const timeAxis = {
        ...axis,
        splits: (u, index, min, max) => {
          // Labels at least 50 px apart, at whole seconds that read well.
          const pixelsPerSecond = u.bbox.width / devicePixelRatio / (max - min);
          const step = [1, 2, 5, 10, 15, 30].find((s) => s * pixelsPerSecond >= 50) || 60;
          const ticks = [];
          for (let t = max; t >= min - 1e-6; t -= step)
            ticks.unshift(t);
          return ticks;
        },
        values: (u, ticks) => ticks.map((t) => {
          const ago = Math.round(u.scales.x.max - t);
          return ago === 0 ? 'now' : '−' + ago + ' s';
        }),
      };
      const axes = [timeAxis, { ...axis, scale: 'y', label: '0..255', size: 50 }];
      if (volts)
        axes.push({ ...axis, scale: 'v', side: 1, label: 'V', grid: { show: false }, size: 50,
                    values: (u, ticks) => ticks.map((tick) => tick.toFixed(fullScale < 10 ? 1 : 0)) });
      analogPlot = new uPlot({
        width: width(),
        height: 240,
        legend: { show: true, live: false },
        cursor: { show: false },
        scales: {
          x: { time: true, auto: false },
          y: { auto: false, range: [0, 255] },
          v: { auto: false, range: [0, fullScale] },
        },
        axes,
        series: [
          {},
          { label: 'A1', stroke: cssColour('--chart-a1'), width: 2, scale: 'y', points: { show: false } },
          { label: 'A2', stroke: cssColour('--chart-a2'), width: 2, scale: 'y', points: { show: false } },
        ],
      }, [[], [], []], analogBox);
      const strip = [1, 2, 3, 4, 5].map((input) => ({
        label: 'I' + input,
        stroke: cssColour('--lamp-on-line'),
        fill: cssColour('--lamp-on-fill'),
        width: 1.5,
        scale: 'd',
        points: { show: false },
        paths: uPlot.paths.stepped({ align: 1 }),
        fillTo: () => 5 - input,
      }));
      digitalPlot = new uPlot({
        width: width(),
        height: 130,
        legend: { show: false },
        cursor: { show: false },
        scales: { x: { time: true, auto: false }, d: { auto: false, range: [0, 5] } },
        axes: [
          { ...timeAxis, show: false },
          { ...axis, scale: 'd', size: 50, label: 'digital', grid: { show: false },
            splits: () => [4.35, 3.35, 2.35, 1.35, 0.35], values: () => ['I1', 'I2', 'I3', 'I4', 'I5'] },
          // As wide as the volts scale beside the chart above, so both share one time scale.
          ...(volts ? [{ scale: 'd', side: 1, size: 50, label: ' ', values: () => [], grid: { show: false },
                         ticks: { show: false } }] : []),
        ],
        series: [{}, ...strip],
      }, [[], [], [], [], [], []], digitalBox);
      draw(true);
    }

    // The samples of one unbroken run, as x values and the two analog
    // series, the streamed parts interpolated when the chart is fine enough.
    function analogRun(run, from, to, pixelSeconds) {
      const viaStream = run[0].via === 'stream';
      const period = lab.estimatePeriod(run.map((sample) => sample.t), FALLBACK_PERIOD_S);
      const filled = viaStream ? lab.placeOnGrid(run, period) : run;
      if (!viaStream || !smoothBox.checked || pixelSeconds * 2 > period || filled.length < 3)
        return [filled.map((s) => s.t), filled.map((s) => s.values[0]), filled.map((s) => s.values[1])];
      const times = filled.map((s) => s.t);
      const start = Math.max(times[0], from - 4 * period);
      const end = Math.min(times[times.length - 1], to);
      const at = [];
      for (let t = start; t <= end; t += pixelSeconds)
        at.push(t);
      at.push(end);
      const clamp = (list) => list.map((v) => (v === null ? null : Math.min(255, Math.max(0, v))));
      return [at, clamp(lab.bandLimited(times, filled.map((s) => s.values[0]), period, at)),
              clamp(lab.bandLimited(times, filled.map((s) => s.values[1]), period, at))];
    }

    function draw(force) {
      const now = Date.now() / 1000;
      if (!force && performance.now() - lastDraw < FRAME_MS)
        return;
      lastDraw = performance.now();
      const span = spanSeconds();
      const from = now - span;
      // A live stream holds its last state until the next one comes.
      const shown = samples.slice();
      const last = shown[shown.length - 1];
      if (live && last && !last.gap)
        shown.push({ t: now, values: last.values, via: last.via });
      // Runs of samples that came the same way; afterGap: nothing was known
      // between the run before and this one.
      const runs = [];
      let run = [];
      let gapBefore = false;
      for (const sample of shown) {
        if (sample.gap || (run.length && run[0].via !== sample.via)) {
          if (run.length)
            runs.push(Object.assign(run, { afterGap: gapBefore }));
          gapBefore = Boolean(sample.gap);
          run = sample.gap ? [] : [sample];
        } else {
          run.push(sample);
        }
      }
      if (run.length)
        runs.push(Object.assign(run, { afterGap: gapBefore }));
      const pixelSeconds = span / width();
      const analog = [[], [], []];
      const digital = [[], [], [], [], [], []];
      for (const part of runs) {
        if (part[part.length - 1].t < from - 1)
          continue;
        if (analog[0].length && part.afterGap) {
          // null between runs: the lines stop where nothing was known.
          analog.forEach((series, i) => series.push(i === 0 ? part[0].t - 1e-3 : null));
          digital.forEach((series, i) => series.push(i === 0 ? part[0].t - 1e-3 : null));
        }
        const [xs, a1, a2] = analogRun(part, from, now, pixelSeconds);
        analog[0].push(...xs);
        analog[1].push(...a1);
        analog[2].push(...a2);
        for (const sample of part) {
          digital[0].push(sample.t);
          for (let bit = 0; bit < 5; bit += 1)
            digital[bit + 1].push((4 - bit) + ((sample.values[2] >> bit & 1) ? 0.7 : 0));
        }
      }
      analogPlot.setData(analog, false);
      analogPlot.setScale('x', { min: from, max: now });
      digitalPlot.setData(digital, false);
      digitalPlot.setScale('x', { min: from, max: now });
      root.dataset.samples = String(samples.length);
    }

    function tick() {
      frame = requestAnimationFrame(tick);
      draw(false);
    }

    function forget() {
      const oldest = Date.now() / 1000 - KEEP_S;
      let drop = 0;
      while (drop < samples.length && samples[drop].t < oldest)
        drop += 1;
      if (drop)
        samples = samples.slice(drop);
    }

    spanSelect.addEventListener('change', () => draw(true));
    smoothBox.addEventListener('change', () => draw(true));
    new ResizeObserver(() => {
      if (!analogPlot)
        return;
      analogPlot.setSize({ width: width(), height: 240 });
      digitalPlot.setSize({ width: width(), height: 130 });
      draw(true);
    }).observe(analogBox);
    build();
    frame = requestAnimationFrame(tick);

    return {
      // A state: via is 'stream' or 'poll'.
      add(status, via) {
        samples.push({ t: Date.now() / 1000, values: [status.in.analog.a, status.in.analog.b, status.in.digital], via });
        forget();
      },
      // Nothing is known from now on until the next state.
      gap() {
        if (samples.length && !samples[samples.length - 1].gap)
          samples.push({ t: Date.now() / 1000, gap: true });
      },
      // live: the states come by stream, so the last one holds until now.
      setSource(mode, text) {
        live = mode === 'stream';
        sourceText.textContent = text;
        root.dataset.source = mode;
      },
      rebuild: build,
      clear() {
        samples = [];
        draw(true);
      },
      stop: () => cancelAnimationFrame(frame),
    };
  }

  lab.createLiveChart = createLiveChart;
})(window.DorixLab = window.DorixLab || {});
