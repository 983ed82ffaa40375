'use strict';
// Outputs: two analog sliders, eight digital toggles, set/clear all. Each
// output writes through its own latest-value sender; the controls follow the
// server's read-back except while their own write is still on its way, and a
// write that did not go through puts the control back where it was.
(function (lab) {
  // A state that arrives this soon after a write may have been read before
  // it; after it the latest state is shown again, so a write the card's
  // filters kept from the output does not stay on the control.
  const RESYNC_MS = 300;

  function createOutputsPanel(root, send, scale) {
    let latest = null;
    let resyncTimer = null;
    const controls = root.querySelector('#output-controls');
    function resyncSoon() {
      clearTimeout(resyncTimer);
      resyncTimer = setTimeout(() => { if (latest) apply(latest, Infinity); }, RESYNC_MS);
    }

    const sliders = [1, 2].map((channel) => {
      const input = root.querySelector('#analog-out-' + channel);
      const label = root.querySelector('#analog-out-' + channel + '-value');
      const volts = root.querySelector('#analog-out-' + channel + '-volts');
      // confirmed: the value last read back or written with success.
      const slider = { input, label, dragging: false, failed: false, confirmed: Number(input.value) };
      // Writes only what differs: states come many times a second.
      slider.showVolts = () => {
        const hidden = !scale.volts() || root.dataset.known === 'false';
        if (volts.hidden !== hidden)
          volts.hidden = hidden;
        const text = lab.voltsText(Number(input.value), scale);
        if (volts.textContent !== text)
          volts.textContent = text;
      };
      slider.show = (value) => {
        if (input.value !== String(value))
          input.value = String(value);
        if (label.textContent !== String(value))
          label.textContent = String(value);
        slider.showVolts();
      };
      slider.sender = lab.createLatestValueSender(async (value) => {
        const result = await send('outputanalogchannel', [channel, value]);
        slider.failed = result.kind !== 'answer';
        if (!slider.failed)
          slider.confirmed = Number(value);
        else if (!slider.dragging && !slider.sender.hasPending())
          slider.show(slider.confirmed);
        resyncSoon();
      });
      input.addEventListener('input', () => {
        label.textContent = input.value;
        slider.showVolts();
        slider.sender.push(input.value);
      });
      input.addEventListener('pointerdown', () => { slider.dragging = true; });
      return slider;
    });
    // A drag may end outside the slider. If its last write already failed,
    // nothing else will put the slider back.
    const endDrag = () => sliders.forEach((slider) => {
      if (slider.dragging && slider.failed && !slider.sender.busy())
        slider.show(slider.confirmed);
      slider.dragging = false;
    });
    window.addEventListener('pointerup', endDrag);
    window.addEventListener('pointercancel', endDrag);

    const list = root.querySelector('#digital-outputs');
    const toggles = [1, 2, 3, 4, 5, 6, 7, 8].map((output) => {
      const input = document.createElement('input');
      input.type = 'checkbox';
      input.id = 'digital-out-' + output;
      input.className = 'toggle';
      input.setAttribute('role', 'switch');
      const label = document.createElement('label');
      label.htmlFor = input.id;
      label.textContent = 'D' + output;
      const item = document.createElement('li');
      item.append(input, label);
      list.append(item);
      const toggle = { input, confirmed: false };
      toggle.sender = lab.createLatestValueSender(async (on) => {
        const result = await send(on ? 'setdigitalchannel' : 'cleardigitalchannel', [output]);
        if (result.kind === 'answer')
          toggle.confirmed = on;
        else if (!toggle.sender.hasPending())
          input.checked = toggle.confirmed;
        resyncSoon();
      });
      input.addEventListener('change', () => toggle.sender.push(input.checked));
      return toggle;
    });

    // Set all / clear all touch every toggle; their own writes block the
    // read-back of all eight until they return.
    let allDigitalBusy = 0;
    let allDigitalSettledAt = 0;
    async function writeAllDigital(word, on) {
      toggles.forEach((toggle) => { toggle.sender.clear(); toggle.input.checked = on; });
      allDigitalBusy += 1;
      try {
        const result = await send(word, []);
        toggles.forEach((toggle) => {
          if (result.kind === 'answer')
            toggle.confirmed = on;
          else
            toggle.input.checked = toggle.confirmed;
        });
      } finally {
        allDigitalBusy -= 1;
        allDigitalSettledAt = performance.now();
        resyncSoon();
      }
    }
    root.querySelector('#set-all-digital').addEventListener('click', () => writeAllDigital('setalldigital', true));
    root.querySelector('#clear-all-digital').addEventListener('click', () => writeAllDigital('clearalldigital', false));

    // readAt: performance.now() before the state was read; a state read
    // before a write came back would show the old value.
    function apply(status, readAt) {
      const analog = [status.out.analog.a, status.out.analog.b];
      sliders.forEach((slider, index) => {
        if (slider.dragging || slider.sender.busy() || readAt < slider.sender.settledAt())
          return;
        slider.confirmed = analog[index];
        slider.show(analog[index]);
      });
      if (allDigitalBusy > 0 || readAt < allDigitalSettledAt)
        return;
      toggles.forEach((toggle, bit) => {
        if (toggle.sender.busy() || readAt < toggle.sender.settledAt())
          return;
        toggle.confirmed = (status.out.digital >> bit & 1) === 1;
        if (toggle.input.checked !== toggle.confirmed)
          toggle.input.checked = toggle.confirmed;
      });
    }

    return {
      update(status, readAt) {
        latest = status;
        if (root.dataset.known !== 'true')
          root.dataset.known = 'true';
        apply(status, readAt);
      },
      // While status reads fail the controls may not show the outputs, and
      // writes would fail: they are locked until answers come back.
      setStale(stale) {
        root.dataset.stale = String(stale);
        controls.disabled = stale;
      },
      rescale() {
        sliders.forEach((slider) => slider.showVolts());
      },
      // True while this page moves analog output `channel` (1, 2) itself.
      ownWriteRecent(channel) {
        const slider = sliders[channel - 1];
        return slider.dragging || slider.sender.busy() || performance.now() - slider.sender.settledAt() < 1000;
      },
      // Shows the outputs as unknown until a state comes, e.g. for another card.
      clear() {
        latest = null;
        root.dataset.known = 'false';
        sliders.forEach((slider) => {
          slider.show(0);
          slider.label.textContent = '–';
        });
        toggles.forEach((toggle) => { toggle.input.checked = false; });
      },
      // Forgets writes that still wait, e.g. when the page disconnects.
      clearPending() {
        sliders.forEach((slider) => slider.sender.clear());
        toggles.forEach((toggle) => toggle.sender.clear());
      },
    };
  }

  lab.createOutputsPanel = createOutputsPanel;
})(window.DorixLab = window.DorixLab || {});
