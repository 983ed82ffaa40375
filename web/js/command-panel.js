'use strict';
// Sends any command word with its arguments and shows the answer as text.
// The words come as suggestions with their arguments; what went wrong with a
// command (an unknown word, a value out of range) is said here, at the box.
(function (lab) {
  function createCommandPanel(form, send, cardOf) {
    const word = form.querySelector('#command-word');
    const args = form.querySelector('#command-args');
    const hint = form.querySelector('#command-hint');
    const answer = document.getElementById('command-answer');
    const problem = document.getElementById('command-problem');

    const list = document.getElementById('command-words');
    for (const entry of lab.commandWords) {
      const option = document.createElement('option');
      option.value = entry.word;
      option.label = lab.argumentHint(entry);
      list.append(option);
    }

    function showHint() {
      const entry = lab.findCommandWord(word.value.trim());
      hint.textContent = entry ? lab.argumentHint(entry) + ' → ' + entry.answer
                               : 'Pick a command word from the list.';
      args.placeholder = entry && entry.args.length ? entry.args.map((arg) => arg.name).join(',') : '';
    }
    word.addEventListener('input', showHint);
    showHint();

    function showProblem(text) {
      problem.textContent = text;
      problem.hidden = !text;
    }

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
      showProblem('');
      const result = await send(word.value, list);
      answer.dataset.kind = result.kind;
      answer.textContent = result.kind === 'no-answer' ? '(no answer)' : result.text;
      if (result.kind === 'forbidden')
        showProblem('The server does not know the command word "' + word.value +
                    '" (words are lower case; pick one from the list).');
      else if (result.kind === 'refused' && result.text === 'Error')
        showProblem(lab.explainError(word.value, list, cardOf()));
      else if (result.kind === 'invalid')
        showProblem(result.text);
    });
  }

  lab.createCommandPanel = createCommandPanel;
})(window.DorixLab = window.DorixLab || {});
