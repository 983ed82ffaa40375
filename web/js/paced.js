'use strict';
// Runs functions with the newest arguments they were given, all in one
// animation frame at most ten times a second: what comes faster than a
// person can follow (a card streams up to 20 states a second) is shown at
// that pace, the chart and the panels in the same frame, and nothing runs
// while nothing comes.
(function (lab) {
  const PERIOD_MS = 100;
  const waiting = new Map(); // function -> its newest arguments
  let scheduled = false;
  let lastRun = -Infinity;

  function runWaiting() {
    scheduled = false;
    lastRun = performance.now();
    const jobs = [...waiting];
    waiting.clear();
    for (const [run, args] of jobs)
      run(...args);
  }

  // Returns a function that has run(...args) called at the next paced frame;
  // its flush() makes a call still waiting at once.
  function paced(run) {
    const schedule = (...args) => {
      waiting.set(run, args);
      if (scheduled)
        return;
      scheduled = true;
      const wait = lastRun + PERIOD_MS - performance.now();
      if (wait > 0)
        setTimeout(() => requestAnimationFrame(runWaiting), wait);
      else
        requestAnimationFrame(runWaiting);
    };
    schedule.flush = () => {
      if (!waiting.has(run))
        return;
      const args = waiting.get(run);
      waiting.delete(run);
      run(...args);
    };
    return schedule;
  }

  lab.paced = paced;
})(window.DorixLab = window.DorixLab || {});
