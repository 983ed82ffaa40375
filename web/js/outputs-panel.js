'use strict';
// Outputs: two analog sliders, eight digital toggles, set/clear all. Each
// output writes through its own latest-value sender; the controls follow the
// server's read-back except while their own write is still on its way.
(function (lab) {
  function createOutputsPanel(root, send) {
    const sliders = [1, 2].map((channel) => {
      const input = root.querySelector('#analog-out-' + channel);
      const label = root.querySelector('#analog-out-' + channel + '-value');
      const sender = lab.createLatestValueSender((value) => send('outputanalogchannel', [channel, value]));
      const slider = { input, label, sender, dragging: false };
      input.addEventListener('input', () => {
        label.textContent = input.value;
        sender.push(input.value);
      });
      input.addEventListener('pointerdown', () => { slider.dragging = true; });
      return slider;
    });
    // A drag may end outside the slider.
    const endDrag = () => sliders.forEach((slider) => { slider.dragging = false; });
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
      const sender = lab.createLatestValueSender(
          (on) => send(on ? 'setdigitalchannel' : 'cleardigitalchannel', [output]));
      input.addEventListener('change', () => sender.push(input.checked));
      return { input, sender };
    });

    // Set all / clear all touch every toggle; their own writes block the
    // read-back of all eight until they return.
    let allDigitalBusy = 0;
    let allDigitalSettledAt = 0;
    async function writeAllDigital(word, on) {
      toggles.forEach((toggle) => { toggle.sender.clear(); toggle.input.checked = on; });
      allDigitalBusy += 1;
      try {
        await send(word, []);
      } finally {
        allDigitalBusy -= 1;
        allDigitalSettledAt = performance.now();
      }
    }
    root.querySelector('#set-all-digital').addEventListener('click', () => writeAllDigital('setalldigital', true));
    root.querySelector('#clear-all-digital').addEventListener('click', () => writeAllDigital('clearalldigital', false));

    return {
      // pollStartedAt: performance.now() when the status request went out; a
      // status read before a write came back would show the old value.
      update(status, pollStartedAt) {
        const analog = [status.out.analog.a, status.out.analog.b];
        sliders.forEach((slider, index) => {
          if (slider.dragging || slider.sender.busy() || pollStartedAt < slider.sender.settledAt())
            return;
          slider.input.value = String(analog[index]);
          slider.label.textContent = String(analog[index]);
        });
        if (allDigitalBusy > 0 || pollStartedAt < allDigitalSettledAt)
          return;
        toggles.forEach((toggle, bit) => {
          if (toggle.sender.busy() || pollStartedAt < toggle.sender.settledAt())
            return;
          toggle.input.checked = (status.out.digital >> bit & 1) === 1;
        });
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
