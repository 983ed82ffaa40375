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

  // The first argument the server will refuse by its documented ranges, as a
  // reason ("value out of range 0..255"), or null when all are in range.
  function argumentProblem(word, args) {
    const entry = BY_WORD.get(word);
    if (!entry)
      return null;
    for (let index = 0; index < entry.args.length; index += 1) {
      const expected = entry.args[index];
      const text = args[index];
      if (text === undefined || text === '')
        return expected.name + ' missing';
      if (expected.min === null)
        continue;
      const value = Number(expected.decimal ? text.replace(',', '.') : text);
      if (!Number.isFinite(value) || value < expected.min || value > expected.max)
        return expected.name + ' out of range ' + expected.min + '..' + expected.max;
    }
    return null;
  }

  // Why the server answered "Error" to word(args) on card, as the user should
  // read it: a bad argument if one is outside its range, else the card.
  function explainError(word, args, card) {
    const command = word + '(' + args.join(',') + ')';
    const problem = argumentProblem(word, args);
    if (problem)
      return command + ': ' + problem;
    return command + ': card ' + card + ' is not open on the server';
  }

  lab.commandWords = WORDS;
  lab.findCommandWord = (word) => BY_WORD.get(word) || null;
  lab.argumentHint = argumentHint;
  lab.explainError = explainError;
})(window.DorixLab = window.DorixLab || {});
