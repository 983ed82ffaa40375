'use strict';
// Recent commands and what the server answered, newest first. Answers are
// shown as text only: whatever a server sends is never parsed as HTML.
// Writes to one output that follow each other (a dragged slider) share one
// line, which shows the latest value and how many were sent.
(function (lab) {
  const KIND_TEXT = {
    answer: '',
    refused: 'refused',
    forbidden: 'unknown word',
    'no-answer': 'no answer',
    invalid: 'not sent',
    recovered: 'back',
    ended: 'ended',
  };

  // The output a successful write went to, e.g. "outputanalogchannel(1": the
  // writes that may share a line. null for anything else.
  function writeGroup(result) {
    if (result.kind !== 'answer' || result.text !== 'OK' || !result.word)
      return null;
    return result.word + '(' + (result.args && result.args.length ? result.args[0] : '');
  }

  // The answer, and why it failed; the line shows the command already.
  function answerText(result) {
    let why = result.explanation || '';
    if (why.startsWith(result.command + ': '))
      why = why.slice(result.command.length + 2);
    if (result.kind === 'no-answer') {
      const nothing = result.reason === 'timeout' ? 'nothing in time' : 'nothing came back';
      return !why ? nothing : why.startsWith(nothing) ? why : nothing + ' (' + why + ')';
    }
    return why ? result.text + ' (' + why + ')' : result.text;
  }

  function createActivityLog(list, maxEntries) {
    const limit = maxEntries || 40;

    function stamp(item) {
      const time = item.querySelector('time');
      const now = new Date();
      time.dateTime = now.toISOString();
      time.textContent = now.toLocaleTimeString();
    }

    // Puts a later write of the same output into the newest line.
    function joinWrite(item, result) {
      const count = Number(item.dataset.count) + 1;
      item.dataset.count = String(count);
      stamp(item);
      item.querySelector('.activity-command').textContent = result.command;
      item.querySelector('.activity-answer').textContent = answerText(result);
      item.querySelector('.activity-count').textContent = '×' + count;
    }

    return {
      // result: { kind, command, text, reason?, explanation? }
      add(result) {
        const group = writeGroup(result);
        const newest = list.firstElementChild;
        if (group && newest && newest.dataset.group === group) {
          joinWrite(newest, result);
          return;
        }
        const item = document.createElement('li');
        item.dataset.kind = result.kind;
        item.append(document.createElement('time'));
        stamp(item);
        const command = document.createElement('code');
        command.className = 'activity-command';
        command.textContent = result.command;
        const answer = document.createElement('span');
        answer.className = 'activity-answer';
        answer.textContent = answerText(result);
        item.append(' ', command, ' → ', answer);
        if (group) {
          item.dataset.group = group;
          item.dataset.count = '1';
          const count = document.createElement('span');
          count.className = 'activity-count';
          item.append(' ', count);
        }
        const tag = KIND_TEXT[result.kind];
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
