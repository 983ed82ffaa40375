'use strict';
// Recent commands and what the server answered, newest first. Answers are
// shown as text only: whatever a server sends is never parsed as HTML.
(function (lab) {
  const KIND_TEXT = {
    answer: '',
    refused: 'refused',
    forbidden: '403',
    'no-answer': 'no answer',
    invalid: 'not sent',
  };

  function createActivityLog(list, maxEntries) {
    const limit = maxEntries || 40;

    return {
      add(result) {
        const item = document.createElement('li');
        item.dataset.kind = result.kind;
        const time = document.createElement('time');
        const now = new Date();
        time.dateTime = now.toISOString();
        time.textContent = now.toLocaleTimeString();
        const command = document.createElement('code');
        command.className = 'activity-command';
        command.textContent = result.command;
        const answer = document.createElement('span');
        answer.className = 'activity-answer';
        if (result.kind === 'no-answer')
          answer.textContent = result.reason === 'timeout' ? 'nothing in time' : 'nothing came back';
        else
          answer.textContent = result.explanation ? result.text + ' (' + result.explanation + ')' : result.text;
        const tag = KIND_TEXT[result.kind];
        item.append(time, ' ', command, ' → ', answer);
        if (tag) {
          const badge = document.createElement('span');
          badge.className = 'activity-kind';
          badge.textContent = tag;
          item.append(' ', badge);
        }
        list.prepend(item);
        while (list.children.length > limit)
          list.lastElementChild.remove();
      },
      clear() {
        list.replaceChildren();
      },
    };
  }

  lab.createActivityLog = createActivityLog;
})(window.DorixLab = window.DorixLab || {});
