'use strict';
// Says what went wrong with a command in words, the same wherever the page
// shows it (the badge, the answers, the command box, the generators). Each
// failure is named for what it is: no answer, an unknown word, a value out
// of range, the card not open.
(function (lab) {
  const NO_ANSWER_CAUSES = 'the server is down or not listening there, the network failed, or the server ' +
      'refuses this page\'s origin (the browser cannot tell these apart)';

  // result: an outcome of the api client ({ kind, text, reason, command,
  // word, args }); card: the card it was sent to. '' for a plain answer and
  // for a command not sent, whose text says why.
  function explainOutcome(result, card, timeoutMs) {
    const command = result.command;
    switch (result.kind) {
    case 'refused':
      if (result.text === 'Error')
        return lab.explainError(result.word, result.args, card);
      if (result.text === 'Counter Busy')
        return command + ': there is no counter ' + result.args[0] + ' (counters are 1 and 2)';
      return command + ': the server answered with ' + result.text;
    case 'forbidden':
      return 'The server does not know the command word "' + result.word +
          '" (words are lower case; pick one from the list).';
    case 'no-answer':
      if (result.reason === 'timeout')
        return lab.explainTimeout(result.word, result.args) ||
            command + ': no answer within ' + timeoutMs / 1000 + ' s';
      return command + ': nothing came back: ' + NO_ANSWER_CAUSES;
    default: // an answer, or 'invalid', whose text says why it was not sent
      return '';
    }
  }

  lab.NO_ANSWER_CAUSES = NO_ANSWER_CAUSES;
  lab.explainOutcome = explainOutcome;
})(window.DorixLab = window.DorixLab || {});
