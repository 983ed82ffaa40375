'use strict';
// One short line that stays at the top of a small screen while the page is
// scrolled: how the connection stands and whether the values are fresh. It
// repeats what the header and the stale banner say, which scroll away.
(function (lab) {
  // sources: badge (the connection state), feedMode, staleBanner; the line
  // follows their changes.
  function createStatusLine(line, sources) {
    const { badge, feedMode, staleBanner } = sources;
    const text = line.querySelector('.status-line-text');

    function render() {
      const parts = [badge.querySelector('.state-title').textContent];
      if (!staleBanner.hidden && staleBanner.dataset.short)
        parts.push(staleBanner.dataset.short);
      else if (feedMode.dataset.mode === 'stream')
        parts.push('live');
      else if (feedMode.dataset.mode === 'paused')
        parts.push('paused');
      const shown = parts.join(' · ');
      if (text.textContent !== shown)
        text.textContent = shown;
      line.dataset.state = badge.dataset.state;
      line.dataset.stale = String(!staleBanner.hidden);
    }

    const observer = new MutationObserver(render);
    for (const source of [badge, feedMode, staleBanner])
      observer.observe(source, { attributes: true, childList: true, subtree: true, characterData: true });
    render();
  }

  lab.createStatusLine = createStatusLine;
})(window.DorixLab = window.DorixLab || {});
