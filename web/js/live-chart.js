'use strict';
// The live chart: both analog inputs over the last seconds, the digital
// inputs as a strip below on the same time axis, drawn with uPlot from the
// sample record. It draws when something changed (a state, a gap, a control,
// its size, the colour scheme), at most ten times a second, and once a second
// while nothing comes, so that time moves on in it. Straight lines join the states by default; the smooth curve
// on request is monotone between neighbouring states, so it never shows a
// value outside the two it joins.
(function (lab) {
  const ANALOG_HEIGHT = 240;
  const STRIP_HEIGHT = 130;
  const AXIS_SIZE = 50;
  // Room right of the plot for the last time label, in both charts: without
  // it uPlot sizes each chart's margin on its own and their times part.
  const RIGHT_GAP = 40;
  const QUIET_REDRAW_MS = 1000;

  // One formatter for all tick labels: toLocaleTimeString() sets up a new
  // one for every label of every drawing. Same text as that.
  const clockTime = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: 'numeric', second: 'numeric' });

  function cssColour(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim() || '#888';
  }

  // Legend entries as buttons: focusable, toggled by Enter or Space (a click
  // already toggles them), their state in aria-pressed. Returns the function
  // that updates an entry after its series was shown or hidden.
  function keyboardLegend(plot, box) {
    const rows = [...box.querySelectorAll('.u-legend tr.u-series')];
    const labels = plot.series.map((series, index) => {
      if (index === 0)
        return null; // time
      const label = rows.find((row) => row.textContent.trim() === series.label)?.querySelector('th');
      if (!label)
        return null;
      label.tabIndex = 0;
      label.setAttribute('role', 'button');
      label.setAttribute('aria-pressed', String(series.show));
      label.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter' && event.key !== ' ')
          return;
        event.preventDefault();
        plot.setSeries(index, { show: !plot.series[index].show });
      });
      return label;
    });
    return (index) => labels[index]?.setAttribute('aria-pressed', String(plot.series[index].show));
  }

  // root: the chart panel; scale: { volts(), fullScale() }; card(): the
  // card shown, for the name of a saved file.
  function createLiveChart(root, scale, card) {
    const analogBox = root.querySelector('#analog-chart');
    const digitalBox = root.querySelector('#digital-chart');
    const spanSelect = root.querySelector('#chart-span');
    const smoothBox = root.querySelector('#chart-smooth');
    const sourceText = root.querySelector('#chart-source');
    const record = lab.createSampleRecord();
    let live = false;
    let analogPlot = null;
    let digitalPlot = null;
    let hidden = [false, false];

    function width() {
      return Math.max(200, Math.floor(analogBox.clientWidth));
    }

    function build() {
      if (analogPlot)
        hidden = [1, 2].map((index) => !analogPlot.series[index].show);
      analogPlot?.destroy();
      digitalPlot?.destroy();
      const grid = { stroke: cssColour('--line'), width: 1 };
      const axis = { stroke: cssColour('--muted'), grid, ticks: grid };
      const volts = scale.volts();
      const fullScale = scale.fullScale();
      // Both charts: the same margins left and right, so one time is one x.
      const padding = [null, volts ? 0 : RIGHT_GAP, null, 0];
      // Clock times: a chart that stands still while nothing comes stays true.
      const timeAxis = { ...axis, space: 80,
                         values: (u, ticks) => ticks.map((t) => clockTime.format(t * 1000)) };
      const axes = [timeAxis, { ...axis, scale: 'y', label: '0..255', size: AXIS_SIZE }];
      if (volts)
        axes.push({ ...axis, scale: 'v', side: 1, label: 'V', grid: { show: false }, size: AXIS_SIZE,
                    values: (u, ticks) => ticks.map((tick) => tick.toFixed(fullScale < 10 ? 1 : 0)) });
      const paths = smoothBox.checked ? uPlot.paths.spline() : undefined;
      const markSeries = [];
      analogPlot = new uPlot({
        width: width(),
        height: ANALOG_HEIGHT,
        padding,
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
          { label: 'A1', stroke: cssColour('--chart-a1'), width: 2, scale: 'y', points: { show: false },
            paths, show: !hidden[0] },
          { label: 'A2', stroke: cssColour('--chart-a2'), width: 2, scale: 'y', points: { show: false },
            paths, show: !hidden[1] },
        ],
        hooks: { setSeries: [(u, index) => markSeries.forEach((mark) => mark(index))] },
      }, [[], [], []], analogBox);
      markSeries.push(keyboardLegend(analogPlot, analogBox));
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
        height: STRIP_HEIGHT,
        padding,
        legend: { show: false },
        cursor: { show: false },
        scales: { x: { time: true, auto: false }, d: { auto: false, range: [0, 5] } },
        axes: [
          { ...timeAxis, show: false },
          { ...axis, scale: 'd', size: AXIS_SIZE, label: 'digital', grid: { show: false },
            splits: () => [4.35, 3.35, 2.35, 1.35, 0.35], values: () => ['I1', 'I2', 'I3', 'I4', 'I5'] },
          // As wide as the volts scale beside the chart above.
          ...(volts ? [{ scale: 'd', side: 1, size: AXIS_SIZE, label: ' ', values: () => [], grid: { show: false },
                         ticks: { show: false } }] : []),
        ],
        series: [{}, ...strip],
      }, [[], [], [], [], [], []], digitalBox);
      requestDraw();
    }

    function draw() {
      const now = Date.now() / 1000;
      const from = now - Number(spanSelect.value);
      record.forget(now);
      // A live stream holds its last state until the next one comes.
      const { analog, digital } = record.series(from, live ? now : null);
      // Each input a band of the strip: low at its base, high 0.7 above.
      const levels = digital.map((series, index) => (index === 0 ? series :
          series.map((bit) => (bit === null ? null : 5 - index + (bit ? 0.7 : 0)))));
      analogPlot.batch(() => {
        analogPlot.setData(analog, false);
        analogPlot.setScale('x', { min: from, max: now });
      });
      digitalPlot.batch(() => {
        digitalPlot.setData(levels, false);
        digitalPlot.setScale('x', { min: from, max: now });
      });
      root.dataset.samples = String(record.size());
    }

    // States come up to 20 times a second (more with a shorter sample
    // period), and each drawing redraws both canvases.
    const requestDraw = lab.paced(draw);

    spanSelect.addEventListener('change', requestDraw);
    root.querySelector('#chart-download').addEventListener('click', () => {
      lab.saveText(lab.csvFileName(card(), new Date()), lab.chartCsv(record.reads(), scale));
    });
    smoothBox.addEventListener('change', build);
    // The colours come from the scheme's style: a scheme switched while the
    // page is open needs the chart built anew in its colours.
    window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', build);
    // A quiet card sends nothing, yet the time axis moves on and the last
    // state holds until now: once a second is enough to show that.
    setInterval(() => {
      if (!document.hidden && record.size() > 0)
        requestDraw();
    }, QUIET_REDRAW_MS);
    let drawnWidth = 0;
    new ResizeObserver(() => {
      if (!analogPlot || width() === drawnWidth)
        return;
      drawnWidth = width();
      analogPlot.setSize({ width: drawnWidth, height: ANALOG_HEIGHT });
      digitalPlot.setSize({ width: drawnWidth, height: STRIP_HEIGHT });
      requestDraw();
    }).observe(analogBox);
    build();

    return {
      // A state: via is 'stream' or 'poll'. A streamed state with read times
      // is placed at them; a stream sends changes only, so values held.
      add(status, via) {
        const values = [status.in.analog.a, status.in.analog.b, status.in.digital];
        const now = Date.now() / 1000;
        const seconds = (ms) => (ms === null || ms === undefined ? null : ms / 1000);
        if (status.readAt !== null)
          record.addTimed(values, status.readAt / 1000, seconds(status.previousReadAt), now,
                          seconds(status.droppedAfter));
        else
          record.addUntimed(values, now, via === 'stream');
        requestDraw();
      },
      // The server's sampling period, in ms.
      setPeriod(ms) {
        record.setStatedPeriod(ms / 1000);
      },
      // Nothing is known from now on until the next state.
      gap() {
        record.gap(Date.now() / 1000);
        requestDraw();
      },
      // live: the states come by stream, so the last one holds until now.
      setSource(mode, text) {
        live = mode === 'stream';
        sourceText.textContent = text;
        root.dataset.source = mode;
      },
      rebuild: build,
      clear() {
        record.clear();
        requestDraw();
      },
    };
  }

  lab.createLiveChart = createLiveChart;
})(window.DorixLab = window.DorixLab || {});
