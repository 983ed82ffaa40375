'use strict';
// The chart's states as a CSV file: one row per state as read, with its time
// (UTC, and milliseconds since 1970 for programs), both analog inputs, the
// five digital inputs, and the analog inputs in volts when those are shown.
(function (lab) {
  // reads: [{ time (s since 1970), values: [a1, a2, digital] }];
  // scale: { volts(), fullScale() }.
  function chartCsv(reads, scale) {
    const volts = scale.volts();
    const fullScale = scale.fullScale();
    const head = ['time_utc', 'time_ms', 'A1', 'A2', 'I1', 'I2', 'I3', 'I4', 'I5'];
    if (volts)
      head.push('A1_V', 'A2_V');
    const lines = [head.join(',')];
    for (const { time, values } of reads) {
      const ms = Math.round(time * 1000);
      const row = [new Date(ms).toISOString(), ms, values[0], values[1]];
      for (let bit = 0; bit < 5; bit += 1)
        row.push((values[2] >> bit) & 1);
      if (volts)
        row.push(...values.slice(0, 2).map((value) => (value / 255 * fullScale).toFixed(3)));
      lines.push(row.join(','));
    }
    return lines.join('\r\n') + '\r\n';
  }

  // "k8055-card0-2026-12-16T10-12-05Z.csv"
  function csvFileName(card, when) {
    return 'k8055-card' + card + '-' + when.toISOString().slice(0, 19).replace(/:/g, '-') + 'Z.csv';
  }

  // Hands the text to the browser as a file to save.
  function saveText(name, text) {
    const url = URL.createObjectURL(new Blob([text], { type: 'text/csv' }));
    const link = Object.assign(document.createElement('a'), { href: url, download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  lab.chartCsv = chartCsv;
  lab.csvFileName = csvFileName;
  lab.saveText = saveText;
})(window.DorixLab = window.DorixLab || {});
