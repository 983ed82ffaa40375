'use strict';
// Calls tick() about every intervalMs; the next call is timed from the end of
// the previous one, so slow answers never pile up requests.
(function (lab) {
  function createPoller(tick) {
    let timer = null;
    let running = false;
    let generation = 0;

    async function loop(myGeneration) {
      let delay = 0;
      try {
        delay = await tick();
      } catch (_) {
        delay = 0;
      }
      if (!running || myGeneration !== generation)
        return;
      timer = setTimeout(() => loop(myGeneration), delay);
    }

    return {
      // tick() resolves to the delay before its next call.
      start() {
        this.stop();
        running = true;
        generation += 1;
        loop(generation);
      },
      stop() {
        running = false;
        generation += 1;
        clearTimeout(timer);
        timer = null;
      },
      running: () => running,
    };
  }

  lab.createPoller = createPoller;
})(window.DorixLab = window.DorixLab || {});
