'use strict';
// Sends any command word with its arguments and shows the answer as text.
// The words come as suggestions with their arguments; what went wrong with a
// command (an unknown word, a value out of range, no answer) is said here, at
// the box. Only the latest command's answer is shown: an earlier one that
// comes back late is in the list of answers only.
(function (lab) {
  function createCommandPanel(form, send) {
    const word = form.querySelector('#command-word');
    const args = form.querySelector('#command-args');
    const hint = form.querySelector('#command-hint');
    const answer = document.getElementById('command-answer');
    const problem = document.getElementById('command-problem');
    let latest = 0; // number of the latest command sent from here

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

    // The red outline marks what is wrong now, and nothing else.
    function markInvalid(input, invalid) {
      if (invalid)
        input.setAttribute('aria-invalid', 'true');
      else
        input.removeAttribute('aria-invalid');
    }
    // An edited field is no longer known to be refused; only what is typed
    // may be wrong (an empty one is said when sent).
    for (const input of [word, args])
      input.addEventListener('input', () => markInvalid(input, input.value !== '' && !input.checkValidity()));

    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      const wordBad = !word.checkValidity();
      const argsBad = !args.checkValidity();
      markInvalid(word, wordBad);
      markInvalid(args, argsBad);
      if (wordBad || argsBad) {
        (wordBad ? word : args).reportValidity();
        return;
      }
      const sentWord = word.value;
      const argList = args.value === '' ? [] : args.value.split(',');
      const number = ++latest;
      answer.dataset.kind = 'waiting';
      answer.textContent = '…';
      // Known before any answer: the server will not answer this one.
      const silence = lab.explainSilence(sentWord, argList);
      markInvalid(args, silence !== null);
      showProblem(silence || '');
      const result = await send(sentWord, argList);
      if (number !== latest)
        return;
      answer.dataset.kind = result.kind;
      answer.textContent = result.kind === 'no-answer' ? '(no answer)' : result.text;
      showProblem(result.kind === 'invalid' ? result.text : result.explanation || '');
      markInvalid(word, result.kind === 'forbidden');
      const argumentRefused = result.kind === 'invalid' ||
          (result.kind === 'refused' && lab.argumentProblem(sentWord, argList) !== null);
      markInvalid(args, silence !== null || argumentRefused);
    });
  }

  lab.createCommandPanel = createCommandPanel;
})(window.DorixLab = window.DorixLab || {});
