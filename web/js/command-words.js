'use strict';
// The server's command words with their arguments: offered in the "Any
// command" box, and used to say why the server answered "Error".
(function (lab) {
  const CHANNEL = { name: 'channel', min: 1, max: 2 };
  const VALUE = { name: 'value', min: 0, max: 255 };
  const INPUT = { name: 'input', min: 1, max: 5 };
  const OUTPUT = { name: 'output', min: 1, max: 8 };
  const COUNTER = { name: 'counter', min: 1, max: 2 };

  // [word, arguments, what it answers]
  const WORDS = [
    ['readanalogchannel', [CHANNEL], 'the input value 0..255'],
    ['readallanalog', [], 'input 1|input 2'],
    ['readdigitalchannel', [INPUT], 'true or false'],
    ['readalldigital', [], 'the input bits 0..31'],
    ['readcounter', [COUNTER], 'the count'],
    ['readbothcounters', [], 'count 1|count 2'],
    ['readbackdigitalout', [], 'the output bits 0..255'],
    ['readbackanalogout', [], 'output 1|output 2'],
    ['readallinputs', [], 'analog 1|analog 2|digital|count 1|count 2'],
    ['readstatus', [], 'the five inputs|analog out 1|analog out 2|digital out'],
    ['jsonstatus', [], 'outputs, inputs and counters as JSON'],
    ['searchdevices', [], 'the open cards'],
    ['outputanalogchannel', [CHANNEL, VALUE], 'OK'],
    ['outputallanalog', [{ name: 'value 1', min: 0, max: 255 }, { name: 'value 2', min: 0, max: 255 }], 'OK'],
    ['setanalogchannel', [CHANNEL], 'OK (output to 255)'],
    ['setallanalog', [], 'OK (both outputs to 255)'],
    ['clearanalogchannel', [CHANNEL], 'OK (output to 0)'],
    ['clearallanalog', [], 'OK (both outputs to 0)'],
    ['writealldigital', [{ name: 'bits', min: null, max: null }], 'OK (low 8 bits are outputs 1..8)'],
    ['setdigitalchannel', [OUTPUT], 'OK'],
    ['setalldigital', [], 'OK'],
    ['cleardigitalchannel', [OUTPUT], 'OK'],
    ['clearalldigital', [], 'OK'],
    ['resetcounter', [COUNTER], 'OK, or "Counter Busy" for another counter number'],
    ['setcounterdebouncetime', [COUNTER, { name: 'ms', min: null, max: null }], 'OK'],
    ['generatortype', [CHANNEL, { name: 'type', min: 1, max: 5 }], 'OK (1 sine, 2 square, 3 rising, 4 falling, 5 triangle)'],
    ['generatorfrequency', [CHANNEL, { name: 'Hz', min: 0.01, max: 10, decimal: true }], 'OK'],
    ['generatortimeinterval', [CHANNEL, { name: 's', min: 1, max: 300 }], 'OK'],
    ['generatorstart', [CHANNEL], 'OK'],
    ['generatorstop', [CHANNEL], 'OK (output to 0)'],
  ].map(([word, args, answer]) => ({ word, args, answer }));

  const BY_WORD = new Map(WORDS.map((entry) => [entry.word, entry]));

  function rangeText(arg) {
    return arg.min === null ? arg.name : arg.name + ' ' + arg.min + '..' + arg.max;
  }

  // "channel 1..2, value 0..255", or "no arguments".
  function argumentHint(entry) {
    return entry.args.length ? entry.args.map(rangeText).join(', ') : 'no arguments';
  }

  // A number as the server reads one: decimal, or hexadecimal after "$" or
  // "0x"; a decimal argument may use "." or ",". NaN when it is none.
  function serverNumber(text, decimal) {
    if (/^[+-]?\d+$/.test(text))
      return Number(text);
    if (/^(\$|0x)[0-9a-f]+$/i.test(text))
      return parseInt(text.replace(/^(\$|0x)/i, ''), 16);
    if (decimal && /^[+-]?\d*[.,]\d+$/.test(text))
      return Number(text.replace(',', '.'));
    return NaN;
  }

  // The first argument the server will not take, as { kind, text }: kind
  // 'missing' (too few arguments: no answer at all; an empty one: "Error"),
  // 'not-a-number' (no answer at all) or 'range' ("Error"). null when the
  // word is unknown or every argument is fine.
  function argumentProblem(word, args) {
    const entry = BY_WORD.get(word);
    if (!entry)
      return null;
    for (let index = 0; index < entry.args.length; index += 1) {
      const expected = entry.args[index];
      const text = args[index];
      if (text === undefined || text === '')
        return { kind: 'missing', text: expected.name + ' missing' };
      const value = serverNumber(text, expected.decimal);
      if (!Number.isFinite(value))
        return { kind: 'not-a-number', text: expected.name + ' "' + text + '" is not a number' };
      if (expected.min !== null && (value < expected.min || value > expected.max))
        return { kind: 'range', text: expected.name + ' out of range ' + expected.min + '..' + expected.max };
    }
    return null;
  }

  // Why the server answered "Error" to word(args) on card, as the user should
  // read it: a bad argument if one is outside its range, else the card.
  function explainError(word, args, card) {
    const command = word + '(' + args.join(',') + ')';
    const problem = argumentProblem(word, args);
    if (problem)
      return command + ': ' + problem.text;
    return command + ': card ' + card + ' is not open on the server';
  }

  // Why the server will leave word(args) unanswered, known before sending:
  // too few arguments or one that is not a number. null when it should answer
  // or may. (Empty parentheses reach the server as empty arguments, which
  // some words answer with "Error" and some not at all.)
  function explainSilence(word, args) {
    const problem = argumentProblem(word, args);
    if (!problem || problem.kind === 'range' || args.length === 0)
      return null;
    return word + '(' + args.join(',') + '): ' + problem.text + ': the server leaves such a command unanswered';
  }

  // Why word(args) got no answer in time, as far as its arguments tell.
  function explainTimeout(word, args) {
    const command = word + '(' + args.join(',') + ')';
    const problem = argumentProblem(word, args);
    if (problem && problem.kind !== 'range')
      return command + ': ' + problem.text + ': the server leaves such a command unanswered';
    return null;
  }

  lab.commandWords = WORDS;
  lab.findCommandWord = (word) => BY_WORD.get(word) || null;
  lab.argumentHint = argumentHint;
  lab.argumentProblem = argumentProblem;
  lab.explainError = explainError;
  lab.explainSilence = explainSilence;
  lab.explainTimeout = explainTimeout;
})(window.DorixLab = window.DorixLab || {});
