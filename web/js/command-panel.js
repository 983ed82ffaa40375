'use strict';
// Sends any command word with its arguments and shows the answer as text.
(function (lab) {
  function createCommandPanel(form, send) {
    const word = form.querySelector('#command-word');
    const args = form.querySelector('#command-args');
    const answer = document.getElementById('command-answer');

    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      for (const input of [word, args]) {
        if (!input.checkValidity()) {
          input.setAttribute('aria-invalid', 'true');
          input.reportValidity();
          return;
        }
        input.removeAttribute('aria-invalid');
      }
      const list = args.value === '' ? [] : args.value.split(',');
      answer.textContent = '…';
      const result = await send(word.value, list);
      answer.dataset.kind = result.kind;
      answer.textContent = result.kind === 'no-answer' ? '(no answer)' : result.text;
    });
  }

  lab.createCommandPanel = createCommandPanel;
})(window.DorixLab = window.DorixLab || {});
